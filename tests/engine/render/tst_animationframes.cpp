/*
 * Checks how the frame list of an animation changes when frames are added, copied, removed and
 * cleared, and how the selected frame follows. Most of these tests start from makeFrames, which
 * names each frame's layer after its id. describe turns the list into a short text, so that one
 * comparison shows the order, the ids and which frame the layers came from. Id 0 stands for no
 * frame, both as a predecessor and as a selection.
 */
#include "engine/render/AnimationFrames.h"
#include "tests/support/TestMain.h"

namespace {

// Given as the new id, it asks the list to choose one. The choice lies above the highest id and
// fills no gap: frames 1, 2 and 5 are followed by 6.
constexpr int NextId = AnimationFrames::NextId;

/// Each frame shows one layer, which is named after the frame.
AnimationFrames makeFrames(const QList<int> &ids)
{
    AnimationFrames frames(nullptr, 0);
    int previous = 0;
    for (const int id : ids) {
        AnimationFrames::Visibility visibility;
        visibility["L" + std::to_string(id)].set_visible(true);
        // Each frame goes behind the one just added, so the list keeps the order of ids even if
        // they do not ascend, as in {7, 3}. The first goes after 0, which is no frame, and so
        // starts the list.
        previous = frames.addFrame(previous, id, &visibility, true).newId;
    }
    return frames;
}

// Writes each id with its layer names right behind it: 6L2 is frame 6 with layer L2, and a bare 6
// has no layers. Layers are listed whether visible or not. A protobuf map has no fixed order, so
// the text is dependable just for frames with a single layer.
QString describe(const AnimationFrames &frames)
{
    QStringList texts;
    for (const GifFrameData &frame : frames.frameList()) {
        texts << QString::number(frame.id());
        for (const auto &entry : frame.allvislayersinfo())
            texts.last() += QString::fromStdString(entry.first);
    }
    return texts.join(' ');
}

} // namespace

class AnimationFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void add_data()
    {
        QTest::addColumn<int>("afterId");
        QTest::addColumn<int>("newId");
        QTest::addColumn<QString>("expected");
        // No visibility is passed in, so the new frame takes its layers from the frame it follows:
        // 6L2 stands behind 2L2.
        QTest::newRow("between") << 2 << NextId << "1L1 2L2 6L2 5L5";
        QTest::newRow("last") << 5 << NextId << "1L1 2L2 5L5 6L5";
        QTest::newRow("after the selected one") << AnimationFrames::AfterSelected << NextId << "1L1 6L1 2L2 5L5";
        QTest::newRow("with a recorded id") << 2 << 3 << "1L1 2L2 3L2 5L5";
        // There is no frame 4 to follow or to take layers from, so the new frame goes to the front
        // and stays empty.
        QTest::newRow("after an unknown one") << 4 << NextId << "6 1L1 2L2 5L5";
    }

    void add()
    {
        QFETCH(int, afterId);
        QFETCH(int, newId);
        AnimationFrames frames = makeFrames({1, 2, 5});
        frames.setSelectedFrameId(1);
        const AddedFrame added = frames.addFrame(afterId, newId, nullptr, false);
        QTEST(describe(frames), "expected");
        // AfterSelected is negative and is reported as the id it stood for, here the selected
        // frame 1. An unknown id is reported as it was given.
        QCOMPARE(added.afterId, afterId < 0 ? 1 : afterId);
        QCOMPARE(added.frame, frames.findFrame(added.newId));
        QCOMPARE(frames.selectedFrameId(), 1);
    }

    void copiesFollowOneAnother()
    {
        AnimationFrames frames = makeFrames({1, 2, 3});
        // Frame 4 does not exist when the copying starts, though the first copy takes its id.
        const std::vector<AddedFrame> copies = frames.copyFrames({1, 4, 2}, 2, false);
        // The copy of 1 goes behind frame 2 as frame 4, and the copy of 2 behind that one as frame
        // 5. Putting both directly behind frame 2 would reverse them.
        QCOMPARE(describe(frames), "1L1 2L2 4L1 5L2 3L3");
        QCOMPARE(copies.size(), size_t(2));
        QCOMPARE(copies[0].frame->id(), 4);
        QCOMPARE(copies[1].afterId, 4);
        QVERIFY(!copies[1].frame->bgvisible());
    }

    void remove_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("previousId");
        QTest::addColumn<int>("selectedId");
        // The selection moves to the frame before the removed one. The first frame has none before
        // it, so the selection goes to the new first frame, and to 0 once the list is empty.
        QTest::newRow("first") << QList<int>{3, 4} << 3 << 0 << 4;
        QTest::newRow("later") << QList<int>{3, 4, 9} << 4 << 3 << 3;
        QTest::newRow("only") << QList<int>{3} << 3 << 0 << 0;
    }

    void remove()
    {
        QFETCH(QList<int>, ids);
        QFETCH(int, id);
        QFETCH(int, selectedId);
        AnimationFrames frames = makeFrames(ids);
        // The frame about to be removed is the selected one, so the selection has to move.
        frames.setSelectedFrameId(id);
        const std::optional<RemovedFrame> removed = frames.removeFrame(id);
        QVERIFY(removed->removed.allvislayersinfo().contains("L" + std::to_string(id)));
        QTEST(removed->previousId, "previousId");
        QCOMPARE(frames.selectedFrameId(), selectedId);
        QCOMPARE(removed->nowSelected, frames.findFrame(selectedId));
        QVERIFY(!frames.removeFrame(id));
    }

    void selectionDecidesCoverAndBackground()
    {
        AnimationFrames frames = makeFrames({7, 3});
        // No frame has been selected yet, so there is none to change and the call returns false.
        QVERIFY(!frames.setSelectedFrameBackground(false));
        frames.setSelectedFrameId(3);
        frames.updateCoverPos();
        // The cover is a position in the list and not an id: frame 3 is second in {7, 3}, so its
        // position is 1.
        QCOMPARE(frames.frames().coverpos(), 1);
        QVERIFY(frames.setSelectedFrameBackground(false));
        QVERIFY(frames.findFrame(7)->bgvisible() && !frames.findFrame(3)->bgvisible());
    }

    void clearKeepsTheRateAndTellsTheListener()
    {
        AnimationFrames frames = makeFrames({1, 2});
        frames.setSelectedFrameId(2);
        frames.setPreviewing(true);
        int told = 0;
        AnimationFrameCallbacks listener;
        listener.framesCleared = [&] { ++told; };
        frames.setListener(listener);

        frames.clear();
        QCOMPARE(told, 1);
        QVERIFY(frames.frameList().empty() && !frames.isPreviewing());
        QCOMPARE(frames.selectedFrameId(), 0);
        // The test sets no rate, so 10 is the value that the list began with.
        QCOMPARE(frames.frameRate(), 10);
    }
};

MORVATELLE_TEST_MAIN(AnimationFramesTest)
#include "tst_animationframes.moc"
