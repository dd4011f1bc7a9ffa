/*
 * Pins down the rules that recorded drawings, drafts and room batches follow: brush keys,
 * envelopes, numbering of received actions, field copies, memory and size figures, frame ids, and
 * the limits on values from outside. Most tests build messages from protobuf text and compare the
 * result as text again, so a field that is set without being expected makes them fail. Tests with
 * many cases take their rows from the slot of the same name ending in _data. The tests share no
 * state; each builds its own records, and where a function is called twice on one record, the
 * second call checks what repetition does.
 */
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/CanvasSizeRules.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/protobuf/FilterRules.h"
#include "engine/protobuf/FrameRules.h"
#include "engine/protobuf/RoomBatch.h"
#include "engine/protobuf/Validation.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

#include <google/protobuf/util/message_differencer.h>

#include <climits>
#include <limits>

// QTest columns store their values in a QVariant, which needs these declarations. They stand at
// global scope ahead of the first addColumn with these types, because they specialise a template.
Q_DECLARE_METATYPE(Any)
Q_DECLARE_METATYPE(FilterRange)

namespace {

/// The names of the fields whose values differ.
QString differingFields(const google::protobuf::Message &a, const google::protobuf::Message &b)
{
    // Compares one field at a time, so the result names each differing field in the order of the
    // descriptor. The expected strings in copyLists depend on that order.
    QStringList names;
    for (int index = 0; index < a.GetDescriptor()->field_count(); ++index) {
        const auto *field = a.GetDescriptor()->field(index);
        if (!google::protobuf::util::MessageDifferencer().CompareWithFields(a, b, {field}, {field}))
            names << field->name().c_str();
    }
    return names.join(' ');
}

// Two different salts give two messages to tell apart, which a test needs to see which side a
// value came from.
template <typename Message>
Message filled(int salt = 1)
{
    Message message;
    fillEveryField(message, salt);
    return message;
}

GifAllFrameData framesWithIds(std::initializer_list<int> ids)
{
    GifAllFrameData frames;
    for (const int id : ids)
        frames.add_datas()->set_id(id);
    return frames;
}

/// Recorded, its serialised form hashes to INT_MAX, so the next key wraps to INT_MIN.
constexpr char TopBrush[] = "id: '].rcgDfz'";

QString brushEntry(const char *key, const std::string &brush)
{
    // The trailing space lets several entries be joined into one text. The text parser then reads
    // each as an entry of the same map.
    return QString("brushInfos { key: '%1' value { brush { %2 } brushCount: 1 } } ").arg(key, brush.c_str());
}

// A stroke in the envelope of the member `key`. The pen id doubles as a label by which the batch
// tests recognise the stroke.
Any strokeOf(int key, const std::string &penId)
{
    return packHistoryAction(fromText<DrawLine>("penId: '" + penId + "'"), {key}, true);
}

} // namespace

class RecordRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void brushKeyHashesSignedBytes()
    {
        // The hash multiplies by 31 and adds the next byte: "ab" gives 97 * 31 + 98 = 3105. Bytes
        // count as signed, so E4 adds 228 - 256 = -28, and the sum may wrap, as the fourth string
        // shows.
        QCOMPARE(stringHash31(""), 0);
        QCOMPARE(stringHash31("ab"), 3105);
        QCOMPARE(stringHash31("\xe4"), -28);
        QCOMPARE(stringHash31("polygenelubricants"), INT_MIN);
        // The bytes 80 01 01.
        QCOMPARE(brushKey(fromText<Brush>("color: 1")), std::to_string(-128 * 31 * 31 + 31 + 1));
        // A present but empty submessage still writes its tag and a length of zero, so it changes
        // the serialised form and with it the key.
        QVERIFY(brushKey(fromText<Brush>("rgbToAlpha {}")) != brushKey(Brush()));
    }

    // The recorded form drops mpSend, which tells about sending and not about the brush, and adds
    // an empty rgbToAlpha where there is none. One that is already set keeps its value.
    void recordedBrushLeavesTheRoomOut()
    {
        QCOMPARE(textOf(recordedBrush(fromText<Brush>("color: 5 mpSend: true"))), "color: 5 rgbToAlpha { }");
        QCOMPARE(textOf(recordedBrush(fromText<Brush>("rgbToAlpha { value: true }"))), "rgbToAlpha { value: true }");
    }

    // The search starts at the brush's own hash and counts up until an entry holds the same brush
    // or is free. With another brush at 2147483647 the next key is -2147483648, and with that
    // taken too it is -2147483647.
    void brushKeysPassOverOtherBrushes_data()
    {
        QTest::addColumn<QString>("recent");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("key");
        const std::string same = TopBrush + std::string(" rgbToAlpha {}");
        // The same brush after it went to a room. The flag must not make it a different brush, or
        // each send would give it a second entry.
        const std::string sent = same + " mpSend: true";
        const std::string other = "id: 'other' rgbToAlpha {}";
        const char *top = "2147483647";
        const char *next = "-2147483648";
        const auto row = [](const char *name, const QString &recent, const QString &saved, const char *key) {
            QTest::newRow(name) << recent << saved << QString(key);
        };
        row("free", "", "", top);
        row("recent holds it", brushEntry(top, same), "", top);
        row("saved holds it as sent", "", brushEntry(top, sent), top);
        row("recent holds another", brushEntry(top, other), "", next);
        row("saved holds another", "", brushEntry(top, other), next);
        // Both lists hold an entry under the first key, and the recent one decides: it is another
        // brush, so the search moves on although the saved entry would match.
        row("recent hides saved", brushEntry(top, other), brushEntry(top, same), next);
        row("recent holds it further on", brushEntry(top, other) + brushEntry(next, same), "", next);
        row("saved holds it further on", brushEntry(top, other), brushEntry(next, same), next);
        row("two others", brushEntry(top, other) + brushEntry(next, "color: 1"), "", "-2147483647");
        // A room's brush without the wrapper serialises differently, so it is another brush.
        row("without rgbToAlpha", brushEntry(top, TopBrush), "", next);
    }

    void brushKeysPassOverOtherBrushes()
    {
        QFETCH(QString, recent);
        QFETCH(QString, saved);
        const auto painted = fromText<Brush>(TopBrush);
        // Checks the premise of the rows first. If the recorded form hashed to anything but
        // INT_MAX, they would no longer test the wrap.
        QCOMPARE(stringHash31(recordedBrush(painted).SerializeAsString()), INT_MAX);
        const std::string key =
            keyForBrush(fromText<BrushData>(recent.toStdString()), fromText<BrushData>(saved.toStdString()), painted);
        QTEST(QString::fromStdString(key), "key");
    }

    void coloursWithTheSameHashGetTheirOwnKeys()
    {
        // Neighbouring bytes of the stored colour that differ by -1 and +31 cancel in the hash.
        const auto first = fromText<Brush>("color: -12582911");
        // As varints the two colours start with the bytes 81 80 and 80 9F and agree after that.
        // Read as signed bytes the changes are -1 and +31, and -1 * 31 + 31 = 0.
        const auto second = fromText<Brush>("color: -12578944");
        QCOMPARE(brushKey(second), brushKey(first));

        BrushData saved;
        BrushData recent;
        // Does what recording a stroke needs: find the key, and store the recorded form unless the
        // recent list already has an entry there.
        const auto record = [&](const Brush &brush) {
            const std::string key = keyForBrush(recent, saved, brush);
            if (!brushOfEntry(recent, key))
                storeBrush(recent, key, recordedBrush(brush));
            return key;
        };
        const std::string firstKey = record(first);
        const std::string secondKey = record(second);
        // The key comes from the recorded form. Hashing the brush as painted would leave out the
        // added rgbToAlpha and give another number.
        QCOMPARE(firstKey, brushKey(recordedBrush(first)));
        QCOMPARE(std::stoll(secondKey), std::stoll(firstKey) + 1);
        QCOMPARE(record(first), firstKey);
        QCOMPARE(recent.brushinfos_size(), 2);
        QCOMPARE(brushOfEntry(recent, secondKey)->color(), second.color());

        // After the merge the entries lie in the saved list alone. Asking for the second colour
        // first shows that its key comes from the stored entry and not from the order in which the
        // colours are used.
        mergeBrushRecords(saved, recent);
        recent.Clear();
        QCOMPARE(record(second), secondKey);
        QCOMPARE(record(first), firstKey);
    }

    // Storing under a taken key replaces the brush but leaves brushCount at 4. Merging adds "a",
    // which is new, and leaves the saved "b" at version 2 although the recent list holds version
    // 3.
    void brushRecordsReplaceOnStoreButNotOnMerge()
    {
        auto saved = fromText<BrushData>("brushInfos { key: 'b' value { brush { ver: 1 } brushCount: 4 } }");
        storeBrush(saved, "b", fromText<Brush>("ver: 2"));
        BrushData recent;
        storeBrush(recent, "a", fromText<Brush>("ver: 3"));
        storeBrush(recent, "b", fromText<Brush>("ver: 3"));
        mergeBrushRecords(saved, recent);

        QCOMPARE(textOf(saved.brushinfos().at("a")), "brush { ver: 3 } brushCount: 1");
        QCOMPARE(textOf(saved.brushinfos().at("b")), "brush { ver: 2 } brushCount: 4");
        QCOMPARE(brushOfEntry(saved, "a")->ver(), 3);
        QVERIFY(!brushOfEntry(saved, "c"));
    }

    void actionsAreWrappedByKind()
    {
        // Goes through each message type declared in the same schema file as PaintMsg and collects
        // those that are filed without an envelope in a room. A new bare kind in that file makes
        // the comparison fail until it is listed.
        QStringList bare;
        const google::protobuf::FileDescriptor *file = PaintMsg::descriptor()->file();
        for (int index = 0; index < file->message_type_count(); ++index) {
            const auto *action =
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(file->message_type(index));
            if (!isWrappedKind(*action, true))
                bare << action->GetTypeName().c_str();
        }
        QCOMPARE(bare.join(' '),
                 "PlacePhotoAction PlacePhotoActionV2 ScaleAction LayerSelectionMove ChangeCanvasSize AddFrameAction "
                 "CopyFramesAction DeleteFrameAction DeleteFrameActions ReorderFrameAction SwitchTouguangtaiAction "
                 "LayerVisibleInAllFramesAction LayerToFrameAction");
        // Painting alone, a stroke is filed bare as well.
        QVERIFY(isWrappedKind(DrawLine(), true) && !isWrappedKind(DrawLine(), false));
        QVERIFY(!isWrappedKind(AddFrameAction(), true) && isWrappedKind(AddLayerAction(), false));
    }

    void unwrappingGivesActionAndAuthor()
    {
        const UnwrappedAction wrapped = unwrapAction(packHistoryAction(DrawLine(), {3, 77, 5}, true));
        QVERIFY(wrapped.action.Is<DrawLine>());
        QCOMPARE(QList({wrapped.author->key, wrapped.author->userId, wrapped.author->frameId}), QList({3, 77, 5}));

        // Without the envelope the author's numbers are not written anywhere, so unwrapping can
        // return the action but no author.
        const UnwrappedAction bare = unwrapAction(packHistoryAction(DrawLine(), false, 3, 77, 5));
        QVERIFY(bare.action.Is<DrawLine>() && !bare.author);

        // An envelope without a message and one whose bytes do not parse both give an empty
        // action. The byte FF announces a further byte that never comes, so parsing fails.
        Any damaged = packMessage(PaintMsg());
        QVERIFY(unwrapAction(damaged).action.type_url().empty());
        damaged.set_value("\xff");
        QVERIFY(unwrapAction(damaged).action.type_url().empty());
    }

    // Four things decide whether a brush travels: a stroke in the batch uses it, the list knows
    // it, it has not been sent yet, and it is not in the batch already.
    void batchCarriesTwentyActionsAndEachUnsentBrushOnce()
    {
        BrushData brushes;
        for (const char *penId : {"-7", "9", "10"})
            storeBrush(brushes, penId, {});
        storeBrush(brushes, "8", fromText<Brush>("mpSend: true"));

        // The pen 9 occurs only inside this selection, so its brush is found only if nested
        // actions are searched as well.
        LayerSelectionDeformation selection;
        *selection.add_allactions() = anyFromText<DrawLine>("penId: '9'");
        ActionList queued;
        // The brush 8 is marked as sent and 404 is not in the list, so neither may appear among
        // the brush messages.
        queued.Add(strokeOf(1, "8"));
        queued.Add(strokeOf(1, "404"));
        // Fills the queue up to 19 with one pen. The selection becomes the twentieth action and
        // the stroke with pen 10 the twenty-first, which no longer fits, so brush 10 must stay out
        // as well.
        while (queued.size() < kMaxBatchActions - 1)
            queued.Add(strokeOf(1, "-7"));
        queued.Add(packHistoryAction(selection, {1}, true));
        queued.Add(strokeOf(1, "10"));

        MPSendMsg batch = makeRoomBatch(queued, 41, brushes);
        QCOMPARE(batch.actions_size(), 20);
        // The actions are counted above and cleared here so that the text shows just the start
        // number and the brushes, which come out marked as sent.
        batch.clear_actions();
        QCOMPARE(textOf(batch), "startNumber: 41 brushMsgs { certificate: -7 brush { mpSend: true } } "
                                "brushMsgs { certificate: 9 brush { mpSend: true } }");
    }

    void receivedActionsAreAcceptedOnce()
    {
        auto batch =
            fromText<MPSendMsg>("startNumber: 41 brushMsgs { certificate: -7 }"
                                " brushMsgs { certificate: 5 brush { maskTexPath: '../x' texPath: 'textures/t.jpg' } }"
                                " brushMsgs { certificate: 6 brush { maskTexPath: 'ps../../x' texPath: '/etc/t' } }");
        // The actions are numbered from 41 on: strokes 41 to 43, the scale action 44, the
        // deformation 45, and last an action without an envelope.
        for (const char *penId : {"41", "42", "43"})
            *batch.add_actions() = strokeOf(2, penId);
        *batch.add_actions() = packHistoryAction(ScaleAction(), true, 2, 0, 0);
        *batch.add_actions() = packHistoryAction(fromText<DeformationAction>("type: 1"), {2}, true);
        *batch.add_actions() = packMessage(AddFrameAction());

        // Member 2 has been received up to 42, so of the strokes only 43 is new. The scale action
        // and the deformation are not filed, yet their numbers count and move the mark to 45. The
        // second call finds nothing new.
        auto record = fromText<DrawData>("receiveNumbers { key: 2 value: 42 }");
        BrushData brushes;
        receiveRoomBatch(record, brushes, batch);
        receiveRoomBatch(record, brushes, batch);
        QCOMPARE(record.otherreplayactions_size(), 1);
        QCOMPARE(textOf(record.otherreplayactions(0)), textOf(batch.actions(2)));
        QCOMPARE(record.receivenumbers().at(2), 45);
        // A received brush counts as sent, so this side does not send it back to the room.
        QVERIFY(brushOfEntry(brushes, "-7")->mpsend());
        // A peer's image references stay bare file names.
        QCOMPARE(textOf(*brushOfEntry(brushes, "5")), "texPath: 'textures/t.jpg' mpSend: true");
        QCOMPARE(textOf(*brushOfEntry(brushes, "6")), "mpSend: true");
        // The batch used the numbers 41 to 46. The next number taken here must lie beyond them, or
        // others would pass over the action as already received.
        QCOMPARE(takeRoomActionNumber(record), 48);

        // Numbers counted up from INT_MAX would leave the int range after the first action, and
        // the batch adds nothing to the list.
        batch.set_startnumber(INT_MAX);
        receiveRoomBatch(record, brushes, batch);
        QCOMPARE(record.otherreplayactions_size(), 1);

        // The number 0 is always accepted.
        batch.set_startnumber(0);
        // Leaves one stroke in the batch. It is filed on both calls, which takes the list from one
        // action to three, since the number 0 is not checked against the mark.
        batch.mutable_actions()->DeleteSubrange(1, 5);
        receiveRoomBatch(record, brushes, batch);
        receiveRoomBatch(record, brushes, batch);
        QCOMPARE(record.otherreplayactions_size(), 3);
    }

    void receivedActionsBelongToTheirSender()
    {
        const Any stroke = anyFromText<DrawLine>("penId: '4' layerId: 'L'");
        // Attribution exchanges only the key, here 7 for 3. The user id 11 and the frame id 2 stay
        // as the envelope had them.
        Any filed = packHistoryAction(*unpackMessage<DrawLine>(stroke), true, 7, 11, 2);
        QVERIFY(attributeToSender(filed, 3));
        QCOMPARE(textOf(filed), textOf(packHistoryAction(*unpackMessage<DrawLine>(stroke), true, 3, 11, 2)));

        // An action without an envelope has no author to set, so the call returns false and leaves
        // the bytes as they were. Damaged envelope bytes are refused as well.
        Any bare = stroke;
        QVERIFY(!attributeToSender(bare, 3));
        QCOMPARE(bare.SerializeAsString(), stroke.SerializeAsString());
        Any damaged = packMessage(PaintMsg());
        damaged.set_value("\xff\xff");
        QVERIFY(!attributeToSender(damaged, 3));

        // The first envelope claims the layers of member 7, whose counter is far ahead of the sender's.
        MPSendMsg batch;
        batch.set_startnumber(10);
        *batch.add_actions() = strokeOf(7, "1");
        *batch.add_actions() = strokeOf(3, "2");
        *batch.add_actions() = stroke;
        *batch.add_actions() = strokeOf(0, "3");
        // The marks are looked up under the sender 3. Under the claimed key 7 the first stroke,
        // numbered 10, would fall below the mark 50 and be lost.
        auto record = fromText<DrawData>("receiveNumbers { key: 3 value: 9 } receiveNumbers { key: 7 value: 50 }");
        BrushData brushes;
        receiveRoomBatch(record, brushes, batch, 3);
        receiveRoomBatch(record, brushes, batch, 3);
        // The bare stroke is not filed, but its number 12 is used up, so the last stroke has 13.
        // The text compared at the end shows the sender's mark at 13, the mark of member 7
        // untouched at 50, and 14 as the next transfer number.
        QCOMPARE(record.otherreplayactions_size(), 3);
        for (int index = 0; index < 3; ++index)
            QCOMPARE(textOf(record.otherreplayactions(index)), textOf(strokeOf(3, std::to_string(index + 1))));
        record.clear_otherreplayactions();
        QCOMPARE(textOf(record),
                 "transferMarkNumber: 14 receiveNumbers { key: 3 value: 13 } receiveNumbers { key: 7 value: 50 }");
    }

    void newRecords()
    {
        QCOMPARE(textOf(newDrawData()), "bgColor: -1 device: 'pc' hasSetPicCount: true createVer: 26");
        // A record without a resolution counts as 300; a stored value such as 72 is taken as it
        // is.
        QCOMPARE(resolutionPpi(newDrawData()), 300);
        QCOMPARE(resolutionPpi(fromText<DrawData>("ppi: 72")), 72);

        ExportDraftInfo info = newDraftInfo("1234_56", 1234, 56, 3);
        // The two times depend on the clock, so they are checked for being set and then cleared
        // before the whole message is compared as text.
        QVERIFY(info.modifytime() > 0 && !info.createtime().empty());
        info.clear_modifytime();
        info.clear_createtime();
        QCOMPARE(textOf(info),
                 "folderName: '1234_56' rateType: 7 userId: 1234 compressLayerData: true activeId: -1 "
                 "compressLayerType: 2 isExternal: true paintVer: 26 hasSetPicCount: true roomId: 56 mpVer: 3");
    }

    // Each list is told by what it leaves behind, so a field that joins a schema has to be placed here.
    void copyLists()
    {
        const auto source = filled<DrawData>();
        // The source has a value in each field, so a field the seed leaves out shows up as a
        // difference. Adding a field to the schema changes this list unless the copy handles it.
        QCOMPARE(differingFields(seedAutoRecord(source), source), "allActions layers gifAllFrameData");

        DrawData saved;
        foldAutoRecord(saved, source);
        QCOMPARE(differingFields(saved, source), "layers mpLayers transferActions redoUndoActions gifAllFrameData");

        // The same fold into a record that already has content. The actions are appended behind
        // the one present, the received actions are replaced, and the undoable tail is emptied.
        saved = filled<DrawData>(2);
        foldAutoRecord(saved, source);
        QCOMPARE(saved.allactions_size(), 2);
        QCOMPARE(saved.allactions(1).type_url(), source.allactions(0).type_url());
        QCOMPARE(saved.otherreplayactions_size(), 1);
        QVERIFY(saved.redoundoactions().empty());

        ExportDraftInfo rebuilt;
        copyKeptDraftInfo(rebuilt, filled<ExportDraftInfo>());
        QCOMPARE(differingFields(rebuilt, filled<ExportDraftInfo>()),
                 "folderName createTime userId draftFileInfo isExternal modifyTime storageId parentFolderId "
                 "recycleTime saveKey");

        auto info = filled<ExportDraftInfo>();
        // Figures that describe the unsaved state go back to those of the given record, here an
        // empty one. The layer count comes from the argument 3, and the sync position returns to
        // that of the last save.
        revertDraftInfo(info, DrawData(), 3);
        QCOMPARE(differingFields(info, filled<ExportDraftInfo>()),
                 "isAutoSave maxLayerCount layerCount maxMem finalMem maxCanvasSize picCount hasSetPicCount syncPos");
        QCOMPARE(info.layercount(), 3);
        QCOMPARE(info.syncpos(), info.lastsavesynpos());
    }

    void flatLayerListMovesUnderTheMember()
    {
        auto record = fromText<DrawData>("layers { id: 'a' } layers { id: 'b' }");
        const QString migrated = "mpLayers { key: 4 value { layers { id: 'a' } layers { id: 'b' } } }";
        migrateLegacyLayers(record, 4);
        QCOMPARE(textOf(record), migrated);
        // The member already has its layers, so a flat list that turns up later is cleared and not
        // merged in: "c" appears nowhere in the result.
        record.add_layers()->set_id("c");
        migrateLegacyLayers(record, 4);
        QCOMPARE(textOf(record), migrated);
    }

    void memoryFiguresAre64BitAndMaximaOnlyGrow()
    {
        // Version 25 takes 4 bytes a pixel for each layer: 1000000 * 3 * 4 = 12000000. Version 26
        // counts six layers more, 1000000 * (3 + 6) * 4 = 36000000. A product too large for 64
        // bits stops at LLONG_MAX instead of wrapping.
        QCOMPARE(pixelMemory(1000, 1000, 3, 26), 36'000'000);
        QCOMPARE(pixelMemory(1000, 1000, 3, 25), 12'000'000);
        QCOMPARE(pixelMemory(INT_MAX, INT_MAX, INT_MAX, 26), LLONG_MAX);

        auto record = fromText<DrawData>("createVer: 26");
        ExportDraftInfo info;
        // 64000000 pixels * 106 * 4 bytes make 27136000000, which needs more than 32 bits. The
        // smaller second update lowers layerCount and finalMem, to 200 * 7 * 4 = 5600, and leaves
        // the three maxima alone.
        updateMemoryFigures(record, info, 8000, 8000, 100);
        updateMemoryFigures(record, info, 10, 20, 1);
        QCOMPARE(textOf(info),
                 "maxLayerCount: 100 layerCount: 1 maxMem: 27136000000 finalMem: 5600 maxCanvasSize: 8000");
        ExportDraftInfo copy;
        copyMemoryFigures(copy, record);
        QCOMPARE(textOf(copy), textOf(info));
    }

    void olderDraftGetsItsSizeFields()
    {
        DrawData record;
        // The initial height 5 is already set and must survive, while the width beside it is
        // filled in with 10. The rate type -1 counts as unset and becomes 7.
        auto info = fromText<ExportDraftInfo>("initCanvasHeight: 5 rateType: -1");
        adoptLegacySize(record, info, 10, 20, 2);
        QCOMPARE(textOf(record),
                 "layerCount: 2 canvasWidth: 10 canvasHeight: 20 canvasRateType: SELF_DEFINE maxLayerCount: 2 "
                 "maxMem: 1600 finalMem: 1600 initCanvasWidth: 10 initCanvasHeight: 20 initRateType: SELF_DEFINE "
                 "maxCanvasSize: 20");
        QCOMPARE(textOf(info),
                 "rateType: 7 maxLayerCount: 2 layerCount: 2 maxMem: 1600 finalMem: 1600 initCanvasWidth: 10 "
                 "initCanvasHeight: 5 initRateType: 7 maxCanvasSize: 20");
    }

    void frameIdsAndPositions()
    {
        QCOMPARE(nextFrameId({}), 1);
        QCOMPARE(nextFrameId(framesWithIds({1, 7, 2})), 8);
        // The highest id plus one would overflow here, so the unused id 2 is given out instead.
        QCOMPARE(nextFrameId(framesWithIds({1, INT_MAX})), 2);

        GifAllFrameData frames = framesWithIds({1, 2, 3, 4});
        // The position is the one just after the frame with the given id: id 2 stands at index 1,
        // so the new frame goes to 2. For 0 and for an id that no frame has, it goes to the front.
        QCOMPARE(frameInsertPosition(frames, 2), 2);
        QCOMPARE(frameInsertPosition(frames, 0), 0);
        QCOMPARE(frameInsertPosition(frames, 9), 0);
        // The second index is where the frame stands after the move: 1 2 3 4 becomes 2 3 1 4.
        // Indexes outside the list are refused, and the comparison shows that the refused calls
        // changed nothing.
        QVERIFY(moveFrame(frames, 0, 2));
        QVERIFY(!moveFrame(frames, 0, 4) && !moveFrame(frames, -1, 0));
        QCOMPARE(textOf(frames), textOf(framesWithIds({2, 3, 1, 4})));
        QVERIFY(moveFrame(frames, 3, 1));
        QCOMPARE(textOf(frames), textOf(framesWithIds({2, 4, 3, 1})));

        // A factor a hair below 1, as float arithmetic may leave it, counts as 1 and needs no
        // entry.
        QVERIFY(needsFrameEntry(true, 1) && needsFrameEntry(false, 0.5f) && !needsFrameEntry(false, 0.999999f));
    }

    void storedFrameRates()
    {
        // A stored rate wins over the interval and may exceed 24. Otherwise the rate is 1 /
        // interval, rounded and held between 1 and 24: 0.15 gives 6.67 and so 7, 0.04 gives 25 and
        // so 24, and 9 gives 1. No value comes back for nan or a negative rate, shown here as 0.
        const std::pair<const char *, int> cases[] = {
            {"frameRate: 30 frameIntervalTime: 1", 30},
            {"frameIntervalTime: 0.04", 24},
            {"frameIntervalTime: 0.5", 2},
            {"frameIntervalTime: 0.15", 7},
            {"frameIntervalTime: 9", 1},
            {"frameIntervalTime: 1e-40", 24},
            {"frameIntervalTime: nan", 0},
            {"frameRate: -1", 0},
        };
        for (const auto &[text, rate] : cases)
            QVERIFY2(storedFrameRate(fromText<GifAllFrameData>(text)).value_or(0) == rate, text);
    }

    void canvasAnchors_data()
    {
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QPoint>("destination");
        // The old canvas is 100 x 80 and the anchors count the nine places row by row from the top
        // left. Centred on 60 x 100, the width loses 40, so the kept part starts at x = 20, and
        // the height gains 20, so it lands at y = 10.
        QTest::newRow("centre") << QSize(60, 100) << 4 << QRect(20, 0, 60, 80) << QPoint(0, 10);
        QTest::newRow("odd halves") << QSize(97, 83) << 4 << QRect(1, 0, 97, 80) << QPoint(0, 1);
        QTest::newRow("top left") << QSize(60, 100) << 0 << QRect(0, 0, 60, 80) << QPoint(0, 0);
        QTest::newRow("top right") << QSize(120, 60) << 2 << QRect(0, 0, 100, 60) << QPoint(20, 0);
        QTest::newRow("bottom right") << QSize(60, 60) << 8 << QRect(40, 20, 60, 60) << QPoint(0, 0);
        // Odd differences: the far edge moves by the whole difference, the middle by half of it truncated toward 0.
        QTest::newRow("odd bottom right") << QSize(97, 83) << 8 << QRect(3, 0, 97, 80) << QPoint(0, 3);
        QTest::newRow("odd right") << QSize(97, 77) << 2 << QRect(3, 0, 97, 77) << QPoint(0, 0);
        QTest::newRow("odd right middle") << QSize(103, 83) << 5 << QRect(0, 0, 100, 80) << QPoint(3, 1);
        QTest::newRow("odd bottom") << QSize(97, 77) << 7 << QRect(1, 3, 97, 77) << QPoint(0, 0);
        QTest::newRow("odd centre extended") << QSize(103, 77) << 4 << QRect(0, 1, 100, 77) << QPoint(1, 0);
        QTest::newRow("odd bottom left extended") << QSize(103, 85) << 6 << QRect(0, 0, 100, 80) << QPoint(0, 5);
    }

    void canvasAnchors()
    {
        QFETCH(QSize, newSize);
        QFETCH(int, anchor);
        const ChangeCanvasSize change = anchoredCanvasChange({100, 80}, newSize, CanvasAnchor(anchor));
        QTEST(QRect(change.srcstartx(), change.srcstarty(), change.imgwidth(), change.imgheight()), "kept");
        QTEST(QPoint(change.dststartx(), change.dststarty()), "destination");
        // What the rule produces must also pass the check for actions from outside, given the size
        // before the change.
        QVERIFY(isValidAction(packMessage(change), {100, 80}));
    }

    // An image resize scales the whole picture, so the part kept and its place stay unset; the
    // text would show them if they were written.
    void imageSizeChangeKeepsNoRectangle()
    {
        QCOMPARE(textOf(imageSizeChange({4, 3}, {2, 1})),
                 "oldWidth: 4 oldHeight: 3 newWidth: 2 newHeight: 1 newRateType: SELF_DEFINE image: true");
    }

    void filterParameters_data()
    {
        using F = FilterAction;
        QTest::addColumn<Any>("params");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("result");
        const auto row = [](const char *name, int type, const Any &params, const char *result) {
            QTest::newRow(name) << params << type << result;
        };
        row("blur", F::GAUSSIAN_BLUR, anyFromText<F::GaussianBlurParams>("blurStep: 15"), "blurStep: 15");
        // Parameters of another filter's type are not read as if they fitted. The filter gets its
        // own message with default values, which prints as an empty text and differs from "none",
        // where there is no result.
        row("wrong message", F::ColorElements, anyFromText<F::GridParams>("edgeW: 2"), "");
        row("no parameters", F::OPPOSITION, {}, "");
        // Older records store dispersion with the simple parameters, which have no centre. They
        // are converted with the strength kept and 0.5708 filled in for both coordinates.
        row("older dispersion", F::DISPERSION, anyFromText<F::SimpleParams>("strength: 15"),
            "strength: 15 centerx: 0.5708 centery: 0.5708");
        row("empty dispersion", F::DISPERSION, {}, "none");
        row("unknown type", 12, {}, "none");
        // The blur and glow rows hold numbers that a message can carry but a filter could not work
        // through, so they give no parameters at all instead of clamped ones.
        row("endless blur", F::GAUSSIAN_BLUR, anyFromText<F::GaussianBlurParams>("blurStep: 2147483647"), "none");
        row("negative kernel", F::GAUSSIAN_BLUR, anyFromText<F::GaussianBlurParams>("blurSize: -1"), "none");
        row("endless glow", F::Bloom, anyFromText<F::BloomParams>("spreadten: 1000000"), "none");
        row("not a number", F::SHARPEN, anyFromText<F::SharpenParams>("sharpness: nan"), "none");
    }

    void filterParameters()
    {
        QFETCH(Any, params);
        QFETCH(int, type);
        const std::optional<FilterParams> result = filterParams(type, params);
        QTEST(result ? std::visit(textOf, *result) : "none", "result");
    }

    void filterDialogRanges_data()
    {
        namespace R = FilterRanges;
        QTest::addColumn<FilterRange>("range");
        QTest::addColumn<float>("minimum");
        QTest::addColumn<float>("maximum");
        QTest::addColumn<int>("positionsPerUnit");
        QTest::addColumn<float>("initial");
        const auto row = [](const char *name, const FilterRange &range, float minimum, float maximum,
                            int positionsPerUnit, float initial) {
            QTest::newRow(name) << range << minimum << maximum << positionsPerUnit << initial;
        };
        // Positions per unit tell how fine the slider is: oil strength from 0 to 10 with 10
        // positions per unit has 100 steps.
        row("oil strength", R::oilStrength, 0, 10, 10, 2.5f);
        row("emboss strength", R::embossStrength, 0, 3, 10, 0);
        row("blur step", R::blurStep, 0, 15, 1, 0);
        row("mosaic size", R::mosaicSize, 0, 60, 1, 0);
        row("sharpness", R::sharpness, 0, 3, 100, 0);
        row("outline width", R::gridEdgeWidth, 0.1f, 3, 100, 1);
        row("grid spacing", R::gridDistance, 5, 100, 100, 10);
        row("hue", R::hue, 0, 6.2831855f, 628, 0);
        row("brightness", R::brightness, -1, 1, 200, 0);
        row("saturation", R::saturation, 0, 2, 200, 1);
        row("contrast", R::contrast, 0, 2, 200, 1);
        row("grain strength", R::grainStrength, 0, 60, 100, 15);
        row("glow spread", R::bloomSpread, 5, 20, 100, 5);
        row("glow strength", R::bloomLighten, 0, 1, 100, 0.6f);
        row("dispersion strength", R::dispersionStrength, 0, 20, 100, 15);
    }

    void filterDialogRanges()
    {
        QFETCH(FilterRange, range);
        QFETCH(float, minimum);
        QFETCH(float, maximum);
        QFETCH(float, initial);
        QCOMPARE(range.minimum, minimum);
        QCOMPARE(range.maximum, maximum);
        QTEST(range.positionsPerUnit, "positionsPerUnit");
        QCOMPARE(range.initial, initial);

        const float infinity = std::numeric_limits<float>::infinity();
        // A value that is not a number has no nearest end and falls back to the initial value. The
        // infinities do have one and go to the maximum or the minimum.
        QCOMPARE(range.clamped(std::numeric_limits<float>::quiet_NaN()), initial);
        QCOMPARE(range.clamped(initial), initial);
        QCOMPARE(range.clamped(minimum - 0.5f), minimum);
        QCOMPARE(range.clamped(maximum + 0.5f), maximum);
        QCOMPARE(range.clamped(-infinity), minimum);
        QCOMPARE(range.clamped(infinity), maximum);
        QCOMPARE(range.clamped((minimum + maximum) / 2), (minimum + maximum) / 2);
    }

    void namesAndRangesFromOutside()
    {
        using namespace std::string_literals;
        // A part may begin with two dots, as in "..a"; what is refused below is a part that
        // consists of dots alone, next to empty parts, a missing leading slash and a backslash.
        for (const char *path : {"/paint.dat", "/textures/图 1.png", "/photos/..a"})
            QVERIFY2(isSafeContainerPath(path), path);
        // The s suffix keeps the full length of a text with a zero byte inside. As a plain C
        // string, "/a\0b" would end after "/a" and the row would test nothing.
        for (const std::string &path :
             {""s, "/"s, "paint.dat"s, "/../x"s, "/a/../../x"s, "//etc"s, "/a/"s, "/./a"s, "/a\\b"s, "/a\0b"s})
            QVERIFY2(!isSafeContainerPath(path), path.c_str());

        QVERIFY(isValidLayerId("0f8fad5b-d9cb-469f-a165-70867728950e") && isValidLayerId("12"));
        // 64 characters are the longest id accepted; the list below holds one of 65.
        QVERIFY(isValidLayerId(std::string(64, 'a')));
        for (const std::string &id : {""s, ".."s, "a/b"s, "a\0"s, std::string(65, 'a'), std::string(300, 'a')})
            QVERIFY2(!isValidLayerId(id), id.c_str());

        // The arguments are start, length and total size. A range of length 0 may start right at
        // the end, and sizes beyond 32 bits work.
        QVERIFY(isRangeInside(200, 0, 200) && isRangeInside(3LL << 31, 5, (3LL << 31) + 5));
        QVERIFY(!isRangeInside(200, 1, 200) && !isRangeInside(-1, 1, 9) && !isRangeInside(5, -1, 9));
        // Adding start and length would overflow here, so the check has to get its answer without
        // that sum.
        QVERIFY(!isRangeInside(200, LLONG_MAX, 1000));
    }

    void actionsFromOutside_data()
    {
        QTest::addColumn<Any>("action");
        QTest::addColumn<bool>("valid");
        const auto row = [](const Any &action, bool valid) {
            // The row is named after its own text from the type name on, which shows the failing
            // message in the test log.
            QTest::newRow(qPrintable(textOf(action).section('/', 1))) << action << valid;
        };
        // Points off the canvas are valid, since a stroke may start or end outside it. Refused are
        // a stroke without points, values that are not finite, and coordinates far out of range.
        row(anyFromText<DrawLine>("layerId: 'a' points { x: -5000 }"), true);
        row(anyFromText<DrawLine>("layerId: 'a'"), false);
        row(anyFromText<DrawLine>("layerId: '../a' points {}"), false);
        row(anyFromText<DrawLine>("layerId: 'a' points { y: nan }"), false);
        row(anyFromText<DrawLine>("layerId: 'a' points { x: 1e30 }"), false);
        row(anyFromText<DrawLine>("layerId: 'a' points { x: 9e6 } points { x: -9e6 }"), false);
        // From version 3 on, the start point is relative to the area: minX 90 and maxX 100 make it
        // 10 wide, so x = 9 is the last column and 10 lies outside.
        row(anyFromText<PaintPotAction>("layerId: 'a' ver: 3 minX: 90 maxX: 100 maxY: 80 x: 9 y: 79"), true);
        row(anyFromText<PaintPotAction>("layerId: 'a' ver: 3 minX: 90 maxX: 100 maxY: 80 x: 10"), false);
        // The area may reach past the canvas of 100 x 80, but it is cut to it for the start point.
        // The next row has x = 100, which lies inside maxX 101 and outside the canvas.
        row(anyFromText<PaintPotAction>("layerId: 'a' ver: 3 maxX: 101 maxY: 80"), true);
        row(anyFromText<PaintPotAction>("layerId: 'a' ver: 3 maxX: 101 maxY: 80 x: 100"), false);
        row(anyFromText<PaintPotAction>("layerId: 'a' ver: 3 maxX: 100 maxY: 80 y: nan"), false);
        row(anyFromText<PaintPotAction>("layerId: 'a' ver: 0 maxX: 999 x: 99"), true);
        row(anyFromText<AddLayerAction>("layerId: '/etc/passwd'"), false);
        row(anyFromText<ChangeLayerOpacityAction>("layerId: 'a' opacity: nan"), false);
        row(anyFromText<ChangeCanvasSize>("newWidth: 0 newHeight: 5 image: true"), false);
        row(anyFromText<PlacePhotoAction>("layerId: 'a' imagePath: 'p'"), true);
        row(anyFromText<PlacePhotoAction>("layerId: 'a' imagePath: '../p'"), false);
        const std::string fourPoints = "layerId: 'a' type: 2 points {} points {} points {} points {}";
        row(anyFromText<DeformationAction>(fourPoints), true);
        // The same four points that pass alone are too few for this type of deformation; the rows
        // with sixteen points further down show it accepted.
        row(anyFromText<DeformationAction>(fourPoints + " deforParams { type: Deformation }"), false);
        row(anyFromText<DeformationAction>(fourPoints + " deforParams { type: 9 }"), false);
        row(anyFromText<LayerSelectionDeformation>("moveParams { " + fourPoints + " }"), true);
        // Actions nested in a selection are checked too, so a single empty one makes the whole
        // selection invalid.
        row(anyFromText<LayerSelectionDeformation>("allActions {} moveParams { " + fourPoints + " }"), false);
        row(packMessage(WindowSizeChangeAction()), true);

        // Every value the canvas is given, at every depth.
        row(anyFromText<DrawLine>("layerId: 'a' points { pressure: inf }"), false);
        row(anyFromText<ChangeLayerOpacityAction>("layerId: 'a' opacity: 1 srcOpacity: -inf"), false);
        row(anyFromText<MergeLayerDownAction>("srcLayerId: 'a' layerInfo { opacity: nan }"), false);
        row(anyFromText<MergeLayerDownAction>("srcLayerId: 'a' dstLayerId: 'b'"), true);
        row(anyFromText<MergeLayerDownAction>("srcLayerId: 'a' dstLayerId: '../b'"), false);
        row(anyFromText<ScaleAction>("scalex: nan"), false);
        row(anyFromText<AddLayerAction>("layerId: 'a' srcLayerId: 'x/y'"), false);
        row(anyFromText<HideShowAction>("layerId: '..'"), false);
        row(anyFromText<FlipAction>("type: 1"), true);
        // The C++ literal leaves two backslashes, which the text format reads as one, so the id
        // under test is a, backslash, b.
        row(anyFromText<FlipAction>("layerId: 'a\\\\b'"), false);
        row(anyFromText<ClipMaskAction>("clipMasklayerInfos { layerId: 'a' newType: MASK_BOTTOM }"), true);
        row(anyFromText<ClipMaskAction>("clipMasklayerInfos { layerId: 'a' newType: 7 }"), false);
        row(anyFromText<ReorderLayerAction>("srcLayerIndex: 1 clipMasklayerInfos { layerId: '' }"), false);
        // Frames: an id that no frame can have, or one past which the next id would overflow.
        row(anyFromText<AddFrameAction>("frameId: 3 srcFrameId: 2"), true);
        row(anyFromText<AddFrameAction>("frameId: 0"), false);
        row(anyFromText<AddFrameAction>("frameId: 2147483647"), false);
        row(anyFromText<AddFrameAction>("frameId: 3 srcFrameId: -1"), false);
        row(anyFromText<DeleteFrameAction>("frameId: -4"), false);
        row(anyFromText<DeleteFrameActions>("delFrameActs { frameId: 2 } delFrameActs { frameId: 0 }"), false);
        row(anyFromText<CopyFramesAction>("srcFrameId: 1 frames { frameId: -1 }"), false);
        row(anyFromText<LayerToFrameAction>("frames { frameId: 4 srcFrameId: 3 }"), true);
        row(anyFromText<LayerVisibleInAllFramesAction>("layerId: 'a' frameIds: [1, 0]"), false);
        // A placement names a file of the photos folder, or none.
        row(anyFromText<PlacePhotoActionV2>("layerId: 'a' type: 2"), true);
        row(anyFromText<PlacePhotoActionV3>("layerId: 'a' type: 0"), true);
        row(anyFromText<PlacePhotoActionV2>("layerId: 'a' type: 2 imagePath: '../../info'"), false);
        row(anyFromText<PlacePhotoActionV3>("layerId: 'a' type: 3 imagePath: '/etc/passwd'"), false);
        row(anyFromText<PlacePhotoActionV3>("layerId: 'a' imagePath: 'p.png' x2: nan"), false);
        row(anyFromText<DeformationAction>(fourPoints + " imagePath: 'a/p.png'"), false);
        row(anyFromText<DeformationAction>(fourPoints + " deforParams { bmW: 1e9 }"), false);
        row(anyFromText<DeformationAction>(fourPoints + " deforParams { left: 5 right: 4 }"), false);
        const std::string sixteenPoints = "layerId: 'a' type: 2"
                                          " points {} points {} points {} points {} points {} points {} points {}"
                                          " points {} points {} points {} points {} points {} points {} points {}"
                                          " points {} points {}";
        row(anyFromText<DeformationAction>(sixteenPoints
                                           + " deforParams { type: Deformation right: 2000 bottom: "
                                             "2000 bmW: 400 bmH: 400 }"),
            true);
        // With the same sixteen points, a bitmap of 400 x 400 spread over 2000 x 2000 passes,
        // while 1 x 1 spread over 100000 x 100000 does not.
        row(anyFromText<DeformationAction>(sixteenPoints
                                           + " deforParams { type: Deformation right: 100000 bottom: "
                                             "100000 bmW: 1 bmH: 1 }"),
            false);
        // The placement is packed inside the move as an Any, written in the text form that names
        // its type in brackets. Both the inner action and the outer sourceWidth have to be valid.
        row(anyFromText<LayerSelectionMoveV2>("moveParams { [type.googleapis.com/PlacePhotoActionV3] { layerId: 'a' "
                                              "type: 3 } } sourceWidth: 100"),
            true);
        row(anyFromText<LayerSelectionMoveV2>("moveParams { [type.googleapis.com/PlacePhotoActionV3] { layerId: 'a' "
                                              "type: 3 } } sourceWidth: -1"),
            false);
    }

    void strokePointsAreBounded()
    {
        DrawLine line = fromText<DrawLine>("layerId: 'a'");
        // One million points is the last count accepted, and a single point more is refused. The
        // points are left empty so that the count alone decides.
        for (int count = 0; count < 1000000; ++count)
            line.add_points();
        QVERIFY(isValidAction(packMessage(line), {100, 80}));
        line.add_points();
        QVERIFY(!isValidAction(packMessage(line), {100, 80}));
    }

    void brushesThatStrokesCanUse_data()
    {
        QTest::addColumn<QString>("brush");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << "width: 5000 smallWidth: 3 dynamicWidth: 0.5" << true;
        // The limit itself is allowed: the width 32768 passes with a dynamicWidth of 1 and fails
        // in the next row with 1.01.
        QTest::newRow("widest") << "width: 32768 dynamicWidth: 1" << true;
        QTest::newRow("wider than a canvas") << "width: 32768 dynamicWidth: 1.01" << false;
        // The width at no pressure is checked as well as the full one, so a plain width of 9 does
        // not save a brush whose smallWidth is far out of range.
        QTest::newRow("thin at no pressure") << "width: 9 smallWidth: -1e9" << false;
        QTest::newRow("fraction of the width") << "width: 100 pressUsePercent: true smallWidthPercent: 1e6" << false;
        QTest::newRow("smallest dab") << "minWidth: 1e30" << false;
        QTest::newRow("not a number") << "alpha: nan" << false;
    }

    void brushesThatStrokesCanUse()
    {
        QFETCH(QString, brush);
        QTEST(isUsableBrush(fromText<Brush>(brush.toStdString())), "usable");
    }

    void actionsFromOutside()
    {
        QFETCH(Any, action);
        // The canvas size matters for the rows with a fill area, whose start point must lie on
        // these 100 x 80 pixels.
        QTEST(isValidAction(action, {100, 80}), "valid");
    }
};

MORVATELLE_TEST_MAIN(RecordRulesTest)
#include "tst_recordrules.moc"
