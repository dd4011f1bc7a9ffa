/*
 * Paints a small work, mixes a table of bad actions into its recorded history and checks that both
 * ways of bringing the history back end in the same picture. One test reopens the unsaved draft
 * and compares the rebuilt journal entry by entry; the other saves the work first and plays it in
 * a second widget, comparing counters and the selected frame. Both share the painting, the damage
 * table and the mixing, and read the layer and pen ids out of the painted work, so the table can
 * only be built once painting is done. The order of the table's rows matters, since its tail is
 * placed after the good actions.
 */
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/Messages.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QSignalSpy>

// A recorded work with damaged and crafted actions among its good ones: the replay runs to its end, passes over
// exactly the bad actions and paints what the good ones painted.

namespace {

constexpr QSize kCanvasSize{120, 80};
constexpr int kTimeoutMs = 120000;
// Has to differ from every frame id in the painted work; the table below treats 1 and 2 as ids
// that exist.
constexpr int kFrameNobodyMade = 999999;

// The last point lies left of the canvas, so the stroke crosses its edge. Shifted by (20, 10) in
// paintWork, the point (105, 30) becomes (125, 40) and crosses the right edge at 120 instead.
const QPolygonF kLoop({{10, 10}, {60, 14}, {105, 30}, {90, 70}, {40, 62}, {22, 35}, {-15, 50}});

/// The layers with their pixels, the paper and every frame's layer states.
QStringList stateOf(CanvasDriver &canvas)
{
    // The entries keep a fixed order of paper, frames, layers, so swapped layers or frames make
    // two states differ even when the pixels are equal. Pixels enter as a digest, which keeps a
    // failed comparison readable.
    QStringList state{QString::asprintf("paper %x %d", canvas->backgroundColor(), canvas->isBackgroundHidden())};
    for (const GifFrameData &frame : canvas->animationFrames()->frames().datas())
        state << "frame " + textOf(frame);
    for (Layer *layer : canvas->layerList(0)) {
        state << textOf(layer->info()) + ' '
                     + QCryptographicHash::hash(canvas.layerPixels(layer), QCryptographicHash::Md5).toHex();
    }
    return state;
}

/// Strokes of several kinds on two layers in two frames, a fill, an opacity, a filter and the paper.
void paintWork(CanvasDriver &work)
{
    work->addFrame(0, -1, -1, nullptr, true, true);
    // The colour is set through a static call and belongs to no single canvas. Setting it before
    // the first stroke keeps one test from starting with the colour another left behind.
    CanvasDriver::setColor(0xFFC04020);
    work.penStroke(kLoop, 0.7);
    work->addLayer(work->userCommand(0));
    CanvasDriver::setColor(0xFF2080C0);
    work->setBrushType(DrawLine::RECTANGLE);
    work.penStroke(QPolygonF({{20, 20}, {50, 30}, {100, 60}}));
    work->setBrushType(DrawLine::NORMAL);
    work.bucketFill({60, 40});
    // Kept in a variable because the filter further down is aimed at this same layer after another
    // frame has been added.
    Layer *upper = work->activeLayer(0);
    // The change itself goes through an unrecorded command; the commit after it uses an ordinary
    // user command.
    work->setLayerOpacity(work->userCommand(0).unrecorded(), upper, 0.6f, false);
    work->commitLayerOpacity(work->userCommand(0), upper, 1);
    work->addFrame(0, -1, -1, nullptr, true, true);
    work->setBackgroundColor(work->userCommand(0), 0xFF405060);
    CanvasDriver::setColor(0xFF20A040);
    work.mouseStroke(kLoop.translated(20, 10));
    work->applyFilter(work->userCommand(0), upper, FilterAction::OPPOSITION, {}, nullptr);
    work.settle();
}

// One row of the damage table. Each row needs action bytes of its own: Labels finds names by
// content, so two equal actions would both get the later name and the comparison of skipped names
// would fail.
struct Damage
{
    const char *name;
    Any action;
    /// Passed over by the replay itself; the others reach a canvas command, which refuses them.
    bool passedOver;
};

/// `layerId` names the upper of the work's two layers, `lowerId` the other.
std::vector<Damage> damagedActions(const std::string &layerId, const std::string &lowerId, const std::string &penId)
{
    const std::string layer = "layerId: '" + layerId + "' ";
    // Both ids exist in the work, so the only thing wrong with a layer added or copied from this
    // text is that its own id is already in use.
    const std::string taken = layer + "srcLayerId: '" + lowerId + "'";
    // The layer and the pen are real, taken from the painted work, so a stroke built on this text
    // can be refused only for its points.
    const std::string pen = layer + "penId: '" + penId + "' ";
    const auto stroke = [](const std::string &text) { return packMessage(fromText<DrawLine>(text)); };
    // Wraps an action in an envelope that carries a frame id, so that an action can claim to
    // belong to a frame of the caller's choice.
    const auto inFrame = [](int frameId, const Any &action) {
        PaintMsg envelope;
        envelope.set_frameid(frameId);
        *envelope.mutable_msg() = action;
        return packMessage(envelope);
    };
    // A length-delimited field that promises 64 more bytes than there are.
    const auto truncated = [](Any action) {
        // The bytes go behind a complete message, so all of its own fields still read well before
        // the parse fails. A reader that kept what it had parsed so far would paint the stroke or
        // swap the layers, and the final state would differ.
        action.mutable_value()->append("\x0a\x40");
        return action;
    };
    DrawLine endless = fromText<DrawLine>(pen);
    // Counting from 0 up to and including 1000000 adds 1000001 points, one more than a million.
    // Each point is harmless by itself; only their number is wrong.
    for (int count = 0; count <= 1000000; ++count)
        *endless.add_points() = fromText<DrawPoint>("x: 30 y: 30 pressure: 50");
    Any unknown;
    // The payload is a well-formed message, so only the unregistered type can be the reason to
    // pass over it.
    unknown.set_type_url("type.googleapis.com/NoSuchAction");
    unknown.set_value("\x08\x01");
    // Packing an empty PaintMsg first gives the right type, then the bytes are replaced by a field
    // that promises 64 bytes and has none. The type is recognised and the parse fails.
    Any brokenEnvelope = packMessage(PaintMsg());
    brokenEnvelope.set_value("\x1a\x40");

    // Most rows break one thing and keep the rest plausible. With two layers the valid indexes are
    // 0 and 1, so a move to 2 is the nearest one beyond the top. The fill starts at x 70 while its
    // rectangle ends at 50. The canvas without width keeps the real height of 80. Frame id
    // 2147483647 is the largest 32-bit value, so one more would overflow.
    return {
        {"layer moved from outside the list", anyFromText<ReorderLayerAction>("srcLayerIndex: 7 dstLayerIndex: -3"),
         false},
        {"layer moved beyond the top", anyFromText<ReorderLayerAction>("srcLayerIndex: 0 dstLayerIndex: 2"), false},
        {"frame moved beyond the end", anyFromText<ReorderFrameAction>("srcIndex: 0 dstIndex: 99"), false},
        {"frame moved from before the start", anyFromText<ReorderFrameAction>("srcIndex: -1 dstIndex: 1"), false},
        {"unknown frame deleted", anyFromText<DeleteFrameAction>("frameId: 77"), false},
        {"unknown frames deleted", anyFromText<DeleteFrameActions>("delFrameActs { frameId: 78 }"), false},
        {"unknown layer merged", anyFromText<MergeLayerDownAction>("srcLayerId: 'abc' dstLayerId: 'def'"), false},
        {"unknown layer deleted", anyFromText<DeleteLayerAction>("layerId: 'abc'"), false},
        {"frame without an id", anyFromText<AddFrameAction>("frameId: 0"), true},
        {"frame id that the next would overflow", anyFromText<AddFrameAction>("frameId: 2147483647"), true},
        {"copied frame without an id", anyFromText<CopyFramesAction>("srcFrameId: 1 frames { frameId: -7 }"), true},
        {"more points than a stroke holds", packMessage(endless), true},
        {"point not a number", stroke(pen + "points { x: nan y: 5 } points { x: 9 y: 9 }"), true},
        {"pressure infinite", stroke(pen + "points { x: 5 y: 5 pressure: inf } points { x: 9 y: 9 }"), true},
        {"point beyond reach", stroke(pen + "points { x: 5 y: 1e30 }"), true},
        {"hue not a number",
         anyFromText<FilterAction>(layer
                                   + "type: ColorElements params { [type.googleapis.com/"
                                     "FilterAction.ColorElementsParams] { hue: nan } }"),
         true},
        {"blur without end",
         anyFromText<FilterAction>(layer
                                   + "type: GAUSSIAN_BLUR params { [type.googleapis.com/"
                                     "FilterAction.GaussianBlurParams] { blurStep: "
                                     "2000000000 } }"),
         true},
        {"fill seeded outside its rectangle", anyFromText<PaintPotAction>(layer + "ver: 3 maxX: 50 maxY: 50 x: 70"),
         true},
        {"opacity above one", anyFromText<ChangeLayerOpacityAction>(layer + "opacity: 2"), true},
        {"canvas without width", anyFromText<ChangeCanvasSize>("newWidth: 0 newHeight: 80 image: true"), true},
        {"canvas wider than any device", anyFromText<ChangeCanvasSize>("newWidth: 70000 newHeight: 8 image: true"),
         true},
        {"picture that is not in the folder",
         anyFromText<PlacePhotoActionV3>(layer + "imagePath: 'missing.png' x3: 50 x4: 50 y2: 40 y4: 40"), true},
        {"warped picture that is not in the folder",
         anyFromText<DeformationAction>(layer
                                        + "imagePath: 'missing.png' points { x: 5 y: 5 } points { x: 50 y: 5 } "
                                          "points { x: 50 y: 40 } points { x: 5 y: 40 }"),
         true},
        {"picture outside the folder", anyFromText<PlacePhotoActionV3>(layer + "imagePath: '../info' x3: 50 y2: 40"),
         true},
        {"picture at an absolute path",
         anyFromText<PlacePhotoAction>(layer + "imagePath: '/etc/hostname' width: 50 height: 40"), true},
        {"layer transform naming a file outside the folder",
         anyFromText<PlacePhotoActionV3>(layer + "type: 2 imagePath: '../../x.png' x3: 50 x4: 50 y2: 40 y4: 40"), true},
        {"truncated stroke", truncated(stroke(pen + "points { x: 5 y: 5 pressure: 50 } points { x: 90 y: 70 }")), true},
        {"truncated layer move", truncated(anyFromText<ReorderLayerAction>("srcLayerIndex: 1 dstLayerIndex: 0")), true},
        {"unknown kind", unknown, true},
        {"empty", Any(), true},
        {"broken envelope", brokenEnvelope, true},
        // After every good action: the layer is there by then, and nothing puts the frame right again.
        {"layer added under an id that is taken", anyFromText<AddLayerAction>(taken), false},
        {"layer copied under an id that is taken", anyFromText<CopyLayerAction>(taken), false},
        {"frame added under an id that is taken", anyFromText<AddFrameAction>("frameId: 1 srcFrameId: 2"), false},
        {"frame copied under an id that is taken", anyFromText<CopyFramesAction>("srcFrameId: 1 frames { frameId: 2 }"),
         false},
        {"frame nobody made", inFrame(kFrameNobodyMade, anyFromText<HideShowAction>("layerId: 'abc' isHide: true")),
         false},
    };
}

// Must equal the number of rows below the "After every good action" remark in the table; a row
// added there needs this raised too, or the first of them lands among the good actions.
constexpr size_t kTrailingDamage = 5;

/// The good actions with the damaged ones spread among them, the last few of them after all.
ActionList withDamage(const ActionList &good, const std::vector<Damage> &damage)
{
    ActionList mixed;
    // Rounding down and adding one gives enough places for every spread row. With 36 rows and 10
    // good actions, 36 / 10 + 1 is 4, so 40 places are offered for the 31 rows that are spread.
    // The list of good actions must not be empty, as its size is the divisor; penOfFirstStroke has
    // already ended the run in that case.
    const size_t spread = damage.size() / size_t(good.size()) + 1;
    size_t next = 0;
    for (const Any &action : good) {
        *mixed.Add() = action;
        // Stops once only the trailing rows are left: with 36 rows the last one placed here is row
        // 30, counted from 0. Rows keep their table order, which the comparison of skipped names
        // relies on.
        for (size_t count = 0; count < spread && next + kTrailingDamage < damage.size(); ++count)
            *mixed.Add() = damage[next++].action;
    }
    while (next < damage.size())
        *mixed.Add() = damage[next++].action;
    return mixed;
}

int passedOverCount(const std::vector<Damage> &damage)
{
    return int(std::count_if(damage.begin(), damage.end(), [](const Damage &each) { return each.passedOver; }));
}

/// The kind and a digest of the bytes: the text of a stroke with a million points would be too long to compare.
QString identityOf(const Any &action)
{
    // The type is in front only to make a failure readable, since the serialized bytes already
    // include it.
    return QString::fromStdString(action.type_url()) + ' '
           + QCryptographicHash::hash(QByteArray::fromStdString(action.SerializeAsString()), QCryptographicHash::Md5)
                 .toHex();
}

/// Names the damaged actions by their rows, so that a failure says which one it was.
class Labels
{
public:
    explicit Labels(const std::vector<Damage> &damage)
    {
        for (const Damage &each : damage)
            m_names[identityOf(each.action)] = each.name;
    }

    QString of(const Any &action) const
    {
        const QString identity = identityOf(action);
        // A good action has no name and is shown by its identity, so the journal comparison still
        // tells good actions apart.
        return m_names.value(identity, identity);
    }

    QStringList of(const ActionList &actions) const
    {
        QStringList labels;
        for (const Any &action : actions)
            labels << of(action);
        return labels;
    }

private:
    QHash<QString, QString> m_names;
};

std::string penOfFirstStroke(const ActionList &actions)
{
    // Recorded actions may sit in an envelope, so each is unwrapped before it is tried as a
    // stroke; other kinds yield no value and are skipped. Without any stroke the program is ended,
    // as the table cannot be built without a pen id.
    for (const Any &action : actions) {
        if (const std::optional<DrawLine> line = unpackMessage<DrawLine>(unwrapAction(action).action))
            return line->penid();
    }
    qFatal("The work has no stroke");
}

} // namespace

// Qt Test runs each private slot as a test. Because the class is defined in a .cpp file, its moc
// output has to be included at the end.
class ReplayDamagedTest : public QObject
{
    Q_OBJECT

private slots:
    void recoveryPassesOverWhatItCannotApply()
    {
        // Held by pointer so that the canvas can be destroyed before its draft is opened again.
        // The state, the path and the ids are copied out first, because they are needed after
        // that.
        auto work = std::make_unique<ShownCanvas>(kCanvasSize);
        paintWork(*work);
        const QStringList painted = stateOf(*work);
        const QString path = work->dataPath();
        const std::string layerId = (*work)->activeLayer(0)->id();
        const std::string lowerId = (*work)->layerList(0).front()->id();
        work.reset();

        WorkCreateParams params = ShownCanvas::openDraft(path);
        DrawData *record = params.draftFolder->autoDrawData();
        // The work comes back from its actions alone.
        record->clear_mplayers();
        record->clear_gifallframedata();
        // The history is expected to lie wholly in the undo and redo list here; actions in the
        // other list would escape the mixing.
        QVERIFY(record->allactions().empty());
        const ActionList good = record->redoundoactions();
        const std::vector<Damage> damage = damagedActions(layerId, lowerId, penOfFirstStroke(good));
        *record->mutable_redoundoactions() = withDamage(good, damage);
        const Labels labels(damage);
        // Taken before the parameters are moved into the new canvas, as the expected order for the
        // journal.
        const QStringList replayed = labels.of(record->redoundoactions());

        ShownCanvas recovered(std::move(params));
        QCOMPARE(stateOf(recovered), painted);
        recovered->snapshotImage(1, true).save(TestEnvironment::artifactPath("recovered-from-damage.png"));

        // Every action is kept in the rebuilt history, and exactly the damaged ones changed nothing.
        QStringList journal;
        QStringList skipped;
        for (const HistoryEntryPtr &entry : recovered->history()->journalEntries()) {
            journal << labels.of(entry->action());
            if (entry->skipped)
                skipped << journal.last();
        }
        QCOMPARE(journal, replayed);
        QStringList damaged;
        for (const Damage &each : damage)
            damaged << each.name;
        // Covers the rows refused by a canvas command as well as those passed over by the replay,
        // so the whole table is expected, in its order.
        QCOMPARE(skipped, damaged);
    }

    void replayCopyPassesOverWhatItCannotApply()
    {
        ShownCanvas work(kCanvasSize);
        paintWork(work);
        // The second test takes its actions from the saved record, so saving has to come before
        // the draft is opened. Fresh names keep repeated runs from colliding.
        QVERIFY(work->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()));
        const int selectedFrame = work->selectedFrameId();

        WorkCreateParams params = ShownCanvas::openDraft(work.dataPath(), true);
        DrawData *record = params.draftFolder->drawData();
        const ActionList good = record->allactions();
        const std::vector<Damage> damage =
            damagedActions(work->activeLayer(0)->id(), work->layerList(0).front()->id(), penOfFirstStroke(good));
        *record->mutable_allactions() = withDamage(good, damage);

        CoreFunctionWidget copy(std::move(params));
        CanvasDriver player(&copy);
        // Connected before the widget is shown, so that the completion cannot be missed however
        // early it comes.
        QSignalSpy completed(&copy, &CoreFunctionWidget::replayComplete);
        player.show(ShownCanvas::DefaultWidgetSize);
        copy.setReplaySpeed(32);
        QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), kTimeoutMs);
        QCOMPARE(stateOf(player), stateOf(work));
        // Counts only the rows marked as passed over, 23 of the 36. The others reach a canvas
        // command and are covered by the state comparison above.
        QCOMPARE(copy.replayManager()->passedOver(), passedOverCount(damage));
        // The position counts passed over actions too, so a full replay ends at the size of the
        // mixed list.
        QCOMPARE(copy.replayManager()->position(), record->allactions_size());
        // An envelope naming a frame that is not there leaves the selected frame as it was.
        QCOMPARE(copy.selectedFrameId(), selectedFrame);
        copy.snapshotImage(1, true).save(TestEnvironment::artifactPath("replayed-from-damage.png"));
    }
};

MORVATELLE_TEST_MAIN(ReplayDamagedTest)
#include "tst_replaydamaged.moc"
