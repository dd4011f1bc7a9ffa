#include "adapter/FFMpegCodec.h"

#include <vector>

using namespace ffmpeg_owned;

namespace {

/// Converts decoded pictures to BGRA rows without padding and hands them on.
class PictureSink
{
public:
    PictureSink(FFMpegFrameCallback onFrame, void *user)
        : m_onFrame(onFrame)
        , m_user(user)
    {
    }

    /// False when the receiver wants no more pictures or one cannot be converted.
    bool take(const AVFrame *picture)
    {
        const int width = picture->width;
        const int height = picture->height;
        m_scaler = sws_getCachedContext(m_scaler, width, height, AVPixelFormat(picture->format), width, height,
                                        AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return false;
        m_pixels.resize(size_t(width) * size_t(height) * 4);
        uint8_t *const rows[4] = {m_pixels.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {width * 4, 0, 0, 0};
        if (sws_scale(m_scaler, picture->data, picture->linesize, 0, height, rows, stride) != height)
            return false;
        ++m_shown;
        return m_onFrame(m_pixels.data(), width, height, FFMpegPixelFormatBgra, m_user);
    }

    /// How many pictures were handed on so far.
    long long shown() const { return m_shown; }

    ~PictureSink() { sws_freeContext(m_scaler); }
    PictureSink(const PictureSink &) = delete;
    PictureSink &operator=(const PictureSink &) = delete;

private:
    FFMpegFrameCallback m_onFrame;
    void *m_user;
    SwsContext *m_scaler = nullptr;
    std::vector<uint8_t> m_pixels;
    long long m_shown = 0;
};

/// Hands on every picture the decoder has ready; false when the loop is to end.
bool takePictures(AVCodecContext *decoder, AVFrame *picture, PictureSink &sink)
{
    for (;;) {
        // A damaged picture is passed over, as the ones after it may still decode; a pass that shows nothing at all
        // ends the loop.
        if (avcodec_receive_frame(decoder, picture) < 0)
            return true;
        const bool more = sink.take(picture);
        av_frame_unref(picture);
        if (!more)
            return false;
    }
}

} // namespace

void FFMpegCodec::decodeLoop(const char *path, FFMpegFrameCallback onFrame, void *user)
{
    if (!path || !onFrame)
        return;
    try {
        playLoop(path, onFrame, user);
    } catch (...) {
        // Nothing may cross into the program.
    }
}

void FFMpegCodec::playLoop(const char *path, FFMpegFrameCallback onFrame, void *user) const
{
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, path, nullptr, nullptr) < 0)
        return;
    const Input format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return;

    int streamIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            streamIndex = int(i);
            break;
        }
    }
    if (streamIndex < 0)
        return;
    const AVStream *stream = format->streams[streamIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return;
    const CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return;
    decoder->thread_count = 0;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return;

    const Packet packet(av_packet_alloc());
    const Frame picture(av_frame_alloc());
    if (!packet || !picture)
        return;
    PictureSink sink(onFrame, user);
    for (;;) {
        const long long shownBefore = sink.shown();
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            const bool ours = packet->stream_index == streamIndex;
            bool more = true;
            if (ours) {
                // A decoder that is full takes the packet once its pictures are out. A packet it refuses is passed
                // over: the pictures after it may still decode.
                if (avcodec_send_packet(decoder.get(), packet.get()) == AVERROR(EAGAIN)) {
                    more = takePictures(decoder.get(), picture.get(), sink);
                    if (more)
                        avcodec_send_packet(decoder.get(), packet.get());
                }
                more = more && takePictures(decoder.get(), picture.get(), sink);
            }
            av_packet_unref(packet.get());
            if (!more)
                return;
        }
        avcodec_send_packet(decoder.get(), nullptr);
        if (!takePictures(decoder.get(), picture.get(), sink))
            return;
        // A file that gave no picture in a whole pass would only spin.
        if (sink.shown() == shownBefore)
            return;
        if (av_seek_frame(format.get(), streamIndex, stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time,
                          AVSEEK_FLAG_BACKWARD)
            < 0)
            return;
        avcodec_flush_buffers(decoder.get());
    }
}
