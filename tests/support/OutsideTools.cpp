#include "tests/support/OutsideTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace OutsideTools {

QByteArray run(const QString &program, const QStringList &arguments, QString &error, QString *messages)
{
    if (!QFile::exists(program)) {
        error = program + " is missing (scripts/install-packages.sh installs it)";
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(TimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        error = program + " failed: " + QString::fromUtf8(process.readAllStandardError());
        process.kill();
        process.waitForFinished(TimeoutMs);
        return {};
    }
    if (messages)
        *messages = QString::fromUtf8(process.readAllStandardError());
    return process.readAllStandardOutput();
}

QJsonObject runPython(const char *script, const QStringList &arguments, QString &error)
{
    const QByteArray output = run(Python, QStringList{"-c", QString::fromUtf8(script)} + arguments, error);
    if (output.isEmpty())
        return {};
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parse);
    if (!document.isObject()) {
        error = "the script printed no JSON object: " + QString::fromUtf8(output.left(200));
        return {};
    }
    return document.object();
}

QJsonObject probeVideo(const QString &path, QString &error)
{
    const QByteArray output = run(
        FfProbe,
        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,start_time,duration", "-of", "json", path},
        error);
    const QJsonArray streams = QJsonDocument::fromJson(output)["streams"].toArray();
    if (streams.isEmpty()) {
        if (error.isEmpty())
            error = "ffprobe found no video stream in " + path;
        return {};
    }
    return streams.first().toObject();
}

} // namespace OutsideTools
