#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class FFMpegImageProvider;

/// Runs the encoder of one video export on a thread of its own. Letting it go waits for that thread, so the
/// provider has to be cancelled first when the export is cut short.
class VideoEncoder
{
public:
    virtual ~VideoEncoder() = default;

    /// False when there is no encoder, as without the media library: start() would then do nothing.
    virtual bool isAvailable() const = 0;
    /// Returns at once; the provider's finished() reports the outcome. Once per encoder.
    virtual void start(const QString &path, QSize size, FFMpegImageProvider *provider) = 0;

    /// The media library's encoder, unless another was put in its place.
    static std::unique_ptr<VideoEncoder> create();
    using Factory = std::function<std::unique_ptr<VideoEncoder>()>;
    /// For a test that pulls the frames itself; an empty factory brings the library's back. Returns the one before.
    static Factory setFactory(Factory factory);
};
