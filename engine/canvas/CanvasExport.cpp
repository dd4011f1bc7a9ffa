#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/VideoEncoder.h"
#include "engine/history/GifHelper.h"
#include "engine/history/ImageProvider.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "engine/util/FileUtils.h"
#include "services/Toast.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {

const char GifDone[] = "GIF生成成功";
const char GifFailed[] = "GIF生成失败";
const char VideoDone[] = "视频生成成功";
const char VideoFailed[] = "视频生成失败";

/// A GIF fits into a square of at most this side.
constexpr qint64 GifSideLimit = 720;
/// A video is at most this wide.
constexpr qint64 VideoWidthLimit = 1080;
/// The encoders take rows without padding in blocks of this many pixels, and no side below it.
constexpr int FrameSideStep = 16;

int exportSide(qint64 side)
{
    return int(std::max<qint64>(side / FrameSideStep * FrameSideStep, FrameSideStep));
}

/// The layers hold premultiplied colour. A GIF shows a pixel either fully or not at all, so it has to keep the colour
/// itself, not the colour darkened by its coverage.
void toStraightAlpha(PixelBuffer &pixels)
{
    auto *bytes = reinterpret_cast<uchar *>(pixels.data());
    for (qsizetype i = 0; i + 3 < pixels.size(); i += 4) {
        const int alpha = bytes[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int channel = 0; channel < 3; ++channel)
            bytes[i + channel] = uchar(std::min(255, (bytes[i + channel] * 255 + alpha / 2) / alpha));
    }
}

} // namespace

/// One export: the provider that the encoder pulls frames from, and the encoder. The GIF writer owns its provider;
/// a video's provider is the job's. Ending the job wakes an encoder that still waits for a frame and waits for it, so
/// nothing reads the provider, the animation or the frame buffer afterwards.
struct CoreFunctionWidget::ExportJob
{
    ~ExportJob()
    {
        provider->cancel();
        gif.reset();
        video.reset();
        ownedProvider.reset();
    }

    int serial = 0;
    bool isGif = false;
    bool publish = false;
    PublishParams *params = nullptr;
    QString path;
    ImageProvider *provider = nullptr;
    std::unique_ptr<ImageProvider> ownedProvider;
    std::unique_ptr<GifHelper> gif;
    std::unique_ptr<VideoEncoder> video;
};

void CoreFunctionWidget::ExportJobDeleter::operator()(ExportJob *job) const
{
    delete job;
}

QSize CoreFunctionWidget::exportFrameSize(bool isGif) const
{
    const qint64 width = canvasWidth();
    const qint64 height = canvasHeight();
    if (width <= 0 || height <= 0)
        return {};

    qint64 side = std::min(width, height);
    qint64 frameWidth = width;
    qint64 frameHeight = height;
    if (isGif) {
        side = std::min(side, GifSideLimit);
        if (height < width) {
            frameWidth = side;
            frameHeight = side * height / width;
        } else {
            frameHeight = side;
            frameWidth = side * width / height;
        }
    } else {
        side = std::min(side, VideoWidthLimit);
        if (width > side) {
            frameWidth = side;
            frameHeight = height * side / width;
        }
    }
    // A long thin canvas would otherwise give a side of 0, which no encoder takes.
    return {exportSide(frameWidth), exportSide(frameHeight)};
}

bool CoreFunctionWidget::exportGif(const QString &path)
{
    // One at a time: every provider that is wired to the canvas would take every frame.
    if (m_export || !m_documentSetUp || m_loading)
        return false;
    if (m_frames->frameList().empty()) {
        showToast(GifFailed);
        return false;
    }

    ExportJobPtr job(new ExportJob);
    job->isGif = true;
    job->path = path;
    job->provider = new ImageProvider(m_frames.get(), false, false, true);
    const int frameRate = m_frames->frameRate() > 0 ? m_frames->frameRate() : AnimationFrames::DefaultFrameRate;
    job->gif = std::make_unique<GifHelper>(job->provider, frameRate);
    GifHelper *writer = job->gif.get();
    beginExport(std::move(job));
    writer->genGif(path, exportFrameSize(true), isBackgroundHidden());
    return true;
}

bool CoreFunctionWidget::exportVideo(PublishParams *params, const QString &path, bool publish)
{
    if (m_export || !m_documentSetUp || m_loading)
        return false;
    // Without the media library the video export is not there at all, so it says nothing.
    std::unique_ptr<VideoEncoder> encoder = VideoEncoder::create();
    if (!encoder->isAvailable())
        return false;
    // The encoder would ask for one frame of an empty animation, and there is none to give.
    if (m_frames->frameList().empty()) {
        showToast(VideoFailed);
        return false;
    }

    ExportJobPtr job(new ExportJob);
    job->publish = publish;
    job->params = params;
    job->path = path;
    job->ownedProvider = std::make_unique<ImageProvider>(m_frames.get(), publish, false, false);
    job->provider = job->ownedProvider.get();
    job->video = std::move(encoder);
    VideoEncoder *video = job->video.get();
    ImageProvider *provider = job->provider;
    beginExport(std::move(job));
    video->start(path, exportFrameSize(false), provider);
    return true;
}

void CoreFunctionWidget::beginExport(ExportJobPtr job)
{
    qRegisterMetaType<uchar *>("uchar*");
    job->serial = ++m_exportSerial;
    const int serial = job->serial;
    ImageProvider *provider = job->provider;

    // All three queued: the frames are rendered with the canvas's context on this thread while the encoder waits on
    // its own, and the provider must not take a frame inside the request, where the encoder holds its lock.
    connect(this, &CoreFunctionWidget::notifyImageReady, provider, &ImageProvider::notifyProcessNextImage,
            Qt::QueuedConnection);
    connect(
        provider, &ImageProvider::getNextImage, this,
        [this, serial](int index, bool publish, bool, bool isGif) {
            onExportFrameRequested(serial, index, publish, isGif);
        },
        Qt::QueuedConnection);
    connect(
        provider, &ImageProvider::finishAll, this, [this, serial](bool ok) { onExportFinished(serial, ok); },
        Qt::QueuedConnection);
    m_export = std::move(job);
}

void CoreFunctionWidget::onExportFrameRequested(int serial, int index, bool publish, bool isGif)
{
    if (!m_export || m_export->serial != serial)
        return;
    uchar *pixels = renderExportFrame(index, publish, isGif);
    const int total = m_export->provider->frameTotal();
    emit exportProgress(std::min(index + 1, total), total);
    emit notifyImageReady(pixels);
}

void CoreFunctionWidget::onExportFinished(int serial, bool ok)
{
    if (!m_export || m_export->serial != serial)
        return;
    const bool isGif = m_export->isGif;
    const bool publish = m_export->publish;
    const QString path = m_export->path;
    // What the encoder was given: a video holds the last frame twice.
    const int frameTotal = m_export->provider->frameTotal();
    m_export.reset();
    releaseExportResources();
    if (isGif)
        showToast(ok ? GifDone : GifFailed);
    else
        showToast(ok ? VideoDone : VideoFailed);
    emit exportFinished(ok);
    if (publish)
        finishPublishVideo(ok, path, frameTotal);
}

void CoreFunctionWidget::abortExport()
{
    if (!m_export)
        return;
    m_export.reset();
    releaseExportResources();
}

uchar *CoreFunctionWidget::renderExportFrame(int index, bool publish, bool isGif)
{
    if (!m_documentSetUp || m_frames->frameList().empty())
        return nullptr;
    const ContextUseGuard context(this);
    if (!m_exportLayer) {
        const QSize size = exportFrameSize(isGif);
        m_exportLayer = Layer::create(m_view, m_vao.get(), DabBuffers::instance());
        m_exportLayer->resize(size.width(), size.height());
    }

    const AnimationFrames::FrameList &frames = m_frames->frameList();
    const int shown = std::clamp(index, 0, frames.size() - 1);
    {
        const QScopedValueRollback frame(m_scene->frame, &frames.Get(shown));
        // Read back top row first, as the encoders take it.
        const QScopedValueRollback topFirst(m_scene->flipY, true);
        const QScopedValueRollback antialias(m_scene->antialias, true);
        renderScene(m_exportLayer->width(), m_exportLayer->height(), m_exportLayer.get());
    }
    if (!m_exportLayer->canvas()->readPixelsInto(m_exportPixels))
        return nullptr;
    if (isGif)
        toStraightAlpha(m_exportPixels);

    const int cover = m_frames->frames().coverpos();
    if (publish && index == (cover >= 0 && cover < frames.size() ? cover : 0)) {
        const QString coverPath = AppPaths::publishCoverPath();
        // A cover left from an earlier publication must not stand in for this one when the new one cannot be written.
        ensureFile(coverPath, true);
        CanvasView::rgbaToArgb(m_exportPixels, m_exportLayer->width(), m_exportLayer->height(), false)
            .convertToFormat(QImage::Format_RGBA8888)
            .save(coverPath, "JPG");
    }
    return reinterpret_cast<uchar *>(m_exportPixels.data());
}

void CoreFunctionWidget::releaseExportResources()
{
    if (!m_exportLayer && m_exportPixels.isNull())
        return;
    const ContextUseGuard context(this);
    m_exportLayer.reset();
    m_exportPixels = PixelBuffer();
}
