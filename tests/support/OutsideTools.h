#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

/// The programs that read exported files back, as another application would. scripts/install-packages.sh installs
/// them; a test that finds one missing fails and says so.
namespace OutsideTools {

/// The system's interpreter, which has the picture modules; another python3 on the PATH may not.
constexpr const char *Python = "/usr/bin/python3";
constexpr const char *Gifsicle = "/usr/bin/gifsicle";
constexpr const char *Identify = "/usr/bin/identify";
constexpr const char *Convert = "/usr/bin/convert";
constexpr const char *FfProbe = "/usr/bin/ffprobe";
constexpr int TimeoutMs = 60000;

/// Runs a program, bounded in time, and returns what it wrote on its standard output. Empty, with `error` set, when
/// the program is missing, does not end in time or ends with a failure. Its error output goes to `messages`.
QByteArray run(const QString &program, const QStringList &arguments, QString &error, QString *messages = nullptr);

/// Runs a Python script with the arguments and reads the JSON object that it prints.
QJsonObject runPython(const char *script, const QStringList &arguments, QString &error);

/// The first video stream of a file as ffprobe reads it, counting the frames by decoding them: codec_name, pix_fmt,
/// width, height, r_frame_rate, nb_read_frames, start_time and duration.
QJsonObject probeVideo(const QString &path, QString &error);

} // namespace OutsideTools
