/*
 * Times a change of canvas size, its undo and its redo on the shared large document, for a crop,
 * an extension and a scaling. The document is unpacked into a temporary folder and opened as a
 * draft, and the three measurements run one after another on that single work. Each has to leave
 * the work at 4096 x 4096, because the next action is computed from that size.
 */
#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/protobuf/CanvasSizeRules.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasResizeParams.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr int Runs = 3;
constexpr QSize LargeSize(4096, 4096);

double median(std::vector<double> seconds)
{
    // Needs at least one value. Three values give the middle one, an even count the upper of the
    // two in the middle.
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

/// Until the pixels are on the disk and the GL work is done.
double secondsOf(CanvasDriver &work, const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    work.settle();
    finishGl(work.canvas());
    return timer.nsecsElapsed() / 1e9;
}

/// Each round changes the size, undoes, redoes and undoes again, so that the next one starts from the same work.
void measure(CanvasDriver &work, const QString &label, const ChangeCanvasSize &action)
{
    CanvasResizeParams record;
    record.setFromAction(action, 1);
    std::vector<double> changes, undos, redos;
    for (int round = 0; round < Runs; ++round) {
        changes.push_back(
            secondsOf(work, [&] { work->changeCanvasSize(work->ownKey(), work->ownUserId(), record, true, false); }));
        undos.push_back(secondsOf(work, [&] { work->undo(work->ownKey(), false, false); }));
        redos.push_back(secondsOf(work, [&] { work->redo(work->ownKey(), false, false); }));
        // The time is dropped, but secondsOf still waits for the work to settle, so that nothing
        // of this undo runs into the next change.
        secondsOf(work, [&] { work->undo(work->ownKey(), false, false); });
    }
    printFigure(label + ", change (old pixels kept)", 1000 * median(changes), "ms");
    printFigure(label + ", undo", 1000 * median(undos), "ms");
    printFigure(label + ", redo", 1000 * median(redos), "ms");
}

void run()
{
    const LargeDocument &document = largeDocument();
    // Declared before the work and so removed after it, as the open draft has its data in this
    // folder.
    const QTemporaryDir folder;
    ShownCanvas work(WorkCreateParams::forDraft(unpackDocument(document.path, folder.path()), false));
    measure(work, "ten layers cropped to 3072 x 3072 at the centre",
            anchoredCanvasChange(LargeSize, {3072, 3072}, CanvasAnchor::Center));
    measure(work, "ten layers extended to 4608 x 4608 at the centre",
            anchoredCanvasChange(LargeSize, {4608, 4608}, CanvasAnchor::Center));
    measure(work, "ten layers scaled to 2048 x 2048", imageSizeChange(LargeSize, {2048, 2048}));
}

const Benchmark benchmark("canvassize", Benchmark::Gl, run);

} // namespace
