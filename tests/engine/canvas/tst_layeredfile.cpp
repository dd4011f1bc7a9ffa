/*
 * Writes layered files from a shown canvas, reads them into a second one and compares the two
 * through stateOf, which copies names, ids and pixels into plain values. Files in the older form
 * are put together byte by byte in olderFile, so the reader meets them without the writer's help.
 * Damaged files start from one good file, kept in m_threeLayers, with some bytes replaced or the
 * end cut off. The offsets in the tests rest on a header of 200 bytes, then per layer name length,
 * name, id length, id and four bytes per pixel.
 */
#include "engine/canvas/LegacyLayeredFile.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"

#include <QTemporaryDir>

namespace {

struct LayerState
{
    std::string name;
    std::string id;
    PixelBuffer pixels;

    bool operator==(const LayerState &other) const
    {
        return name == other.name && id == other.id && pixels == other.pixels;
    }
};

QList<LayerState> stateOf(CanvasDriver &canvas)
{
    QList<LayerState> states;
    for (Layer *layer : canvas->layerList(0))
        states << LayerState{layer->name(), layer->id(), canvas.layerPixels(layer)};
    return states;
}

/// A canvas of that many layers, each with a line of its own and a name, one of them Chinese.
void paintLayers(ShownCanvas &canvas, int count)
{
    // The empty third name makes writer and reader cope with a name of zero bytes. Names repeat
    // from the fourth layer on.
    const QStringList names{"线稿", "colour", ""};
    for (int i = 0; i < count; ++i) {
        // The canvas comes with one layer, so the first round uses that one; later rounds count on
        // addLayer making the new layer the active one.
        if (i > 0)
            canvas->addLayer(canvas->userCommand(0));
        Layer *layer = canvas->activeLayer(0);
        canvas->renameLayer(canvas->userCommand(0), layer->id(), names[i % names.size()].toStdString());
        // Colour and height both follow the index: the third layer gets red 120, green 135 and a
        // line around y 125, so layers that come back swapped do not compare equal.
        CanvasDriver::setColor(qRgb(60 * i, 255 - 60 * i, 100));
        canvas.penStroke(QPolygonF() << QPointF(20, 30 + 50 * i) << QPointF(280, 20 + 50 * i));
    }
}

// The guard lives until writeLayeredFile has returned, so the whole write runs inside it. The
// pointers are gathered in a QList because the writer takes a pointer to one.
bool writeFrom(ShownCanvas &canvas, const QString &path)
{
    const ContextUseGuard context(canvas.canvas());
    QList<Layer *> layers;
    for (Layer *layer : canvas->layerList(0))
        layers << layer;
    return writeLayeredFile(path, &layers);
}

/// A file as older versions wrote it, of 4 x 2 pixels, with one layer per name; every layer is a colour of its own.
QByteArray olderFile(const QList<QByteArray> &names)
{
    // The fields sit at 0 (mark), 5 (width), 9 (height), 13 (version) and 17 (number of layers).
    // The zeros up to byte 200 make the first layer begin where the reader looks for it.
    QByteArray file = QByteArray("qyxpc") + u32ToBytesLE(4) + u32ToBytesLE(2) + u32ToBytesLE(1)
                      + u32ToBytesLE(names.size());
    file.append(200 - file.size(), '\0');
    for (int i = 0; i < names.size(); ++i) {
        // The id is the layer's number from 1, padded to 32 bytes: 31 times 'a' and then 1 for the
        // first. Files from writeLayeredFile carry 36 bytes, so the reader has to obey the stored
        // length.
        const QByteArray id = QByteArray::number(i + 1).rightJustified(32, 'a');
        file += u32ToBytesLE(names[i].size()) + names[i] + u32ToBytesLE(id.size()) + id;
        for (int pixel = 0; pixel < 4 * 2; ++pixel)
            file += QByteArray(1, char(40 * i)) + char(200) + char(pixel * 30) + char(255);
    }
    return file;
}

} // namespace

class LayeredFileTest : public QObject
{
    Q_OBJECT

    QString path(const QString &name) const { return m_folder.filePath(name); }

    /// A file of three layers, written once for all the damaged files made from it.
    QByteArray threeLayerFile()
    {
        // An empty array marks the file as not made yet, so a failed write is tried again on the
        // next call. Callers check for an empty result.
        if (m_threeLayers.isEmpty()) {
            ShownCanvas source({300, 200});
            paintLayers(source, 3);
            if (writeFrom(source, path("three.qyxpc")))
                m_threeLayers = readBinaryFile(path("three.qyxpc")).value_or("");
        }
        return m_threeLayers;
    }

    QTemporaryDir m_folder;
    QByteArray m_threeLayers;

private slots:
    void init() { CanvasDriver::resetTools(); }

    void readsBackWhatItWrote_data()
    {
        QTest::addColumn<int>("layers");
        QTest::newRow("one layer") << 1;
        QTest::newRow("three layers") << 3;
    }

    void readsBackWhatItWrote()
    {
        QFETCH(int, layers);
        ShownCanvas source({300, 200});
        paintLayers(source, layers);
        QVERIFY(writeFrom(source, path("work.qyxpc")));
        const QByteArray file = readBinaryFile(path("work.qyxpc")).value_or("");
        QCOMPARE(file.left(5), QByteArray("qyxpc"));
        QCOMPARE(readU32LE(file.constData(), 17), layers);
        int nameBytes = 0;
        for (const Layer *layer : source->layerList(0))
            nameBytes += int(layer->name().size());
        // Per layer 240000 bytes of pixels, 8 for the two length fields and 36 for the id. One
        // layer named 线稿 makes 200 + 240044 + 6 = 240250 bytes.
        QCOMPARE(file.size(), 200 + layers * (300 * 200 * 4 + 8 + 36) + nameBytes);

        // Another size than the source, so the rectangle below is right only if reading resizes
        // the canvas.
        ShownCanvas target({200, 100});
        QVERIFY(readLayeredFile(path("work.qyxpc"), target.canvas(), target->layerStack()));
        QCOMPARE(target->canvasRect(), PixelRect::ofSize(300, 200));
        QCOMPARE(int(target->layerList(0).size()), layers);
        QVERIFY(stateOf(target) == stateOf(source));
        QCOMPARE(target->layerList(0).front()->name(), std::string("线稿"));
        QCOMPARE(target->snapshotImage(1, true), source->snapshotImage(1, true));
    }

    void readsNamesInEitherCodePage_data()
    {
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<QStringList>("names");
        // The GBK bytes are written out, not made by a codec, so that the test does not check a codec against itself.
        const QByteArray gbkLayer1("\xCD\xBC\xB2\xE3 1"); // 图层 1
        const QByteArray gbkBackground("\xB1\xB3\xBE\xB0"); // 背景
        QTest::newRow("ascii") << QList<QByteArray>{"Layer 1"} << QStringList{"Layer 1"};
        QTest::newRow("utf-8 chinese") << QList<QByteArray>{QString("线稿").toUtf8()} << QStringList{"线稿"};
        QTest::newRow("gbk chinese") << QList<QByteArray>{gbkLayer1} << QStringList{"图层 1"};
        QTest::newRow("each layer on its own")
            << QList<QByteArray>{gbkBackground, QString("图层 2").toUtf8(), gbkLayer1, ""}
            << QStringList{"背景", "图层 2", "图层 1", ""};
        // Bytes that are neither keep the layer and its readable part; only they become replacement characters.
        QTest::newRow("neither")
            << QList<QByteArray>{QByteArray("\xFF" "ab\x80")} << QStringList{QString::fromUtf8("\uFFFDab\uFFFD")};
        // The four bytes E5 9B BE E5 are one whole character and the first byte of the next. Read
        // as GBK they pair up as E59B and BEE5, hence two other characters.
        QTest::newRow("utf-8 cut short")
            << QList<QByteArray>{QString("图层").toUtf8().left(4)}
            << QStringList{"鍥惧"}; // as GBK: a name cut inside a character is not valid UTF-8
    }

    void readsNamesInEitherCodePage()
    {
        QFETCH(QList<QByteArray>, stored);
        QFETCH(QStringList, names);
        QVERIFY(writeBinaryFile(path("older.qyxpc"), olderFile(stored)));
        // The names as the fuzz target sees them without a canvas.
        QCOMPARE(readLayeredFileNames(path("older.qyxpc")).value_or(QStringList{"none"}), names);

        ShownCanvas target({200, 100});
        QVERIFY(readLayeredFile(path("older.qyxpc"), target.canvas(), target->layerStack()));
        QCOMPARE(target->canvasRect(), PixelRect::ofSize(4, 2));
        const QList<LayerState> layers = stateOf(target);
        QCOMPARE(layers.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(QString::fromStdString(layers[i].name), names[i]);
            QCOMPARE(layers[i].id, QByteArray::number(i + 1).rightJustified(32, 'a').toStdString());
            QCOMPARE(layers[i].pixels.at(0), char(40 * i));
        }

        // Written again, the names are UTF-8 and read back the same.
        QVERIFY(writeFrom(target, path("again.qyxpc")));
        const QByteArray again = readBinaryFile(path("again.qyxpc")).value_or("");
        // Looks for length and name together: 图层 1, read from six GBK bytes, must stand there as
        // the length 8 and its eight UTF-8 bytes.
        QVERIFY(again.contains(u32ToBytesLE(names[0].toUtf8().size()) + names[0].toUtf8()));
        ShownCanvas reread({200, 100});
        QVERIFY(readLayeredFile(path("again.qyxpc"), reread.canvas(), reread->layerStack()));
        QVERIFY(stateOf(reread) == layers);
    }

    void refusesNoLayers()
    {
        QList<Layer *> none;
        QVERIFY(!writeLayeredFile(path("none.qyxpc"), &none));
        QVERIFY(!writeLayeredFile(path("none.qyxpc"), nullptr));
        QVERIFY(!QFile::exists(path("none.qyxpc")));
    }

    void refusesDamagedFilesBeforeTouchingALayer_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("replacement");
        // -1 leaves the length alone, other negative values count from the end, and the rest is
        // the new length. A cut of exactly one byte can therefore not be asked for with -1.
        QTest::addColumn<int>("cutTo");
        const int entry = 200;
        // The first layer is named 线稿, six bytes, so its pixels begin at 200 + 4 + 6 + 4 + 36 =
        // 250.
        const int firstPixels = entry + 4 + int(QByteArray("线稿").size()) + 4 + 36;
        QTest::newRow("version 2") << 13 << u32ToBytesLE(2) << -1;
        QTest::newRow("not the format") << 0 << QByteArray("qyxpd") << -1;
        QTest::newRow("empty") << 0 << QByteArray() << 0;
        QTest::newRow("within the header") << 0 << QByteArray() << 100;
        QTest::newRow("within a name") << 0 << QByteArray() << entry + 6;
        QTest::newRow("within the last pixels") << 0 << QByteArray() << -10;
        QTest::newRow("no layers") << 17 << u32ToBytesLE(0) << -1;
        QTest::newRow("more layers than fit") << 17 << u32ToBytesLE(4) << -1;
        QTest::newRow("a billion layers") << 17 << u32ToBytesLE(1000000000) << -1;
        QTest::newRow("a name past the end") << entry << u32ToBytesLE(-16) << -1;
        QTest::newRow("an id past the end") << entry + 10 << u32ToBytesLE(0x7FFFFFFF) << -1;
        // 65536 * 65536 * 4 is 2^34, which is 0 in 32 bits: a size check done in 32-bit numbers
        // would take this picture for one that fits.
        QTest::newRow("a huge picture") << 5 << u32ToBytesLE(65536) + u32ToBytesLE(65536) << -1;
        QTest::newRow("the largest sizes") << 5 << u32ToBytesLE(-1) + u32ToBytesLE(-1) << -1;
        QTest::newRow("no width") << 5 << u32ToBytesLE(0) << -1;
        // One more column needs 200 * 4 = 800 more bytes per layer than the file has.
        QTest::newRow("a picture wider than the file") << 5 << u32ToBytesLE(301) << -1;
        QTest::newRow("pixels cut short") << firstPixels << QByteArray() << firstPixels + 1000;
    }

    void refusesDamagedFilesBeforeTouchingALayer()
    {
        QFETCH(int, at);
        QFETCH(QByteArray, replacement);
        QFETCH(int, cutTo);
        QByteArray file = threeLayerFile();
        QVERIFY(!file.isEmpty());
        // Takes out as many bytes as it puts in, so the later offsets stay put. With an empty
        // replacement nothing changes here and only the cut does damage.
        file.replace(at, replacement.size(), replacement);
        if (cutTo != -1)
            file.truncate(cutTo >= 0 ? cutTo : file.size() + cutTo);
        QVERIFY(writeBinaryFile(path("damaged.qyxpc"), file));
        QVERIFY(!readLayeredFileNames(path("damaged.qyxpc")));

        ShownCanvas target({200, 100});
        target.penStroke(QPolygonF() << QPointF(10, 10) << QPointF(190, 90));
        const QList<LayerState> before = stateOf(target);
        QVERIFY(!readLayeredFile(path("damaged.qyxpc"), target.canvas(), target->layerStack()));
        QCOMPARE(target->canvasRect(), PixelRect::ofSize(200, 100));
        QVERIFY(stateOf(target) == before);
        QVERIFY(!readLayeredFile(path("missing.qyxpc"), target.canvas(), target->layerStack()));
    }
};

MORVATELLE_TEST_MAIN(LayeredFileTest)
#include "tst_layeredfile.moc"
