#include "engine/canvas/ContextUseGuard.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/FileUtils.h"
#include "engine/util/ImageUtils.h"
#include "engine/util/TextUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/Messages.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WorkState.h"

#include <QDir>
#include <QPainter>

#include <functional>

namespace {

using Canvas = std::unique_ptr<ShownCanvas>;
using RecordChange = std::function<void(DrawData &record)>;

/// Where the saved work has its pixels.
constexpr QRect Block(60, 40, 180, 120);
/// What a selection takes of the block.
const QPolygonF Selected({{90, 60}, {200, 60}, {200, 140}, {90, 140}});

void writeLayer(CanvasDriver &work, const QImage &picture)
{
    const ContextUseGuard context(work.canvas());
    Layer *layer = work->activeLayer(0);
    writeImage(*layer->canvas(), picture);
    layer->setDirtyRect(layer->canvas()->rect(), true);
    work->invalidateAllLayers();
}

/// A saved work whose layer has noise of every alpha in the block, so that every pixel the transforms move shows.
Canvas savedWork()
{
    Canvas work = std::make_unique<ShownCanvas>();
    QImage content(300, 200, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    QPainter(&content).drawImage(Block.topLeft(), noisePicture(Block.width(), Block.height(), 3));
    writeLayer(*work, content);
    if (!(*work)->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()))
        return nullptr;
    return work;
}

/// Drops the canvas without saving and opens what its auto-save left, with the record changed first if asked.
void recover(Canvas &work, const RecordChange &change = {})
{
    const QString path = work->dataPath();
    work.reset();
    WorkCreateParams params = ShownCanvas::openDraft(path);
    params.draftFolder->autoDrawData()->clear_mplayers();
    params.draftFolder->autoDrawData()->clear_gifallframedata();
    if (change)
        change(*params.draftFolder->autoDrawData());
    work = std::make_unique<ShownCanvas>(std::move(params));
}

QStringList journalOf(const CanvasDriver &work)
{
    QStringList texts;
    for (const HistoryEntryPtr &entry : work->history()->journalEntries())
        texts << textOf(entry->action());
    return texts;
}

void undo(CanvasDriver &work)
{
    QVERIFY(work->undo(0, true, false));
    work.settle();
}

void redo(CanvasDriver &work)
{
    QVERIFY(work->redo(0, true, false));
    work.settle();
}

void drag(CanvasDriver &work, QPointF from, QPointF by)
{
    const QPointF start = work.toWidget(from);
    work.sendMouse(QEvent::MouseButtonPress, start);
    work.sendMouse(QEvent::MouseMove, start + by / 2);
    work.sendMouse(QEvent::MouseMove, start + by);
    work.sendMouse(QEvent::MouseButtonRelease, start + by);
    work.drawFrame();
}

enum class Source { Picture, Layer, SelectionCut, SelectionCopy };

bool beginTransform(CanvasDriver &work, Source source)
{
    switch (source) {
    case Source::Picture: {
        const QImage picture = noisePicture(90, 60, 11);
        return work->beginTransform(&picture, TransformSource::Picture, false);
    }
    case Source::Layer:
        return work->transformLayer();
    case Source::SelectionCut:
    case Source::SelectionCopy:
        work->enterSelectionMode(0);
        work.penStroke(Selected);
        return work->transformSelection(source == Source::SelectionCut);
    }
    return false;
}

/// Pulls the bottom right corner of the shape in and moves the whole shape, which every kind answers differently.
void reshape(CanvasDriver &work, int kind)
{
    work->setTransformMode(kind);
    work.drawFrame();
    const DeformationParams &box = *work->deformationController()->params();
    drag(work, {box.right(), box.bottom()}, {-30, -20});
    drag(work, {(box.left() + box.right()) / 2 - 5, (box.top() + box.bottom()) / 2 - 5}, {17, 9});
}

/// Captured state of the work: layers with their pixels.
struct Stages
{
    QStringList transformed;
    QStringList undone;
    QStringList journal;
};

/// Lays a picture file into the draft's photo folder; returns its MD5.
QString placePictureFile(const CanvasDriver &work, const QString &name, const QImage &picture, bool inverted)
{
    const QString path = work->draftFolder()->ensurePhotosDir() + '/' + name;
    if (inverted)
        writeBinaryFile(path, encodePngInverted(picture));
    else
        picture.save(path, "PNG");
    return fileMd5Hex(path);
}

/// Red over blue, to tell top from bottom.
QImage twoTonePicture()
{
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 40, 10, Qt::red);
    return picture;
}

/// The pixels of a layer in canvas orientation.
QImage imageOf(const CanvasDriver &work, Layer *layer)
{
    const ContextUseGuard context(work.canvas());
    return premultipliedImage(*layer->canvas());
}

/// The strokes with which the own member paints `polygon` as a selection; the selection itself is dropped again.
ActionList selectionStrokes(CanvasDriver &work, const QPolygonF &polygon)
{
    work->enterSelectionMode(0);
    work.penStroke(polygon);
    ActionList strokes;
    for (const HistoryEntryPtr &entry : work->history()->selectionUndo())
        *strokes.Add() = entry->action();
    work->leaveSelectionMode(true, true, 0);
    // The selection brush reaches the draft with the next auto-save.
    work->queueAutoSave();
    return strokes;
}

} // namespace

Q_DECLARE_METATYPE(Source)

class ReplayPlacementsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { CanvasDriver::resetTools(); }

    void aRecoveredTransformIsTheLiveOne_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("newLayer");
        const std::pair<const char *, Source> sources[] = {{"picture", Source::Picture},
                                                           {"layer", Source::Layer},
                                                           {"cut selection", Source::SelectionCut},
                                                           {"copied selection", Source::SelectionCopy}};
        const char *kinds[] = {"standard", "free", "distortion", "warp"};
        for (const auto &[sourceName, source] : sources) {
            for (int kind = 0; kind < 4; ++kind) {
                for (const bool newLayer : {false, true}) {
                    QTest::addRow("%s %s%s", sourceName, kinds[kind], newLayer ? " into a new layer" : "")
                        << source << kind << newLayer;
                }
            }
        }
    }

    void aRecoveredTransformIsTheLiveOne()
    {
        QFETCH(Source, source);
        QFETCH(int, kind);
        QFETCH(bool, newLayer);
        Canvas work = savedWork();
        QVERIFY(work);
        Stages live;
        QVERIFY(beginTransform(*work, source));
        reshape(*work, kind);
        (*work)->setTransformToNewLayer(newLayer, 0, [] { QFAIL("refused"); });
        (*work)->commitTransform(true, false);
        work->settle();
        live.transformed = describeLayers(*work);
        QCOMPARE(live.transformed.size(), newLayer ? 3 : 2);
        undo(*work);
        live.undone = describeLayers(*work);
        QVERIFY(live.undone != live.transformed);
        redo(*work);
        QCOMPARE(describeLayers(*work), live.transformed);
        live.journal = journalOf(*work);

        // The record replays the transform, its undo and its redo, and files them as they were.
        recover(work);
        QCOMPARE(describeLayers(*work), live.transformed);
        QCOMPARE(journalOf(*work), live.journal);
        undo(*work);
        QCOMPARE(describeLayers(*work), live.undone);
        redo(*work);
        QCOMPARE(describeLayers(*work), live.transformed);
        if (kind == DeformationController::Warp && !newLayer) {
            const QString name = QString("recovered-%1.png").arg(QTest::currentDataTag()).replace(' ', '-');
            QVERIFY((*work)->snapshotImage(1, true).save(TestEnvironment::artifactPath(name)));
        }
    }
};

MORVATELLE_TEST_MAIN(ReplayPlacementsTest)
#include "tst_replayplacements.moc"
