#pragma once

#include "adapter/FFMpeg.h"

#include <QString>
#include <QThread>

/// Runs the media library's H.264 encoder on a thread of its own, and offers its looping decoder to the video
/// preview. The library is bound at construction; without it the helper stays unbound and does nothing.
class FFMpegHelper : public QThread
{
    Q_OBJECT

public:
    explicit FFMpegHelper(QObject *parent = nullptr);
    /// Waits for a running encode (cancel its provider first), then releases the encoder object.
    ~FFMpegHelper() override;

    /// Whether the library and its encoder are there; an unbound helper ignores startEncode() and play().
    bool isBound() const { return m_encoder != nullptr; }

    /// Starts the thread; nothing when unbound. The provider is not owned and reports the outcome.
    void startEncode(const QString &path, int width, int height, FFMpegImageProvider *provider);
    /// Plays the file's video again and again on the caller's thread until `onFrame` returns false; returns at once
    /// when unbound or when the file cannot be opened.
    void play(const QString &path, FFMpegFrameCallback onFrame, void *user);

    /// Where the library is looked for: beside the program, unless a test points elsewhere.
    static QString libraryPath();
    static void setLibraryPath(const QString &path);

protected:
    void run() override;

private:
    FFMpeg *m_encoder = nullptr;
    QString m_path;
    int m_width = 0;
    int m_height = 0;
    FFMpegImageProvider *m_provider = nullptr;
};
