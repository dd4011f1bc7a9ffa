/*
 * Pins the stored byte form of the protobuf messages, so that a schema change that alters it shows
 * up as a failing count or digest. The helpers look a schema up by file name, gather its message
 * types with the nested ones and create an empty message from a bare descriptor. The first test
 * sends a filled message of each type through serializing, parsing and hashing. The others feed in
 * hand-written bytes or type URLs and check single rules of the runtime that stored data relies
 * on.
 */
#include "engine/protobuf/LayerAction.pb.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>

#include <cmath>

using google::protobuf::Descriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

namespace {

// Goes depth first and puts a type before the ones nested in it. The digest below is fed in this
// order, so a change to the traversal would change the digests too. The nested types include the
// entry types that protobuf generates for map fields.
void appendWithNested(std::vector<const Descriptor *> &types, const Descriptor *type)
{
    types.push_back(type);
    for (int index = 0; index < type->nested_type_count(); ++index)
        appendWithNested(types, type->nested_type(index));
}

std::vector<const Descriptor *> typesOf(const FileDescriptor *file)
{
    std::vector<const Descriptor *> types;
    for (int index = 0; index < file->message_type_count(); ++index)
        appendWithNested(types, file->message_type(index));
    return types;
}

// The pool is reached through a generated message, so the name is looked up among the compiled-in
// schemas. An unknown name gives null, which the caller has to check.
const FileDescriptor *schema(const QString &name)
{
    return PaintMsg::descriptor()->file()->pool()->FindFileByName(name.toStdString());
}

// The prototype belongs to the factory and is shared, so it must not be filled. New() makes a
// separate message that the caller owns.
std::unique_ptr<Message> newMessage(const Descriptor *type)
{
    return std::unique_ptr<Message>(google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

} // namespace

class SchemasTest : public QObject
{
    Q_OBJECT

private slots:
    void everyMessageKeepsItsWireForm_data()
    {
        QTest::addColumn<int>("topLevel");
        QTest::addColumn<int>("descriptors");
        // Of all messages with every field set. When it changes, stored drafts may no longer open.
        QTest::addColumn<QString>("digest");
        // The row name is also the file name the test looks up. Here 10 messages stand at the top
        // level and 11 are found in all, so one of them is nested.
        QTest::newRow("BrushModel.proto") << 10 << 11 << "011de0d2f666b926057b29ec5584ebeb";
        QTest::newRow("DrawModel.proto") << 10 << 14 << "74ee0637229acf69fe37b7e78fa9b4a4";
        QTest::newRow("ExportDraftInfoModel.proto") << 2 << 2 << "e04a04aac5fd60b7624156af7829da5b";
        QTest::newRow("LayerAction.proto") << 44 << 58 << "7ac17d74d9692698902f82b529016b39";
    }

    void everyMessageKeepsItsWireForm()
    {
        const FileDescriptor *file = schema(QTest::currentDataTag());
        QVERIFY(file);
        QTEST(file->message_type_count(), "topLevel");
        QTEST(int(typesOf(file).size()), "descriptors");

        QCryptographicHash digest(QCryptographicHash::Md5);
        for (const Descriptor *type : typesOf(file)) {
            // Map entry types are part of the descriptor count above, but they are no messages to
            // store on their own, so they stay out of the digest.
            if (type->map_key())
                continue;
            const auto filled = newMessage(type);
            fillEveryField(*filled);
            const std::string bytes = filled->SerializeAsString();
            // Empty bytes are right for a type without fields and for no other. Otherwise the
            // filling missed the type, and the digest would say nothing about its fields.
            QCOMPARE(bytes.empty(), type->field_count() == 0);

            const auto parsed = newMessage(type);
            QVERIFY2(parsed->ParseFromString(bytes), type->full_name().c_str());
            QVERIFY2(parsed->SerializeAsString() == bytes, type->full_name().c_str());
            // The packed form holds the type's full name beside its bytes, so renaming a message
            // changes the digest even if its fields stay the same.
            digest.addData(QByteArray::fromStdString(packMessage(*parsed).SerializeAsString()));

            // Parsing clears the message first, so empty input must leave none of the fields set
            // before.
            QVERIFY(parsed->ParseFromString({}));
            QCOMPARE(parsed->ByteSizeLong(), size_t(0));
        }
        QTEST(QString(digest.result().toHex()), "digest");
    }

    void packedActionsCarryTheirFullName()
    {
        QCOMPARE(packMessage(DrawLine()).type_url(), "type.googleapis.com/DrawLine");
        QCOMPARE(packMessage(FilterAction::GaussianBlurParams()).type_url(),
                 "type.googleapis.com/FilterAction.GaussianBlurParams");
    }

    void typeTestLooksBehindTheLastSlash_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("matches");
        QTest::newRow("other prefix") << "example.org/a/DrawLine" << true;
        QTest::newRow("no prefix") << "/DrawLine" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no slash") << "DrawLine" << false;
        QTest::newRow("ends in a slash") << "DrawLine/" << false;
        QTest::newRow("longer name") << "type.googleapis.com/Outer.DrawLine" << false;
    }

    void typeTestLooksBehindTheLastSlash()
    {
        QFETCH(QString, url);
        // The value stays valid in each row and just the URL changes, so a failed unpacking is due
        // to the name alone.
        Any any = anyFromText<DrawLine>("ver: 6");
        any.set_type_url(url.toStdString());
        QTEST(any.Is<DrawLine>(), "matches");
        QTEST(unpackMessage<DrawLine>(any).has_value(), "matches");
    }

    void unknownFieldsSurvive()
    {
        // The bytes 08 01 are field 1 with the value 1. The tag f8 07 is 1016, which is field 127
        // as a varint, and 2a is its value 42. Both the parse and the copy have to carry that
        // field along.
        const std::string fromNewerProgram = "\x08\x01\xf8\x07\x2a";
        RedoUndoMsg parsed;
        QVERIFY(parsed.ParseFromString(fromNewerProgram));
        QCOMPARE(RedoUndoMsg(parsed).SerializeAsString(), fromNewerProgram);
    }

    void invalidUtf8FailsTheParse()
    {
        // The runtime logs an error for the bad string below; this mutes it until the test ends.
        const google::protobuf::LogSilencer quiet;
        Any any = packMessage(ClearLayerAction());
        // Field 1 is a string of one byte. 7f is plain ASCII, while ff cannot occur anywhere in
        // UTF-8.
        any.set_value("\x0a\x01\x7f");
        QVERIFY(unpackMessage<ClearLayerAction>(any));
        any.set_value("\x0a\x01\xff");
        QVERIFY(!unpackMessage<ClearLayerAction>(any));
    }

    void frameIdsArePackedButReadEitherWay()
    {
        LayerVisibleInAllFramesAction action;
        // Field 2 comes in twice as a single varint, with tag 10, and goes out as one packed run:
        // tag 12, length 2, then both ids.
        QVERIFY(action.ParseFromString("\x10\x01\x10\x02"));
        QCOMPARE(action.SerializeAsString(), "\x12\x02\x01\x02");
    }

    // The runtime writes a float by its bits, so a negative zero is kept, sign and all, while a positive one is not.
    void negativeZeroIsWrittenAndKeepsItsSign()
    {
        DrawPoint point;
        point.set_x(-0.0f);
        point.set_y(0.0f);
        // The length is given because the zero bytes would end the literal early. 0d is field 1 as
        // a fixed 32-bit value, followed by the sign bit in little-endian order; y adds nothing.
        QCOMPARE(point.SerializeAsString(), std::string("\x0d\x00\x00\x00\x80", 5));
        DrawPoint parsed;
        QVERIFY(parsed.ParseFromString(point.SerializeAsString()));
        // Negative and positive zero compare equal, so the sign needs a test of its own.
        QVERIFY(parsed.x() == 0.0f && std::signbit(parsed.x()));
    }
};

MORVATELLE_TEST_MAIN(SchemasTest)
#include "tst_schemas.moc"
