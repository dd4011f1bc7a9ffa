#pragma once

#include "adapter/FFMpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>

/// The library's encoder and decoder object. It keeps nothing between calls but its frame rate, so an export and a
/// preview may use one object on two threads at once.
class FFMpegCodec final : public FFMpeg
{
public:
    bool encode(const char *path, int width, int height, FFMpegImageProvider *provider) override;
    void decodeLoop(const char *path, FFMpegFrameCallback onFrame, void *user) override;
    void release() override;

    /// In frames per second; presentation times step by the time scale divided by it.
    int frameRate() const { return m_frameRate; }

private:
    ~FFMpegCodec() = default;

    bool encodeFrames(const char *path, int width, int height, FFMpegImageProvider *provider) const;
    void playLoop(const char *path, FFMpegFrameCallback onFrame, void *user) const;

    int m_frameRate = 10;
};

// Owners of FFmpeg's objects, so that every way out of a call frees what it made.
namespace ffmpeg_owned {

struct CodecContextFree
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerFree
{
    void operator()(SwsContext *scaler) const { sws_freeContext(scaler); }
};
/// An output file's context, with the file it opened.
struct OutputFree
{
    void operator()(AVFormatContext *format) const
    {
        if (!(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct InputFree
{
    void operator()(AVFormatContext *format) const { avformat_close_input(&format); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;
using Input = std::unique_ptr<AVFormatContext, InputFree>;

} // namespace ffmpeg_owned
