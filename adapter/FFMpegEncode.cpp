#include "adapter/FFMpegCodec.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

using namespace ffmpeg_owned;

namespace {

/// Presentation times count in these steps per second.
constexpr int TimeScale = 90000;
constexpr int GroupOfPictures = 10;
/// Bits per second for each pixel of a frame.
constexpr int BitsPerPixel = 3;

/// Hands every packet that the encoder has ready to the container.
bool writePackets(AVCodecContext *encoder, AVFormatContext *format, const AVStream *stream, AVPacket *packet)
{
    for (;;) {
        const int received = avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes the packet's contents, also when it fails.
        if (av_interleaved_write_frame(format, packet) < 0)
            return false;
    }
}

void keepBuffer(void *, uint8_t *) { }

/// The provider's pixels as a frame for the scaler, without a copy: the buffer stays the provider's.
Frame wrapPixels(unsigned char *pixels, int width, int height)
{
    Frame frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->buf[0] = av_buffer_create(pixels, size_t(width) * size_t(height) * 4, keepBuffer, nullptr, 0);
    if (!frame->buf[0])
        return nullptr;
    frame->data[0] = pixels;
    frame->linesize[0] = width * 4;
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_RGBA;
    return frame;
}

/// RGBA to YUV 4:2:0 with bicubic chroma filtering, in horizontal bands on as many threads as there are cores.
Scaler makeScaler(int width, int height)
{
    Scaler scaler(sws_alloc_context());
    if (!scaler)
        return nullptr;
    SwsContext *context = scaler.get();
    const bool set =
        av_opt_set_int(context, "srcw", width, 0) >= 0 && av_opt_set_int(context, "srch", height, 0) >= 0
        && av_opt_set_int(context, "src_format", AV_PIX_FMT_RGBA, 0) >= 0
        && av_opt_set_int(context, "dstw", width, 0) >= 0 && av_opt_set_int(context, "dsth", height, 0) >= 0
        && av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0
        && av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0) >= 0 && av_opt_set_int(context, "threads", 0, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0)
        return nullptr;
    return scaler;
}

} // namespace

bool FFMpegCodec::encode(const char *path, int width, int height, FFMpegImageProvider *provider)
{
    if (!provider)
        return false;
    bool ok = false;
    try {
        ok = encodeFrames(path, width, height, provider);
    } catch (...) {
        // Nothing may cross into the program; what was made is freed on the way out.
        ok = false;
    }
    provider->finished(ok);
    return ok;
}

bool FFMpegCodec::encodeFrames(const char *path, int width, int height, FFMpegImageProvider *provider) const
{
    // YUV 4:2:0 keeps one colour sample for every 2 x 2 pixels, so both sides have to be even. The encoder would
    // refuse odd ones too, but leaks on that way out.
    if (!path || width <= 0 || height <= 0 || width % 2 || height % 2
        || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        return false;

    AVFormatContext *opened = nullptr;
    if (avformat_alloc_output_context2(&opened, nullptr, nullptr, path) < 0 || !opened)
        return false;
    const Output format(opened);

    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    AVStream *stream = avformat_new_stream(format.get(), nullptr);
    const CodecContext encoder(avcodec_alloc_context3(codec));
    if (!stream || !encoder)
        return false;
    encoder->width = width;
    encoder->height = height;
    encoder->bit_rate = int64_t(width) * height * BitsPerPixel;
    encoder->time_base = AVRational{1, TimeScale};
    encoder->framerate = AVRational{m_frameRate, 1};
    encoder->gop_size = GroupOfPictures;
    encoder->max_b_frames = 0;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0
        || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return false;
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;

    if (!(format->oformat->flags & AVFMT_NOFILE) && avio_open(&format->pb, path, AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(format.get(), nullptr) < 0)
        return false;

    const Scaler scaler = makeScaler(width, height);
    const Frame picture(av_frame_alloc());
    const Packet packet(av_packet_alloc());
    bool ok = scaler && picture && packet;
    if (ok) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        ok = av_frame_get_buffer(picture.get(), 0) >= 0;
    }

    const int64_t step = TimeScale / m_frameRate;
    while (ok && provider->hasNext()) {
        unsigned char *pixels = provider->next();
        // Null when the export was cancelled.
        if (!pixels) {
            ok = false;
            break;
        }
        const int64_t pts = int64_t(provider->index() - 1) * step;
        const Frame source = wrapPixels(pixels, width, height);
        // The encoder may still hold the last picture's buffer; then this one gets a new one.
        ok = source && av_frame_make_writable(picture.get()) >= 0
             && sws_scale_frame(scaler.get(), picture.get(), source.get()) >= 0;
        if (!ok)
            break;
        picture->pts = pts;
        ok = avcodec_send_frame(encoder.get(), picture.get()) >= 0
             && writePackets(encoder.get(), format.get(), stream, packet.get());
    }

    // Whatever the loop's outcome, the frames written so far make a file that can be played.
    const bool drained = packet && avcodec_send_frame(encoder.get(), nullptr) >= 0
                         && writePackets(encoder.get(), format.get(), stream, packet.get());
    const bool closed = av_write_trailer(format.get()) >= 0;
    return ok && drained && closed;
}
