/*
 * Checks how mergeRoomHistory folds the received actions of a shared record into its undoable tail
 * and moves what falls out of the undo window to the committed list. The rows expect a window of
 * five live steps for each member, so a member's sixth live step commits that member's oldest one.
 * RoomScript turns short words into packed envelopes and reads the merged lists back as the same
 * words, which lets a data row state input and result as plain strings. Both directions need the
 * same RoomScript object, because the numbers in the envelopes index its word list.
 */
#include "engine/history/RoomHistoryMerge.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

namespace {

/// Actions of a room written as words: "a3" (or any word from b to g) is a counted step, "h", "s", "l", "v" are the
/// hiding, view, alpha-lock and background actions that take no step, "u" and "r" an undo and a redo, "x" an action
/// without an envelope. A prefix "2:" gives the action to the member with the key 2; the default member has key 1.
/// Each envelope carries the word's position as its user id, so that the merged lists can be written back as words.
class RoomScript
{
public:
    // May be called several times on one script: the numbering goes on, so with a tail of three
    // words the first received word gets number 4 and no two envelopes share one.
    ActionList actions(const QString &words)
    {
        ActionList list;
        for (const QString &word : words.split(' ', Qt::SkipEmptyParts))
            *list.Add() = action(word);
        return list;
    }

    /// The words of the envelopes; any other action is "?".
    QString words(const ActionList &list) const
    {
        QStringList result;
        for (const Any &filed : list) {
            // The number is read from the envelope's author and not from the payload, so this also
            // shows that the merge kept the user id. An action without an author gets 0, which is
            // no valid position.
            const UnwrappedAction unwrapped = unwrapAction(filed);
            const int position = unwrapped.author ? unwrapped.author->userId : 0;
            result << (position > 0 && position <= m_words.size() ? m_words[position - 1] : "?");
        }
        return result.join(' ');
    }

private:
    // Expects a word with at least one character after any colon, since the kind is the first
    // character of the last part. "2:b1" splits into key 2 and kind 'b'; "a10" has no prefix and
    // gets key 1.
    Any action(const QString &word)
    {
        // Noted before the kind is looked at, so a word "x" uses up a position too although its
        // action carries none. In "x a1 x" the step a1 has number 2.
        m_words << word;
        const QStringList parts = word.split(':');
        const int key = parts.size() > 1 ? parts[0].toInt() : 1;
        const QChar kind = parts.last().at(0);
        Any inner;
        if (kind == 'h')
            inner = packMessage(HideShowAction());
        else if (kind == 's')
            inner = packMessage(ScaleAction());
        else if (kind == 'l')
            inner = packMessage(LockLayerAlphaAction());
        else if (kind == 'v')
            inner = packMessage(ChangeBgVisibleAction());
        else if (kind == 'u' || kind == 'r')
            inner = anyFromText<RedoUndoMsg>(kind == 'u' ? "undo: true" : "undo: false");
        else if (kind == 'x')
            return packMessage(ClearLayerAction());
        else
            inner = packMessage(fromText<ClearLayerAction>("layerId: '" + word.toStdString() + "'"));
        PaintMsg envelope;
        envelope.set_key(key);
        // The list size after the append is the word's position counted from 1, which leaves 0
        // free to mean no position.
        envelope.set_userid(m_words.size());
        *envelope.mutable_msg() = inner;
        return packMessage(envelope);
    }

    QStringList m_words;
};

} // namespace

class RoomMergeTest : public QObject
{
    Q_OBJECT

private slots:
    // The four kinds that take no step must be recognised both bare and inside an envelope, as the
    // merge sees them in the second form.
    void uncountedKinds()
    {
        for (const Any &action : {packMessage(ScaleAction()), packMessage(HideShowAction()),
                                  packMessage(LockLayerAlphaAction()), packMessage(ChangeBgVisibleAction())}) {
            QVERIFY(isUncountedAction(action));
            PaintMsg envelope;
            *envelope.mutable_msg() = action;
            QVERIFY(isUncountedAction(packMessage(envelope)));
        }
        // An empty envelope and an empty Any are not uncounted either, and neither are undo and
        // redo messages, which the merge has to handle by themselves.
        for (const Any &action :
             {packMessage(ClearLayerAction()), packMessage(ModifyLayerNameAct()), packMessage(RedoUndoMsg()),
              packMessage(PaintMsg()), Any(), packHistoryAction(ClearLayerAction(), true, 3, 0, 0)})
            QVERIFY(!isUncountedAction(action));
    }

    // Each row gives the tail and the received actions before the merge, then the actions it
    // commits and the tail it leaves.
    void merge_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("newTail");

        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("five steps fit") << "a1 a2 a3"
                                        << "a4 a5"
                                        << ""
                                        << "a1 a2 a3 a4 a5";
        QTest::newRow("the sixth step commits the first") << "a1 a2 a3 a4 a5 a6"
                                                          << ""
                                                          << "a1"
                                                          << "a2 a3 a4 a5 a6";
        QTest::newRow("received steps follow the tail") << "a1 a2 a3"
                                                        << "a4 a5 a6 a7"
                                                        << "a1 a2"
                                                        << "a3 a4 a5 a6 a7";
        // Undoing a5 and a4 leaves a1 to a3 live, and a6 makes four, so nothing is committed. The
        // undone steps and their undos stay written in the tail because the live step a1 still
        // stands before them.
        QTest::newRow("a new step after two undos ends their redo") << "a1 a2 a3 a4 a5 u u a6"
                                                                    << ""
                                                                    << ""
                                                                    << "a1 a2 a3 a4 a5 u u a6";
        // With a5 undone, nine live steps remain: a1 to a4 and a6 to a10. Four are over the window
        // and get committed, which brings a5 and its undo to the front of the tail, where they are
        // dropped.
        QTest::newRow("an overtaken undone step is never committed") << "a1 a2 a3 a4 a5 u a6 a7 a8 a9"
                                                                     << "a10"
                                                                     << "a1 a2 a3 a4"
                                                                     << "a6 a7 a8 a9 a10";
        // The undos take a5 and then a4, and the redo returns a4. The step a6 then ends the redo
        // of a5, so the live steps are a1 to a4 and a6 to a10, and again four are committed.
        QTest::newRow("a redo brings back the step undone last") << "a1 a2 a3 a4 a5 u u r"
                                                                 << "a6 a7 a8 a9 a10"
                                                                 << "a1 a2 a3 a4"
                                                                 << "a6 a7 a8 a9 a10";
        QTest::newRow("undo and redo without steps change nothing") << "u r"
                                                                    << "r u u"
                                                                    << ""
                                                                    << "u r r u u";
        QTest::newRow("a step ends the tail's leading undo and redo") << "u r"
                                                                      << "a1"
                                                                      << ""
                                                                      << "a1";
        QTest::newRow("an undo after a redo of nothing") << "a1 r u"
                                                         << ""
                                                         << ""
                                                         << "a1 r u";
        // Here the undone a1 has no live step before it, so the arrival of a2 removes it together
        // with the redo and undo that follow it.
        QTest::newRow("a new step drops the undone one") << "a1 r u"
                                                         << "a2"
                                                         << ""
                                                         << "a2";
        // An action without a step goes with the counted step after it. The step a2 is still
        // undoable here, so h must stay in front of it instead of leaving with a1.
        QTest::newRow("hiding stays while the next step is undoable") << "a1 h a2 a3 a4 a5 a6"
                                                                      << ""
                                                                      << "a1"
                                                                      << "h a2 a3 a4 a5 a6";
        QTest::newRow("hiding is committed just before the next step") << "a1 h a2 a3 a4 a5 a6"
                                                                       << "a7"
                                                                       << "a1 h a2"
                                                                       << "a3 a4 a5 a6 a7";
        QTest::newRow("every uncounted kind") << "a1 s l v a2 a3 a4 a5 a6"
                                              << "a7"
                                              << "a1 s l v a2"
                                              << "a3 a4 a5 a6 a7";
        QTest::newRow("uncounted actions take no step") << "a1 h s l v h s"
                                                        << "l v a2 a3 a4 a5"
                                                        << ""
                                                        << "a1 h s l v h s l v a2 a3 a4 a5";
        QTest::newRow("hiding after the newest step") << "a1 a2 a3 a4 a5 a6 h"
                                                      << ""
                                                      << "a1"
                                                      << "a2 a3 a4 a5 a6 h";
        QTest::newRow("members have windows of their own") << "a1 2:b1 a2 2:b2 a3 a4 a5 2:b3"
                                                           << "a6"
                                                           << "a1"
                                                           << "2:b1 a2 2:b2 a3 a4 a5 2:b3 a6";
        // Member 2 has seven steps and commits two, member 1 has six and commits one. The
        // committed actions keep the order in which they stood in the mixed list, not one member
        // after the other.
        QTest::newRow("interleaved members commit in turn") << "2:b1 a1 2:b2 a2 2:b3 a3 2:b4 a4 2:b5 a5"
                                                            << "2:b6 a6 2:b7"
                                                            << "2:b1 a1 2:b2"
                                                            << "a2 2:b3 a3 2:b4 a4 2:b5 a5 2:b6 a6 2:b7";
        // The first undo of member 2 had no step to act on and goes when 2:b1 arrives. Member 1's
        // undo takes a5 and not the newer b1, so a6 makes only five live steps and nothing is
        // committed.
        QTest::newRow("one member's undo leaves the other's steps") << "a1 a2 a3 a4 a5 2:u 2:b1 2:u"
                                                                    << "u a6"
                                                                    << ""
                                                                    << "a1 a2 a3 a4 a5 2:b1 2:u u a6";
        QTest::newRow("actions without an envelope are dropped") << "x a1 x"
                                                                 << "x a2 x"
                                                                 << ""
                                                                 << "a1 a2";
    }

    void merge()
    {
        QFETCH(QString, tail);
        QFETCH(QString, received);
        RoomScript script;
        // The record starts with one committed action, so the test also shows that the merge
        // appends to that list and does not replace it. This first entry is removed again before
        // the words are compared, as it has none.
        DrawData record;
        *record.add_allactions() = packMessage(WindowSizeChangeAction());
        *record.mutable_redoundoactions() = script.actions(tail);
        *record.mutable_otherreplayactions() = script.actions(received);

        mergeRoomHistory(record);
        QVERIFY(record.allactions(0).Is<WindowSizeChangeAction>());
        record.mutable_allactions()->DeleteSubrange(0, 1);
        QTEST(script.words(record.allactions()), "committed");
        QTEST(script.words(record.redoundoactions()), "newTail");
        QVERIFY(record.otherreplayactions().empty());
    }

    // Compares serialised bytes, so that a merge which packed the envelope anew and lost the key
    // 4, the user id 77 or the frame id 9 would fail.
    void mergedEnvelopesAreKeptWhole()
    {
        DrawData record;
        const Any step = packHistoryAction(fromText<ClearLayerAction>("layerId: 'L'"), true, 4, 77, 9);
        *record.add_otherreplayactions() = step;
        mergeRoomHistory(record);
        QCOMPARE(record.redoundoactions_size(), 1);
        QCOMPARE(record.redoundoactions(0).SerializeAsString(), step.SerializeAsString());
    }
};

MORVATELLE_TEST_MAIN(RoomMergeTest)
#include "tst_roommerge.moc"
