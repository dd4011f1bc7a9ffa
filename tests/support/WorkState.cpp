/*
 * Turns a canvas's layers, frames and pixels into plain values that a test can compare. The layer
 * and frame descriptions walk the same layerList(ownKey()), so the nth mark in a frame's line
 * belongs to the nth layer line after the paper line. No state is kept here between calls.
 */
#include "tests/support/WorkState.h"

#include "engine/protobuf/ActionPacking.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QCryptographicHash>

#include <algorithm>

QStringList describeLayers(const CanvasDriver &work)
{
    QStringList lines{
        QString("paper %1 hidden %2").arg(work->backgroundColor(), 0, 16).arg(work->isBackgroundHidden())};
    for (Layer *layer : work->layerList(work->ownKey())) {
        const QByteArray hash = QCryptographicHash::hash(work.layerPixels(layer), QCryptographicHash::Md5);
        lines.append(QString("%1 drawn as %2, pixels %3")
                         .arg(QString::fromStdString(layer->info().ShortDebugString()))
                         .arg(layer->blendMode())
                         .arg(QString(hash.toHex())));
    }
    return lines;
}

QStringList describeFrames(const CanvasDriver &work)
{
    QStringList lines;
    for (const GifFrameData &frame : work->animationFrames()->frameList()) {
        QString line = QString("%1%2:").arg(frame.id()).arg(frame.bgvisible() ? "" : " no paper");
        for (const Layer *layer : work->layerList(work->ownKey())) {
            // A frame may have no entry for a layer; that reads as "-", just like a hidden one.
            // Frame 2 without paper and with one such layer gives "2 no paper: -".
            const auto state = frame.allvislayersinfo().find(layer->id());
            const bool shown = state != frame.allvislayersinfo().end() && state->second.visible();
            line += shown ? QString(" %1").arg(state->second.opacity()) : QString(" -");
        }
        lines.append(line);
    }
    return lines;
}

bool isPictureCurrent(const CanvasDriver &work)
{
    // Must be taken before the invalidation, or both pictures would come from the same fresh
    // compositing and always agree.
    const QImage kept = work->snapshotImage(1, true);
    work->invalidateAllLayers();
    return kept == work->snapshotImage(1, true);
}

QList<PixelBuffer> ownLayerPixels(const CanvasDriver &work)
{
    QList<PixelBuffer> pixels;
    for (Layer *layer : work->layerList(0))
        pixels << work.layerPixels(layer);
    return pixels;
}

int strokeCount(const DraftFolder &draft)
{
    int count = draft.countStrokes();
    // With 5 from countStrokes(), 2 strokes in allactions and 1 in redoundoactions, the result is
    // 8; other kinds of action add nothing.
    for (const ActionList *actions : {&draft.autoDrawData()->allactions(), &draft.autoDrawData()->redoundoactions()})
        count += int(std::count_if(actions->begin(), actions->end(), [](const Any &a) { return isStrokeAction(a); }));
    return count;
}
