/*
 * Checks how recorded drawing actions, whole records and brush sets are scaled by a factor. Inputs
 * and expectations are written as protobuf text, packed into Any messages by kind name, run
 * through the scaling functions and compared as text again. scaleAction returns an optional, whose
 * empty state appears here as the word "none", while scaleDrawData and scaleBrushData change their
 * argument in place. A table drives the checks for single actions; separate tests cover unparsable
 * payloads, a round trip through two factors, and brush widths.
 */
#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/protobuf/RecordScaling.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <memory>

namespace {

/// A packed message of the named kind from its text form.
Any anyOf(const QString &kind, const QString &text)
{
    // The lookup goes by full message name and finds just the kinds whose generated code is linked
    // into the test. An unknown name aborts the run through qFatal, so a typing error in a table
    // row can't pass as a scaling result.
    const auto *descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(kind.toStdString());
    if (!descriptor)
        qFatal("No kind %s", qPrintable(kind));
    // New() on the shared prototype returns a message owned by the caller, hence the unique_ptr;
    // the prototype itself belongs to the factory.
    std::unique_ptr<google::protobuf::Message> message(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    if (!google::protobuf::TextFormat::ParseFromString(text.toStdString(), message.get()))
        qFatal("Not a %s: %s", qPrintable(kind), qPrintable(text));
    return packMessage(*message);
}

// Maps an empty optional to "none", the same word the table uses in its scaled column, so both
// outcomes go through one string comparison.
QString scaledText(const std::optional<Any> &scaled)
{
    return scaled ? textOf(*scaled) : "none";
}

// The bracketed type URL is the text format's expanded form of an Any, so this can stand wherever
// a field holds one. With factor 0.5, x 2 becomes 1 and y -6 becomes -3, while pressure and penId
// stay.
constexpr char kStroke[] = "[type.googleapis.com/DrawLine] { points { x: 2 y: -6 pressure: 40 } penId: '3' }";
constexpr char kHalfStroke[] = "[type.googleapis.com/DrawLine] { points { x: 1 y: -3 pressure: 40 } penId: '3' }";
constexpr char kClear[] = "[type.googleapis.com/ClearLayerAction] { layerId: 'L' }";

} // namespace

// Qt Test runs the private slots as tests, and scaledKinds_data supplies the rows for scaledKinds.
class RecordScalingTest : public QObject
{
    Q_OBJECT

private slots:
    void scaledKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<float>("factor");
        QTest::addColumn<QString>("scaled");

        // One scalable and one unscalable action in the same list: the stroke must be halved and
        // the clear action must survive beside it unchanged.
        const QString nested = QString("allActions { %1 } allActions { %2 } ").arg(kStroke, kClear);
        const QString halfNested = QString("allActions { %1 } allActions { %2 } ").arg(kHalfStroke, kClear);
        const QString warp =
            "layerId: 'L' type: 2 md5: 'M' points { x: 4 y: -2 } points { x: 1 y: 3 } deforParams { "
            "left: 2 top: 4 right: 6 bottom: 8 canvasW: 10 canvasH: 12 bmW: 14 bmH: 16 reverseV: true }";
        // Points and every number in deforParams are halved; type, md5 and reverseV are kept.
        const QString halfWarp = "layerId: 'L' type: 2 md5: 'M' points { x: 2 y: -1 } points { x: 0.5 y: 1.5 } "
                                 "deforParams { left: 1 top: 2 right: 3 bottom: 4 canvasW: 5 canvasH: 6 bmW: 7 bmH: 8 "
                                 "reverseV: true }";

        QTest::newRow("stroke")
            << "DrawLine"
            << "points { x: 2 y: -6 pressure: 40 } points { x: 0.75 y: 3 } layerId: 'L' randomSeed: 9" << 0.5f
            << "points { x: 1 y: -3 pressure: 40 } points { x: 0.375 y: 1.5 } layerId: 'L' "
               "randomSeed: 9";
        QTest::newRow("picture") << "PlacePhotoAction"
                                 << "left: 10 top: -20 width: 30 height: 40 type: 1 version: 3 layerOpacity: 0.5" << 2.f
                                 << "left: 20 top: -40 width: 60 height: 80 type: 1 version: 3 layerOpacity: 0.5";
        // Scaling reaches the nested allActions but leaves the packed moveParams alone: transx
        // stays 8, not 4.
        QTest::newRow("selection move")
            << "LayerSelectionMove"
            << nested + "moveParams { [type.googleapis.com/PlacePhotoActionV2] { scalex: 2 transx: 8 } } moveType: 1"
            << 0.5f
            << halfNested
                   + "moveParams { [type.googleapis.com/PlacePhotoActionV2] { scalex: 2 transx: 8 } } moveType: 1";
        QTest::newRow("selection move V2")
            << "LayerSelectionMoveV2"
            << nested + "moveParams { [type.googleapis.com/PlacePhotoActionV3] { x1: 4 } } scalex: 2 transx: 8" << 0.5f
            << halfNested + "moveParams { [type.googleapis.com/PlacePhotoActionV3] { x1: 4 } } scalex: 2 transx: 8";
        // Here moveParams is a plain deformation message rather than a packed Any, and its
        // geometry is scaled along with the nested actions.
        QTest::newRow("selection deformation")
            << "LayerSelectionDeformation" << nested + "moveParams { " + warp + " } copy: true" << 0.5f
            << halfNested + "moveParams { " + halfWarp + " } copy: true";
        // Cells are whole pixels; truncation goes towards zero.
        QTest::newRow("fill") << "PaintPotAction"
                              << "layerId: 'L' x: 3 y: 5 newColor: 7 minX: -3 minY: 3 maxX: 7 maxY: 9 ver: 1" << 0.5f
                              << "layerId: 'L' x: 1.5 y: 2.5 newColor: 7 minX: -1 minY: 1 maxX: 3 maxY: 4 ver: 1";
        QTest::newRow("deformation") << "DeformationAction" << warp << 0.5f << halfWarp;
        // The expected action has an empty deforParams although the input has none, so field
        // presence matters as well as values.
        QTest::newRow("deformation without geometry") << "DeformationAction"
                                                      << "points { x: 4 }" << 0.5f << "points { x: 2 } deforParams { }";

        // These are scaled while they are carried out, or have nothing to scale.
        QTest::newRow("picture V2") << "PlacePhotoActionV2"
                                    << "scalex: 2 transx: 8" << 0.5f << "none";
        QTest::newRow("picture V3") << "PlacePhotoActionV3"
                                    << "x1: 4 y4: 6" << 0.5f << "none";
        QTest::newRow("canvas size") << "ChangeCanvasSize"
                                     << "newWidth: 40 newHeight: 20" << 0.5f << "none";
        QTest::newRow("view") << "ScaleAction"
                              << "scalex: 2 transx: 8" << 0.5f << "none";
        QTest::newRow("clear") << "ClearLayerAction"
                               << "layerId: 'L'" << 0.5f << "none";
        QTest::newRow("undo") << "RedoUndoMsg"
                              << "undo: true" << 0.5f << "none";

        // The action inside the envelope is scaled and repacked, with userId, key and frameId
        // carried over.
        QTest::newRow("envelope") << "PaintMsg" << QString("userId: 7 key: 3 msg { %1 } frameId: 2").arg(kStroke)
                                  << 0.5f << QString("userId: 7 key: 3 msg { %1 } frameId: 2").arg(kHalfStroke);
        // An envelope whose content has nothing to scale gives "none" too, not an unchanged copy.
        QTest::newRow("envelope of a kind without coordinates")
            << "PaintMsg" << QString("key: 3 msg { %1 }").arg(kClear) << 0.5f << "none";
        QTest::newRow("empty envelope") << "PaintMsg"
                                        << "key: 3" << 0.5f << "none";
    }

    void scaledKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(float, factor);
        QFETCH(QString, scaled);
        // The expected text takes the same parse, pack and print path as the result, so spacing
        // and number spelling in the table don't affect the comparison.
        const QString expected = scaled == "none" ? scaled : textOf(anyOf(kind, scaled));
        QCOMPARE(scaledText(scaleAction(anyOf(kind, action), factor)), expected);
    }

    void damagedActionsStay()
    {
        for (const Any &action : {Any(), packMessage(DrawLine())}) {
            Any damaged = action;
            // Both bytes have the varint continuation bit set, so the first field tag never ends
            // and parsing fails. One case has no type URL, the other names DrawLine.
            damaged.set_value("\xff\xff");
            QVERIFY(!scaleAction(damaged, 0.5f));
        }
    }

    void recordAfterHalfThenDouble()
    {
        DrawData record;
        const Any fill = anyFromText<PaintPotAction>("x: 3 minX: 3 maxX: 8");
        const Any clear = anyFromText<ClearLayerAction>("layerId: 'L'");
        *record.add_allactions() = anyOf("PaintMsg", QString("key: 2 msg { %1 }").arg(kStroke));
        *record.add_allactions() = clear;
        *record.add_redoundoactions() = fill;
        record.set_canvaswidth(100);
        // A deep copy, needed because scaleDrawData overwrites the record.
        const DrawData original = record;

        scaleDrawData(record, 0.5f);
        QCOMPARE(textOf(record.allactions(0)),
                 textOf(anyOf("PaintMsg", QString("key: 2 msg { %1 }").arg(kHalfStroke))));
        // Comparing serialized bytes shows that an action without coordinates passes through
        // untouched.
        QCOMPARE(record.allactions(1).SerializeAsString(), clear.SerializeAsString());
        QCOMPARE(textOf(record.redoundoactions(0)), textOf(anyFromText<PaintPotAction>("x: 1.5 minX: 1 maxX: 4")));
        QCOMPARE(record.canvaswidth(), 100);

        // The inverse factor, 2, restores the stroke exactly. In the fill, x goes 3, 1.5, 3, but
        // minX goes 3, 1, 2.
        scaleDrawData(record, 1.0f / 0.5f);
        QCOMPARE(textOf(record.allactions(0)), textOf(original.allactions(0)));
        QCOMPARE(record.allactions(1).SerializeAsString(), clear.SerializeAsString());
        // The truncated cell does not come back.
        QCOMPARE(textOf(record.redoundoactions(0)), textOf(anyFromText<PaintPotAction>("x: 3 minX: 2 maxX: 8")));
    }

    void brushWidths()
    {
        // At factor 0.5 width always goes from 10 to 5 and minWidth stays. smallWidth depends on
        // ver: it is halved to 2 for ver 7 and for an unset ver, but stays 4 for ver 8.
        auto brushes = fromText<BrushData>(
            "brushInfos { key: '1' value { brush { width: 10 smallWidth: 4 minWidth: 2 ver: 7 } brushCount: 1 } } "
            "brushInfos { key: '2' value { brush { width: 10 smallWidth: 4 minWidth: 2 ver: 8 } brushCount: 1 } } "
            "brushInfos { key: '3' value { brush { width: 10 smallWidth: 4 } } }");
        scaleBrushData(brushes, 0.5f);
        QCOMPARE(textOf(brushes),
                 "brushInfos { key: '1' value { brush { width: 5 smallWidth: 2 minWidth: 2 ver: 7 } brushCount: 1 } } "
                 "brushInfos { key: '2' value { brush { width: 5 smallWidth: 4 minWidth: 2 ver: 8 } brushCount: 1 } } "
                 "brushInfos { key: '3' value { brush { width: 5 smallWidth: 2 } } }");
    }
};

// The moc include that follows is required because the Q_OBJECT class is defined in a source file,
// not a header.
MORVATELLE_TEST_MAIN(RecordScalingTest)
#include "tst_recordscaling.moc"
