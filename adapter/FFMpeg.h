#pragma once

// What the media library offers the program, which loads it at run time. Only pointers to these interfaces cross
// between the two; their virtual slots are the contract and keep their order. Paths cross as 8-bit strings in the
// local code page, and pixel buffers stay with the side that provides them.

/// The frame source that the encoder pulls from.
class FFMpegImageProvider
{
public:
    virtual bool hasNext() = 0;
    /// Width x height x 4 bytes of RGBA, rows from the top, no padding; valid until the next call. Null only when the
    /// export was cancelled, which the encoder treats as a failed frame.
    virtual unsigned char *next() = 0;
    /// The 1-based number of the frame that next() gave last.
    virtual int index() { return count; }
    /// Called exactly once, as the encoder's last act.
    virtual void finished(bool ok) = 0;

    /// The number of frames delivered so far.
    int count = 0;

protected:
    ~FFMpegImageProvider() = default;
};

/// A decoded picture for FFMpeg::decodeLoop(): pixels in `pixelFormat` (4: BGRA), rows from the top. Return false to
/// stop the loop.
using FFMpegFrameCallback = bool (*)(const unsigned char *pixels, int width, int height, int pixelFormat, void *user);

/// The pixel format code of BGRA pictures handed to an FFMpegFrameCallback.
constexpr int FFMpegPixelFormatBgra = 4;

class FFMpeg
{
public:
    /// Encodes the provider's frames as H.264 at 10 frames a second into `path`, whose extension chooses the container.
    /// Blocks until done; the provider's finished() reports the outcome, which is also returned.
    virtual bool encode(const char *path, int width, int height, FFMpegImageProvider *provider) = 0;
    /// Plays the first video stream of `path` from the start again and again until `onFrame` returns false. Returns at
    /// once when the file or its decoder cannot be opened.
    virtual void decodeLoop(const char *path, FFMpegFrameCallback onFrame, void *user) = 0;
    /// Destroys the object inside the library.
    virtual void release() = 0;

protected:
    ~FFMpeg() = default;
};

/// The library's factory, looked up by this name: a new encoder object, or null when memory runs out.
using FFMpegFactory = FFMpeg *(*)();
constexpr const char *FFMpegFactoryName = "ffmpeg";
