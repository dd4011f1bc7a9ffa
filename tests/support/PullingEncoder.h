#pragma once

#include "engine/canvas/VideoEncoder.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

/// What the encoder saw of an export; outlives the encoder, which the canvas owns.
struct PulledVideo
{
    QSize size;
    /// The frames as handed over, top row first; a null image where next() gave nothing.
    std::vector<QImage> frames;
    /// What index() said after each next().
    std::vector<int> indexes;
    /// The addresses of the buffers handed over.
    std::vector<const uchar *> buffers;
    /// How many frames the provider asked the canvas for so far.
    int requested = 0;
    std::optional<bool> finished;
    bool threadEnded = false;
};

/// Pulls a video export's frames on a thread of its own the way the media library's encoder does (hasNext(), next(),
/// index(), and finished() at the end), in place of it, and keeps a copy of every frame. It takes a frame only when
/// allowed to, so that a test can hold an export while it runs.
class PullingEncoder : public VideoEncoder
{
public:
    /// Makes the canvas's video exports use a PullingEncoder with a fresh record each, which may take `allowed` frames
    /// before it waits for allow(). Undone when it goes.
    class Installed
    {
    public:
        explicit Installed(int allowed = 1000);
        ~Installed();
        Q_DISABLE_COPY_MOVE(Installed)

        /// A copy of what the newest export's encoder saw so far.
        PulledVideo pulled() const;
        /// Lets the newest export's encoder take that many frames more.
        void allow(int frames);

    private:
        std::shared_ptr<PulledVideo> m_pulled;
        std::shared_ptr<QMutex> m_mutex;
        std::shared_ptr<QSemaphore> m_allowed;
        VideoEncoder::Factory m_before;
    };

    PullingEncoder(std::shared_ptr<PulledVideo> pulled, std::shared_ptr<QMutex> mutex,
                   std::shared_ptr<QSemaphore> allowed);
    /// Lets the thread run to its end, as the canvas has cancelled the export first.
    ~PullingEncoder() override;

    bool isAvailable() const override { return true; }
    void start(const QString &path, QSize size, FFMpegImageProvider *provider) override;

private:
    void pull(FFMpegImageProvider *provider);

    std::shared_ptr<PulledVideo> m_pulled;
    std::shared_ptr<QMutex> m_mutex;
    std::shared_ptr<QSemaphore> m_allowed;
    std::unique_ptr<QThread> m_thread;
};
