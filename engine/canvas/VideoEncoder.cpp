/*
 * Hands out video encoders through one factory for the whole process, by default encoders that
 * pass their work to an FFMpegHelper.
 */
#include "engine/canvas/VideoEncoder.h"

#include "engine/history/FFMpegHelper.h"

namespace {

class LibraryEncoder : public VideoEncoder
{
public:
    bool isAvailable() const override { return m_helper.isBound(); }
    void start(const QString &path, QSize size, FFMpegImageProvider *provider) override
    {
        m_helper.startEncode(path, size.width(), size.height(), provider);
    }

private:
    FFMpegHelper m_helper;
};

VideoEncoder::Factory &factory()
{
    // Starts empty, and an empty function tests false, so create() falls back to LibraryEncoder.
    static VideoEncoder::Factory installed;
    return installed;
}

} // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::create()
{
    return factory() ? factory()() : std::make_unique<LibraryEncoder>();
}

VideoEncoder::Factory VideoEncoder::setFactory(Factory replacement)
{
    return std::exchange(factory(), std::move(replacement));
}
