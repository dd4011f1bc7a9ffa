/*
 * Exercises the brush library through its whole life: first start, merging of settings files,
 * edits, saving, restart and upgrade of stored brushes. Helpers write a settings or brushes file,
 * have the library read it, and look at the result in memory or on disk. A brush exists as a
 * working copy and an original, both with an eraser variant, and many checks are about which of
 * these four a step may change. The pens and pen boxes of the runtime mirror the library's entries
 * and have to follow when those come and go.
 */
#include "engine/BrushPkgManager.h"
#include "engine/BrushSettings.h"
#include "engine/BrushSlot.h"
#include "engine/EngineBrush.h"
#include "engine/render/BrushEntry.h"
#include "engine/render/BrushPackageEntry.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/storage/EncryptedFile.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/FileUtils.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Lists the names of the working brushes in package order, so a comparison covers order as well as
// content.
QStringList namesIn(const BrushPackageEntry *package)
{
    QStringList names;
    for (const auto &slot : package->brushes)
        names << QString::fromStdString(slot->brush().name());
    return names;
}

// The id doubles as the name, which lets namesIn show which entries survived a merge.
QJsonObject builtInBrush(const QString &id, int width)
{
    return {{"id", id}, {"pkgId", "extra"}, {"name", id}, {"width", width}, {"buildin", true}, {"texPath", "pt1"}};
}

// Enciphers the JSON before loading it, as the loader expects. The result is false when the
// library did not take the settings over.
bool mergeSettings(FreshBrushLibrary &library, int version, const QJsonArray &brushes)
{
    const QJsonObject settings{
        {"id", "extra"}, {"name", "额外"}, {"version", version}, {"brushesDefaultJson", brushes}};
    writeBinaryFile(library.path("setting"), encipherBytes(QJsonDocument(settings).toJson()));
    return library->loadPackageSetting(library.path("setting"));
}

// Has the version and widths that the upgrade leaves alone, so a brush built here comes through a
// restart unchanged.
Brush userBrush(const std::string &id)
{
    Brush brush;
    brush.set_id(id);
    brush.set_ver(8);
    brush.set_minwidth(1);
    brush.set_maxwidth(5000);
    return brush;
}

// Replaces the whole brushes file, then has the library read it. A failing QVERIFY leaves just
// this function, not the test that called it.
void restartWith(FreshBrushLibrary &library, const BrushPkgPc &package)
{
    BrushPkgsPc stored;
    *stored.add_pkgs() = package;
    QVERIFY(writeMessageFile(library->brushesFile(), stored));
    library.restart();
}

// Reads from disk, so it shows what was really saved and not what is in memory. An unreadable file
// gives an empty package, which fails the caller's comparisons; a readable one needs at least one
// package.
BrushPkgPc firstStoredPackage(const FreshBrushLibrary &library)
{
    BrushPkgsPc stored;
    return readMessageFile(library->brushesFile(), stored) ? stored.pkgs(0) : BrushPkgPc();
}

} // namespace

class TestBrushLibrary : public QObject
{
    Q_OBJECT

private slots:
    void firstStartBringsTheBuiltInPackages()
    {
        FreshBrushLibrary library;
        QCOMPARE(library->packages().size(), 2u);
        QCOMPARE(library->packages()[0]->id, "_kHzuHtXQMCAIAVdCUj7RQ");
        QCOMPARE(library.pen("32QEt7_uSUqMoDZTjjxTnA")->getS("name"), "钢笔");
        QCOMPARE(library.pen("q94wviccTHeFAL-9n7fzoA")->getS("name"), "橡皮擦");
        QCOMPARE(library.pen("1oNhw_4wTjiSLwJOxwp4qA")->getS("name"), "像素笔");
        // The built-in packages are already in the brushes file after the first start, without an
        // explicit save.
        QCOMPARE(firstStoredPackage(library).info().id(), DefaultBrushPackageId);

        for (const PenBoxInfo &box : library.runtime().penBoxes()) {
            QVERIFY(box.builtIn);
            for (EngineBrush *pen : box.brushes) {
                QCOMPARE(library.pen(pen->id()), pen);
                QCOMPARE(QString::fromStdString(pen->brush()->pkgid()), box.id);
                // A pen starts on its normal brush; the eraser variant is asked for afterwards and
                // must carry the eraser flag itself.
                QVERIFY(pen->isBuiltIn() && !pen->isEraser());
                QVERIFY(pen->useEraserVariant(true)->eraser() && !pen->brush()->transmit());
            }
        }
    }

    void onlyANewerSettingsFileReplacesTheBuiltInBrushes()
    {
        FreshBrushLibrary library;
        QVERIFY(mergeSettings(library, 2, {builtInBrush("a", 10), builtInBrush("dropped", 10)}));
        // The pointer is used again after the merges below, so a merge has to update the package
        // in place and not replace the entry.
        BrushPackageEntry *const package = library->packages().back().get();
        QCOMPARE(package->name, "额外");
        QVERIFY(library.runtime().penBoxes().back().builtIn);
        library->addBrush("mine", package, nullptr);
        // Three edits to a built-in brush: the newer settings file will overwrite the width but
        // keep the two chosen images.
        library.pen("a")->setF("width", 77);
        library.pen("a")->setTextureImage("/icons/texture/9.jpg", true);
        library.pen("a")->setShapeImage("/icons/shape/3.png", true);

        const QJsonArray newBrushes{builtInBrush("b", 30), builtInBrush("a", 20)};
        QVERIFY(!mergeSettings(library, 1, newBrushes));
        // An equal version counts as already known, so the file is refused just like an older one.
        QVERIFY(!mergeSettings(library, 2, newBrushes));
        QCOMPARE(namesIn(package), QStringList({"a", "dropped", "mine"}));

        QVERIFY(mergeSettings(library, 3, newBrushes));
        // Built-in brushes follow the order of the new file, those it no longer lists disappear,
        // and the user's own brush stays behind them.
        QCOMPARE(namesIn(package), QStringList({"b", "a", "mine"}));
        QCOMPARE(package->ver, 3);
        for (const bool eraser : {false, true}) {
            // The third argument selects the eraser variant, the fourth the original instead of
            // the working copy.
            const Brush *const working = library->findBrush("extra", "a", eraser, false);
            QCOMPARE(working->width(), 20.f);
            // The chosen images are stored in short form, texture 9 as pt9 and shape 3 as ps3. The
            // original below has pt1 from the file, so the choice affects the working copies
            // alone.
            QCOMPARE(working->texpath() + working->masktexpath(), "pt9ps3");
            QCOMPARE(library->findBrush("extra", "a", eraser, true)->texpath(), "pt1");
        }
    }

    void anUnusableSettingsFileChangesNothing()
    {
        FreshBrushLibrary library;
        QVERIFY(!library->loadPackageSetting(library.path("missing")));
        // Cut-off JSON and an array in place of an object. Both are enciphered properly, so it is
        // the content that gets refused.
        for (const char *text : {"{\"id\": ", "[]"}) {
            writeBinaryFile(library.path("setting"), encipherBytes(text));
            QVERIFY(!library->loadPackageSetting(library.path("setting")));
        }
        QCOMPARE(library->packages().size(), 2u);
    }

    void everySettingsKeyFillsItsOwnField()
    {
        const QJsonObject empty = brushToJson(Brush());
        QCOMPARE(empty.size(), Brush::descriptor()->field_count() - 1); // all but mpSend
        // Changes one key per round. If two fields were mixed up on the way through the entry, the
        // value would come back under another key and the objects would differ.
        for (const QString &key : empty.keys()) {
            QJsonObject object = empty;
            object[key] = empty[key].isBool()     ? QJsonValue(true)
                          : empty[key].isString() ? QJsonValue("笔")
                                                  : QJsonValue(7);
            QCOMPARE(brushToJson(brushFromEntry(brushEntryFromJson(object))), object);
        }
        // An entry without settings still sets this optional field explicitly, so its presence can
        // be relied on.
        QVERIFY(brushFromEntry({}).has_rgbtoalpha());
    }

    void exportsTheFirstPackageIntoTheDataFolder()
    {
        FreshBrushLibrary library;
        library.runtime().addPen("mine", DefaultBrushPackageId, nullptr)->setF("width", 12.5);
        QVERIFY(library->exportPenSetting());

        // Parsed without deciphering: the export is plain JSON, unlike the file that
        // loadPackageSetting reads.
        const QJsonDocument settings =
            QJsonDocument::fromJson(*readBinaryFile(library.path("library/brushSetting.txt")));
        QCOMPARE(settings["id"], DefaultBrushPackageId);
        QCOMPARE(settings["folderName"], "pkg0");
        const QJsonValue last = settings["brushesDefaultJson"].toArray().last();
        QCOMPARE(last["width"], 12.5);
        // The added pen is the user's own, yet the export marks it as built in.
        QCOMPARE(last["buildin"], true);
    }

    void upgradesUserBrushes_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("minWidth");
        QTest::addColumn<float>("maxWidth");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<QString>("expected"); // version, widths, contrast, depth, texture offset
        // The test sets contrast 3, depth 4 and texture offset 1. Versions below 8 get 100, 15 and
        // 0 instead, while from 8 on these values stay.
        QTest::newRow("old") << 5 << 2.f << 300.f << false << "8 1 5000 100 15 0";
        QTest::newRow("last old") << 7 << 1.f << 5000.f << false << "8 1 5000 100 15 0";
        QTest::newRow("narrow") << 8 << 1.f << 300.f << false << "8 1 5000 3 4 1";
        // A minimum width this close to 1 is left as it is and not rounded up.
        QTest::newRow("nearly one") << 8 << 0.9999999f << 5000.f << false << "8 0.9999999 5000 3 4 1";
        // A higher version is set back to 8 too, with the other values kept.
        QTest::newRow("newer") << 9 << 1.f << 5000.f << false << "8 1 5000 3 4 1";
        // Built-in brushes are exempt, even with an old version and narrow widths.
        QTest::newRow("built in") << 5 << 2.f << 300.f << true << "5 2 300 3 4 1";
    }

    void upgradesUserBrushes()
    {
        QFETCH(int, version);
        QFETCH(float, minWidth);
        QFETCH(float, maxWidth);
        QFETCH(bool, builtIn);
        Brush brush;
        brush.set_ver(version);
        brush.set_minwidth(minWidth);
        brush.set_maxwidth(maxWidth);
        brush.set_buildin(builtIn);
        brush.set_contrast(3);
        brush.set_depth(4);
        brush.set_usetexoffset(true);

        // Next to packages that are up to date, so that only the upgrade can cause the save.
        FreshBrushLibrary library;
        // Goes straight into the package and gives the same brush as working copy and original, so
        // both need the upgrade.
        library->packages()[0]->brushes.push_back(makeBrushSlot(brush, brush));
        QVERIFY(library->saveAll());
        library.restart();

        // Read after the restart without another save: loading has to write the upgraded brush
        // back by itself.
        BrushSuper stored = *firstStoredPackage(library).brushes().rbegin();
        for (const Brush *b : brushVariants(stored)) {
            // The minimum width needs seven digits, since plain %g rounds 0.9999999 to 1 and would
            // hide a change.
            QTEST(QString::asprintf("%d %.7g %g %d %d %d", b->ver(), b->minwidth(), b->maxwidth(), b->contrast(),
                                    b->depth(), b->usetexoffset()),
                  "expected");
        }
        // A second upgrade finds nothing to do, so later starts have no reason to save again.
        QVERIFY(!BrushPkgManager::upgradeBrush(&stored));
    }

    void readsTheOlderFormEvenWithTooFewDefaults()
    {
        BrushPkgPc package;
        package.mutable_info()->set_id("old");
        *package.add_brushesdefault() = userBrush("a");
        // The older form keeps working brushes and defaults in two lists. Here b has no default,
        // and both working brushes carry the eraser and transmit flags.
        for (const char *id : {"a", "b"}) {
            Brush &brush = *package.add_brushesuser() = userBrush(id);
            brush.set_width(9);
            brush.set_eraser(true);
            brush.set_transmit(true);
        }
        FreshBrushLibrary library;
        restartWith(library, package);

        const BrushPkgPc stored = firstStoredPackage(library);
        // Conversion moves the content into the new list and empties the two old ones, so nothing
        // is stored twice.
        QCOMPARE(stored.brushesuser_size() + stored.brushesdefault_size(), 0);
        QCOMPARE(stored.brushes_size(), 2);
        QCOMPARE(describe(stored.brushes(0).brushori()), describe(userBrush("a")));
        const BrushSuper &extra = stored.brushes(1);
        QCOMPARE(extra.id(), "b");
        // For lack of a default, the working brush serves as the original.
        QCOMPARE(describe(extra.brushori()), describe(extra.brush()));
        // The flags are split between the variants: the normal brush loses eraser and keeps
        // transmit, the eraser variant has it the other way round.
        QVERIFY(!extra.brush().eraser() && extra.brush().transmit());
        QVERIFY(extra.brusheraserori().eraser() && !extra.brusheraserori().transmit());
    }

    void editsAndUserBrushesSurviveARestart()
    {
        FreshBrushLibrary library;
        const QString boxId = library.runtime().addPenBox("我的")->id;
        EngineBrush *const pen = library.runtime().addPen("新笔", boxId, library.pen(DefaultPenBrushId));
        pen->setF("hardness", 0.25);
        library.pen(DefaultPenBrushId)->setF("width", 42);
        // Taken as text before the restart, so the comparison does not depend on the pen object
        // from the earlier session.
        const QString before = describe(*pen->brush());
        QVERIFY(library.runtime().saveBrushes());

        library.restart();
        // Index 2, because the two built-in boxes come first.
        const PenBoxInfo &box = library.runtime().penBoxes().at(2);
        QCOMPARE(box.name + box.id, "我的" + boxId);
        QVERIFY(!box.builtIn);
        QCOMPARE(describe(*box.brushes.at(0)->brush()), before);
        QCOMPARE(library.pen(DefaultPenBrushId)->getF("width"), 42.0);
    }

    void savingNeverWritesIntoTheBrushesFileItself()
    {
        FreshBrushLibrary library;
        const QByteArray before = *readBinaryFile(library->brushesFile());
        // This handle stays on the old file while the library saves. If saving wrote into that
        // file, the final read would show new bytes; it must still give the old ones, because the
        // path now leads to another file.
        QFile oldFile(library->brushesFile());
        QVERIFY(oldFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        library->addPackage("new");

        // A folder at the .tmp path makes the save fail; the brushes file must not have been
        // touched by then.
        QVERIFY(QDir().mkpath(library->brushesFile() + ".tmp/in the way"));
        QVERIFY(!library->saveAll());
        QCOMPARE(*readBinaryFile(library->brushesFile()), before);

        QVERIFY(removePath(library->brushesFile() + ".tmp"));
        QVERIFY(library->saveAll());
        QVERIFY(*readBinaryFile(library->brushesFile()) != before);
        QCOMPARE(oldFile.readAll(), before);
    }

    void aDamagedBrushesFileIsSetAside()
    {
        FreshBrushLibrary library;
        // Three bytes short, the message can no longer be parsed.
        const QByteArray damaged = readBinaryFile(library->brushesFile())->chopped(3);
        writeBinaryFile(library->brushesFile(), damaged);
        library.restart();

        QVERIFY(library.pen(DefaultPenBrushId));
        // The library starts with its built-in brushes again, but the unreadable bytes are kept
        // under a new name for a possible rescue.
        const QFileInfoList kept = QDir(library.path("library")).entryInfoList({"brushes.damaged-*"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(*readBinaryFile(kept[0].filePath()), damaged);
    }

    void theNextSaveGoesIntoAMovedDataFolder()
    {
        FreshBrushLibrary library;
        library->setDataFolder(library.path("moved"));
        QVERIFY(library->saveAll());
        // Saving creates the folder with its subfolders, and no temporary file remains beside
        // them.
        QCOMPARE(QDir(library.path("moved")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"brushes", "icon", "preview", "shape", "tex"}));
    }

    void lookUpsFallBackToTheFirstEntry()
    {
        FreshBrushLibrary library;
        BrushPackageEntry *const first = library->packages()[0].get();
        QCOMPARE(library->findPackage("gone"), first);
        // An unknown brush id in a known package gives the first brush, here its eraser original.
        QCOMPARE(library->findBrush(first->id, "gone", true, true), &first->brushes[0]->brusheraserori());
        // findBrush does not share the fallback of findPackage: an unknown package gives null, and
        // so does an empty one.
        QVERIFY(!library->findBrush("gone", DefaultPenBrushId, false, false));
        QVERIFY(!library->findBrush(library->addPackage("empty")->id, DefaultPenBrushId, false, false));

        Brush stranger = userBrush("stranger");
        stranger.set_pkgid(DefaultBrushPackageId);
        // The id is unknown in this package. Going through the fallback of findBrush, it would
        // overwrite the original of the first brush.
        library->saveAsDefault(&stranger);
        QCOMPARE(first->brushes[0]->brushori().id(), DefaultPenBrushId);
    }

    void aNewBrushKeepsOnlyAnUnknownId()
    {
        FreshBrushLibrary library;
        const Brush source = userBrush("from afar");
        // A null package stands for the default one. The result is used again after the second
        // call, so adding a brush must not move those already there.
        const BrushSuper *const first = library->addBrush("one", nullptr, &source);
        const BrushSuper *const second = library->addBrush("two", nullptr, &source);
        QCOMPARE(first->id(), "from afar");
        // The id is taken by now, so the second brush gets a generated one of 36 characters, and
        // its variants must agree on it.
        QCOMPARE(second->id().size(), 36u);
        QCOMPARE(second->brusheraserori().id(), second->id());
        QCOMPARE(second->brush().pkgid(), DefaultBrushPackageId);
        QVERIFY(first->brush().iconpath() != second->brush().iconpath());
    }

    void aPlainNewBrushLeavesTheEraserAlone()
    {
        FreshBrushLibrary library;
        Brush *const eraser = library->findBrush(DefaultBrushPackageId, DefaultEraserBrushId, true, false);
        // Gives the eraser images, to show that a plain brush does not inherit them.
        eraser->set_masktexpath("ps3");
        eraser->set_texpath("pt4");
        const QString before = describe(*eraser);

        const Brush &added = library->addBrush("plain", nullptr, nullptr)->brush();
        QCOMPARE(describe(*eraser), before);
        QCOMPARE(added.masktexpath() + added.texpath(), "");
        // The new brush has the eraser's width but none of its images or flags, and adding it must
        // not alter the eraser.
        QCOMPARE(added.width(), eraser->width());
        QVERIFY(!added.eraser() && !added.buildin());
    }

    void penBoxesFollowTheLibrary()
    {
        FreshBrushLibrary library;
        EngineRuntime &runtime = library.runtime();
        const PenBoxInfo *const box = runtime.addPenBox("mine");
        runtime.addPenBox("later");
        QCOMPARE(runtime.penBoxes().size(), 4u);
        // Adding another box must not move the earlier ones, as callers hold pointers to them.
        QCOMPARE(&runtime.penBoxes()[2], box);

        const QPointer<EngineBrush> pen = runtime.addPen("pen", box->id, nullptr);
        QCOMPARE(box->brushes, QList<EngineBrush *>{pen});
        QVERIFY(runtime.removePen(pen));
        // The QPointer turns null once the pen object is deleted, so this covers the object, the
        // box and the library together.
        QVERIFY(!pen && box->brushes.isEmpty() && library->findPackage(box->id)->brushes.empty());

        // A built-in pen cannot be removed.
        QVERIFY(!runtime.removePen(library.pen(DefaultPenBrushId)));
        QVERIFY(library.pen(DefaultPenBrushId));
        EngineBrush *const homeless = runtime.addPen("pen", "gone", nullptr);
        // A pen for an unknown box lands at the end of the first one.
        QCOMPARE(runtime.penBoxes()[0].brushes.last(), homeless);

        QVERIFY(!runtime.removePenBox("gone"));
        QVERIFY(runtime.removePenBox(box->id));
        QCOMPARE(library->packages().size(), 3u);
        // Removing a box takes its package out of the library, while the list of boxes keeps its
        // four entries.
        QCOMPARE(runtime.penBoxes().size(), 4u);
    }
};

MORVATELLE_TEST_MAIN(TestBrushLibrary)
#include "tst_brushlibrary.moc"
