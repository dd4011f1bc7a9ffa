#include "bench/Benchmark.h"
#include "engine/canvas/ContextUseGuard.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/Layer.h"
#include "tests/support/PullingEncoder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestPictures.h"
#include "tests/support/ToastSpy.h"

#include <QSignalSpy>

namespace {

constexpr QSize WorkSize(1920, 1080);
constexpr QSize WidgetSize(1600, 1000);
constexpr int Layers = 4;
constexpr int Runs = 5;
constexpr int ExportTimeoutMs = 600000;

/// Four layers of noise, each in a frame of its own, after a frame that shows them all.
void paintAnimation(ShownCanvas &work)
{
    for (int i = 1; i < Layers; ++i)
        work->addLayer(work->userCommand(0));
    {
        const ContextUseGuard context(work.canvas());
        for (int i = 0; i < Layers; ++i) {
            Layer *layer = work->layerList(0)[i];
            writeImage(*layer->canvas(), noisePicture(WorkSize.width(), WorkSize.height(), quint32(i + 1)));
            layer->setDirtyRect(layer->canvas()->rect(), true);
        }
    }
    const AnimationFrameCallbacks &panel = work->animationFrames()->listener();
    panel.openAnimation();
    panel.addFramesFromLayers();
}

/// Every frame of the animation rendered and read back, as an export asks for them.
void measureFrames(ShownCanvas &work, bool isGif, const char *label)
{
    const int frames = work->animationFrames()->frameList().size();
    const double seconds = medianSeconds(Runs, [&] {
        for (int index = 0; index < frames; ++index)
            work->renderExportFrame(index, false, isGif);
        finishGl(work.canvas());
    });
    const QSize size = work->exportFrameSize(isGif);
    printFigure(QString("%1 frame %2 x %3, rendered and read back").arg(label).arg(size.width()).arg(size.height()),
                frames / seconds, "frames/s");
    work->releaseExportResources();
}

void run()
{
    ShownCanvas work(WorkSize, WidgetSize);
    paintAnimation(work);
    measureFrames(work, false, "video");
    measureFrames(work, true, "GIF");

    // The whole hand-over: each frame requested from a puller thread, rendered on this one and handed back.
    const PullingEncoder::Installed encoder;
    const ToastSpy toasts;
    QSignalSpy finished(work.canvas(), &CoreFunctionWidget::exportFinished);
    bool ended = true;
    const double seconds = medianSeconds(Runs, [&] {
        ended = ended && work->exportVideo(nullptr, "bench.mp4", false) && finished.wait(ExportTimeoutMs);
    });
    if (!ended) {
        printFigure("the video export did not end in time", ExportTimeoutMs / 1000.0, "s");
        return;
    }
    printFigure("video export through the frame hand-over, a copy of each frame included",
                double(encoder.pulled().frames.size()) / seconds, "frames/s");
}

const Benchmark benchmark("exports", Benchmark::Gl, run);
} // namespace
