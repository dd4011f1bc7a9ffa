/*
 * Checks how editing a brush, picking it and restarting the library work on shared state. A pen
 * holds a pen brush and an eraser variant and exposes the fields of the one in use as parameters;
 * selecting it puts that brush into the CurrentBrushes table, where it is used for drawing, and
 * its id into the tool memory, from which the next start fills the table again. Colour belongs to
 * the table and is handed to whichever brush becomes current. Each test that needs pens makes its
 * own FreshBrushLibrary, whose restart() plays a new start of the program.
 */
#include "engine/BrushPkgManager.h"
#include "engine/BrushSettings.h"
#include "engine/BrushSlot.h"
#include "engine/EngineBrush.h"
#include "engine/ToolMemory.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/util/FileUtils.h"
#include "services/Setting.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/TestMain.h"

#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

namespace {

// Colours are ARGB values kept as signed numbers, so opaque ones are negative: black is -16777216.
constexpr int Black = int(0xFF000000);
constexpr int Teal = int(0xFF008080);
// Key of a room in the table; key 0 stands for the brush outside any room.
constexpr int RoomKey = 3;

CurrentBrushes &table()
{
    return CurrentBrushes::instance();
}

// Makes a new box for the pen, so the pen is alone in it and removing it leaves the box empty.
EngineBrush *addUserPen(FreshBrushLibrary &library)
{
    return library.runtime().addPen("mine", library.runtime().addPenBox("box")->id, nullptr);
}

} // namespace

class TestBrushEditing : public QObject
{
    Q_OBJECT

private slots:
    // Comes first: the tool memory opens its file once per process.
    void toolMemoryStartsWithDefaultsAndKeepsItsValuesInAnIniFile()
    {
        using namespace ToolMemory;
        const QString path = appSetting()->runTime.enSettingPath();
        // Puts a folder with content where the settings file belongs. The tool memory has to clear
        // it away, or none of the values below could be stored.
        QVERIFY(QDir().mkpath(path + "/in the way"));

        QCOMPARE(toolType(), 4);
        QCOMPARE(lastBrush(), "32QEt7_uSUqMoDZTjjxTnA");
        QCOMPARE(lastEraser(), "q94wviccTHeFAL-9n7fzoA");
        QCOMPARE(lastPackage(), "_kHzuHtXQMCAIAVdCUj7RQ");
        QCOMPARE(lastColor(BrushColor), Black);
        QCOMPARE(lastColor(WordsColor), Black);
        settings()->sync();
        // Asking for values must not store the defaults: the file exists by now but is empty.
        QVERIFY(readBinaryFile(path) == QByteArray());

        setToolType(6);
        setLastBrush("b");
        setLastEraser("e");
        setLastPackage("p");
        setLastColor(-2, BrushColor);
        setLastColor(-3, WordsColor);
        // There is no such kind of colour, so nothing may be written; the file below has no entry
        // for -4, and reading this kind gives black.
        setLastColor(-4, ColorKind(3));
        // The settings reach the disk from the event loop, some time after the calls, so the file
        // is read again until it matches. Its keys come in alphabetical order, not in the order
        // they were set.
        QTRY_COMPARE_WITH_TIMEOUT(*readBinaryFile(path),
                                  "[General]\nlast_brush=b\nlast_color=-2\nlast_eraser=e\nlast_pkg=p\n"
                                  "last_words_color=-3\ntool_type=6\n",
                                  30000);
        QCOMPARE(toolType(), 6);
        QCOMPARE(lastColor(WordsColor), -3);
        QCOMPARE(lastColor(ColorKind(3)), Black);
    }

    void startFillsTheTableFromTheToolMemory()
    {
        FreshBrushLibrary library;
        QCOMPARE(library->currentPenBrush()->id(), DefaultPenBrushId);
        EngineBrush *const chosen = library.runtime().penBoxes()[1].brushes[1];
        // Copied because restart() loads the brushes anew, after which the old pointer must not be
        // used.
        const std::string id = chosen->brush()->id();
        library->selectBrush(chosen);
        library->setColor(Teal);

        library.restart();
        QCOMPARE(library->currentPenBrush()->id(), id);
        QCOMPARE(library->currentPenBrush()->color(), Teal);
        QCOMPARE(table().currentColor, Teal);
        QCOMPARE(table().currentPackage, library.runtime().penBoxes()[1].id);
        // The leaf pen brush gets the remembered colour at the start. The selection brush lists no
        // colour here and takes one when setColor() is called.
        QCOMPARE(describe(*table().leafPenBrush(0)), QString("alpha: 1\ncolor: %1\n").arg(Teal));
        QCOMPARE(describe(table().selectionBrush), "alpha: 1\neraser: true\n");

        // Stays the default pen at width 3, with shape, texture and pressure off, even though
        // another pen was chosen and remembered.
        const Brush &fixed = table().fixedBrush;
        QCOMPARE(fixed.id(), DefaultPenBrushId);
        QVERIFY(fixed.width() == 3 && fixed.brushflow() == 1 && fixed.dynamicrot() == 0);
        QVERIFY(!fixed.useshape() && !fixed.usetex() && !fixed.supportpressure());
        QVERIFY(!fixed.square() && !fixed.pressusepercent());
    }

    void startFindsABrushWhenTheRememberedPackageIsEmpty()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        library->selectBrush(pen);
        // The removal is saved before the restart, so the remembered pen cannot be found again and
        // the start has to fall back on the default pen.
        QVERIFY(library.runtime().removePen(pen) && library->saveAll());
        library.restart();
        QCOMPARE(library->currentPenBrush(), library.pen(DefaultPenBrushId)->brush());
    }

    void pickingInARoomAndPickingAnEraser()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        library->setColor(Teal);
        table().localKey = RoomKey;
        // Chooses which of the pen's two brushes selectBrush() puts into the table, so it has to
        // come first.
        Brush *const eraser = pen->useEraserVariant(true);
        library->selectBrush(pen);

        // Picking inside a room changes the brush of that room and the one under key 0.
        QCOMPARE(table().penBrush(RoomKey), eraser);
        QCOMPARE(table().penBrush(0), eraser);
        QCOMPARE(eraser->color(), Teal);
        // Pen and eraser are remembered apart: an eraser is stored under the id of its pen, and
        // the last pen stays what it was.
        QCOMPARE(library->lastEraserId(), pen->id());
        QCOMPARE(library->lastBrushId(), DefaultPenBrushId);
    }

    void aNewColourReachesEveryLocalBrushOnce()
    {
        FreshBrushLibrary library;
        QSignalSpy changed(BrushPkgManager::instance(), &BrushPkgManager::brushColorChanged);
        // Black is already the current colour, so this call must neither store it nor send a
        // signal.
        library->setColor(Black);
        // The first test stored a last_color, so this also relies on the fresh library starting
        // without earlier values.
        QVERIFY(!ToolMemory::settings()->contains("last_color"));
        library->setColor(Teal);
        // One signal for the whole change, although three brushes take the colour.
        QCOMPARE(changed.size(), 1);
        for (const Brush *brush : {table().penBrush(0), table().leafPenBrush(0), &table().selectionBrush})
            QCOMPARE(brush->color(), Teal);
    }

    void removingTheCurrentBrushSwitchesToAnother_data()
    {
        QTest::addColumn<bool>("eraser");
        QTest::addColumn<bool>("wholeBox");
        QTest::newRow("pen") << false << false;
        QTest::newRow("eraser") << true << false;
        QTest::newRow("box") << false << true;
    }

    void removingTheCurrentBrushSwitchesToAnother()
    {
        QFETCH(bool, eraser);
        QFETCH(bool, wholeBox);
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        table().localKey = RoomKey;
        pen->useEraserVariant(eraser);
        library->selectBrush(pen);
        library->setColor(Teal);

        // Selecting the pen made its box the current package, so both ways remove the brush in
        // use.
        QVERIFY(wholeBox ? library.runtime().removePenBox(table().currentPackage) : library.runtime().removePen(pen));
        // The replacement is of the same kind as the removed brush: an eraser gives way to the
        // eraser variant of the default eraser.
        Brush *const next = library.pen(eraser ? DefaultEraserBrushId : DefaultPenBrushId)->useEraserVariant(eraser);
        QCOMPARE(table().penBrush(RoomKey), next);
        QCOMPARE(table().penBrush(0), next);
        // The replacement takes over the current colour instead of bringing its own.
        QCOMPARE(next->color(), Teal);
        QCOMPARE(table().currentPackage, DefaultBrushPackageId);
    }

    // Sets one parameter at a time and compares the whole brush in the table with a JSON copy in
    // which only the matching field was changed, so a parameter that edits a second field fails as
    // well.
    void everyParameterEditsItsFieldOfTheCurrentBrush()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        library->selectBrush(pen);
        const QStringList names = pen->toJson()["numbers"].toObject().keys();
        // Keeps the loop from passing on an empty or shortened list; a new parameter means raising
        // this number.
        QCOMPARE(names.size(), 37);

        for (const QString &name : names + QStringList("penAlpha")) {
            // Taken anew for each name, because the edits of the earlier rounds stay in the brush.
            QJsonObject expected = brushToJson(*pen->brush());
            const QString field = QString(name).replace("penWidth", "width").replace("penAlpha", "alpha");
            // Parameter and field names may differ in case. The anchors keep "width" from also
            // matching "minWidth".
            const QString key = expected.keys().filter(QRegExp('^' + field + '$', Qt::CaseInsensitive)).at(0);
            const bool isFlag = expected[key].isBool();
            // A set flag is tried with 0 and a clear one with 0.5, which must count as true and
            // not be cut to 0. Numbers grow by 1.75, so the fraction shows how a field is stored:
            // from 2, contrast becomes 3 and a float field 3.75.
            const double value = isFlag ? (expected[key].toBool() ? 0 : 0.5) : expected[key].toDouble() + 1.75;
            if (isFlag)
                expected[key] = value != 0;
            else if (key == "contrast" || key == "depth")
                expected[key] = int(value);
            else if (key != "minWidth" && key != "maxWidth")
                expected[key] = float(value);

            pen->setF(name, value);
            QVERIFY2(brushToJson(*table().brushFor(0, false, 0)) == expected, qPrintable(name));
            // Reads the parameters back from the brush, so the check below covers the other
            // direction too. getI() cuts the fraction: 3.75 gives 3.
            pen->loadParams();
            if (name != "penAlpha")
                QCOMPARE(pen->getI(name), isFlag ? int(value != 0) : int(expected[key].toDouble()));
        }
    }

    void loadingWritesNothingBack()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        const QString eraser = describe(pen->slot()->brusheraser());
        pen->setF("width", 99);
        // Stands for a control that answers one changed value by setting another. It is connected
        // after the width was set to 99, so that edit does not trigger it.
        connect(pen, &Params::changedF, this, [pen](const QString &name) {
            if (name == "width")
                pen->setF("hardness", 0.123);
        });
        // Loading the eraser's values changes the width and so calls the handler above in the
        // middle of the load. Its setF() must not reach the brush, or showing a brush would alter
        // it.
        pen->useEraserVariant(true);
        pen->loadParams();
        QCOMPARE(describe(*pen->brush()), eraser);
        QCOMPARE(pen->slot()->brush().width(), 99.f);
    }

    void resetReturnsToTheSavedDefaultsInTheCurrentColour()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        pen->setF("width", 50);
        // Keeps width 50 as the default. The name is not part of it, so the later rename outlives
        // the reset.
        pen->saveAsDefault();
        QSignalSpy renamed(pen, &Params::changedS);
        pen->rename("新名");
        QCOMPARE(renamed.size(), 1);
        pen->setF("width", 60);
        library->setColor(Teal);

        pen->resetToDefault();
        QCOMPARE(pen->getF("width"), 50.0);
        QCOMPARE(pen->getS("name"), "新名");
        // The colour comes from the table, not from the saved default, which was stored before
        // Teal was set.
        QCOMPARE(pen->brush()->color(), Teal);
        // Saving the pen's defaults leaves those of its eraser variant alone.
        QVERIFY(pen->slot()->brusheraserori().width() != 50);
    }

    void aBuiltInImageIsNamedByItsFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference");
        QTest::newRow("shape") << "shape/7.png"
                               << "ps7";
        QTest::newRow("texture") << "texture/7.jpg"
                                 << "pt7";
        // The folder alone decides between "ps" and "pt", whatever the file is called.
        QTest::newRow("texture called shape") << "texture/shape1.jpg"
                                              << "ptshape1";
        // "tips" ends in "ps" itself, so only the prefix may be cut off when the reference is
        // turned back into a path.
        QTest::newRow("ps in the name") << "shape/tips.png"
                                        << "pstips";
        QTest::newRow("pt in the name") << "texture/script.jpg"
                                        << "ptscript";
        // Refused: the stored name would find no file, or another one.
        for (const char *refused : {"shape/sub/7.png", "texture/sub/7.jpg", "shape/7.jpg", "texture/7.png", "7.png",
                                    "brushes/7.png", "shape/7.PNG", "shape/7", "shape/.png"})
            QTest::newRow(refused) << refused << QString();
    }

    void aBuiltInImageIsNamedByItsFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, reference);
        FreshBrushLibrary library;
        // The folder has "shape" in its own path, so the kind must be read from the part below it.
        library->setBuiltInFolder("/opt/shape/icons");
        EngineBrush *const pen = addUserPen(library);
        if (reference.isEmpty()) {
            // Valid images come first, so that the checks below can show that a refusal leaves
            // both the brush and the parameters as they were.
            QCOMPARE(pen->setTextureImage("/opt/shape/icons/texture/1.jpg", true), "pt1");
            QCOMPARE(pen->setShapeImage("/opt/shape/icons/shape/2.png", true), "ps2");
            QCOMPARE(pen->setTextureImage("/opt/shape/icons/" + file, true), QString());
            QCOMPARE(pen->setShapeImage("/opt/shape/icons/" + file, true), QString());
            QCOMPARE(pen->brush()->texpath() + pen->brush()->masktexpath(), "pt1ps2");
            QCOMPARE(pen->getS("texPath") + pen->getS("maskTexPath"), "pt1ps2");
            return;
        }

        // A texture may also come from the shape folder, and its reference then begins with "ps".
        QCOMPARE(pen->setTextureImage("/opt/shape/icons/" + file, true), reference);
        QCOMPARE(pen->getS("texPath"), reference);
        bool builtIn = false;
        QCOMPARE(library->textureFilePath(reference, &builtIn), "/opt/shape/icons/" + file);
        QVERIFY(builtIn);
        // A reference with a folder in it is refused, and the flag, still true from the call
        // above, has to be reset.
        QCOMPARE(library->shapeFilePath("textures/a.png", &builtIn), QString());
        QVERIFY(!builtIn);
    }

    void aUserPictureIsFittedIntoASquareOfItsOwn()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        // Writes each picture to the same path, so the results differ only if the pen stores a
        // copy under a new name each time.
        const auto pick = [&](int width, int height) {
            QImage picture(width, height, QImage::Format_RGB32);
            picture.fill(Qt::red);
            picture.save(library.path("picture.png"));
            return pen->setShapeImage(library.path("picture.png"), false);
        };
        const QString wide = pick(400, 100);
        const QString small = pick(50, 50);

        const QImage stored(library->shapeFolder() + '/' + wide);
        QCOMPARE(stored.size(), QSize(200, 200));
        // 400 x 100 shrinks to 200 x 50 and is centred: (200 - 50) / 2 = 75, so rows 75 to 124 are
        // red and the rows next to them stay transparent.
        for (const int y : {74, 75, 124, 125})
            QCOMPARE(stored.pixel(0, y), y == 75 || y == 124 ? qRgb(255, 0, 0) : 0);
        // A picture smaller than the square is enlarged to fill it.
        QCOMPARE(QImage(library->shapeFilePath(small)).size(), QSize(200, 200));

        QCOMPARE(pen->setShapeImage(library.path("missing.png"), false), QString());
        // Without the folder the copy cannot be stored. The call then returns an empty name and
        // the brush keeps its last image.
        QVERIFY(removePath(library->shapeFolder()));
        QCOMPARE(pick(50, 50), QString());
        QCOMPARE(pen->brush()->masktexpath(), small.toStdString());
    }

    void aMissingPreviewIsAskedFor()
    {
        FreshBrushLibrary library;
        EngineBrush *const pen = addUserPen(library);
        const QString preview = library->previewFolder() + '/' + pen->getS("icon");
        QSignalSpy asked(BrushPkgManager::instance(), &BrushPkgManager::notifyGenPreview);

        // As long as the preview is missing, the icon of the same name stands in for it.
        QCOMPARE(pen->previewImagePath(), library->iconFolder() + '/' + pen->getS("icon"));
        QVERIFY(ensureFile(preview, false));
        QCOMPARE(pen->previewImagePath(), preview);
        // Once the file exists, no further request is sent. The one signal names the pen and the
        // path where the preview is expected.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0], QVariantList({pen->id(), preview}));
    }
};

MORVATELLE_TEST_MAIN(TestBrushEditing)
#include "tst_brushediting.moc"
