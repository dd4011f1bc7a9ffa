/*
 * Exercises the engine's helpers for files, bytes, colours, text and pictures against real files
 * and worked values. QtTest calls init() before each test function, so each one starts with an
 * empty folder of its own, which path() resolves names in. The file tests build a small tree, run
 * a helper and compare the folder's whole content, so that leftovers show up as well as wrong
 * results. Disk failures and the order of disk operations are observed through FileSizeLimit and
 * DiskHook, which act only while their objects live.
 */
#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/CustomBrushImages.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/ColorUtils.h"
#include "engine/util/FileUtils.h"
#include "engine/util/ImageUtils.h"
#include "engine/util/TextUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/FolderContent.h"
#include "tests/support/TestMain.h"

class UtilitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void temporaryFolderIsPrivateAndAbandonedOnesGo()
    {
        const QString abandoned = QDir::temp().filePath("Morvatelle-session-crashed");
        writeFolder(abandoned, {{"Cache/1.dat", "pixels"}});
        writeFolder(path("kept"), {{"file", "content"}});
        QFile::link(path("kept"), QDir::temp().filePath("Morvatelle-session-link"));
        // Removes the folder a previous call may have made, so that the next call has to create
        // one afresh.
        removePath(AppPaths::tempDir());

        const QString folder = AppPaths::tempDir();
        QCOMPARE(AppPaths::tempDir(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        // The low eight bits of Qt's permission flags are those of group and others; the owner's
        // lie above them and are not tested.
        QCOMPARE(int(QFile::permissions(folder)) & 0xff, 0);
        QVERIFY(AppPaths::exportDraftTempDir().startsWith(folder + '/'));
        QVERIFY(AppPaths::makePrivateTempDir().path().startsWith(folder + '/'));
        QVERIFY(!QFile::exists(abandoned));
        // The planted session link points at this folder, so clearing abandoned sessions must not
        // reach through it.
        QVERIFY(QFile::exists(path("kept/file")));
    }

    void removalNeverFollowsLinks()
    {
        writeFolder(m_dir->path(), {{"kept/file", "content"}, {"tree/sub/.hidden", ""}});
        for (const char *link : {"tree/sub/link", "link", "slashed"})
            QFile::link(path("kept"), path(link));
        QFile::link(path("nowhere"), path("dangling"));

        // A trailing slash makes the system resolve a link to its target, and a dangling link
        // counts as not existing in QFile::exists(); both must still be removed as links.
        for (const char *name : {"tree", "link", "slashed/", "dangling"})
            QVERIFY2(removePath(path(name)), name);
        QVERIFY(!removePath(path("tree")));
        QVERIFY(!removePath({}));
        // QDir::System is needed to list broken links; without it a surviving "dangling" would go
        // unnoticed.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList("kept"));
        QVERIFY(QFile::exists(path("kept/file")));
    }

    void listsAndMeasuresFolders()
    {
        writeFolder(m_dir->path(), {{".hidden", "1"}, {"sub/file", "22"}, {".skipped/file", "4444"}});
        // The link leads back to the root, so a walk that followed it would list the same files
        // again or never end.
        QFile::link(m_dir->path(), path("sub/loop"));
        const QFileInfoList files = listFilesRecursively(m_dir->path());
        QCOMPARE(files, QFileInfoList({QFileInfo(path(".hidden")), QFileInfo(path("sub/file"))}));
        QCOMPARE(folderSize(m_dir->path()), 2);
        QVERIFY(listFilesRecursively({}).isEmpty());
    }

    void writesAndReadsWholeFiles()
    {
        QVERIFY(ensureFile(path("a/b/file"), false));
        QCOMPARE(fileMd5Hex(path("a/b/file")), QString("D41D8CD98F00B204E9800998ECF8427E"));
        // The text ends at the null character, so only the three UTF-8 bytes of the first
        // character are stored.
        QVERIFY(writeTextFile(path("a/b/file"), QString("画") + QChar::Null + "cut"));
        QVERIFY(ensureFile(path("a/b/file"), false));
        QCOMPARE(*readRawFile(path("a/b/file")), QByteArray("画"));
        // Three bytes exceed the limit of 2, and the read fails as a whole instead of returning a
        // shortened content.
        QVERIFY(!readRawFile(path("a/b/file"), 2));
        QVERIFY(copyFile(path("a/b/file"), path("copy")));
        QVERIFY(ensureFile(path("a/b/file"), true));
        // An existing target is not overwritten: "copy" keeps its three bytes although the source
        // has just been emptied.
        QVERIFY(!copyFile(path("a/b/file"), path("copy")));
        QCOMPARE(readFolder(m_dir->path()), FolderContent({{"a/b/file", ""}, {"copy", "画"}}));

        QVERIFY(!readBinaryFile(path("missing")));
        QVERIFY(fileMd5Hex(path("missing")).isNull());
        QCOMPARE(writeRawFile(path("missing/file"), "data"), 0);
        QCOMPARE(writeRawFile(path("encoded"), "data", 1), 0);
    }

    void fullDiskIsReportedAndSpoilsNothing()
    {
        writeFolder(m_dir->path(), {{"file", "old"}});
        const QByteArray tooMuch(100, 'x');
        // Starts as true so that only two refused writes can clear it. The check waits until the
        // block has ended, which keeps the test's own reporting outside the size limit.
        bool anyWritten = true;
        {
            const FileSizeLimit fullDisk(10);
            anyWritten = writeFileAtomically(path("file"), tooMuch) || writeRawFile(path("cache"), tooMuch) != 0;
        }
        QVERIFY(!anyWritten);
        // Here the data fits but the step on the temporary file fails. The old content must stay,
        // with neither file.tmp nor a partial cache left behind.
        const DiskHook flushFails = DiskHook::failing("/file.tmp");
        QVERIFY(!writeFileAtomically(path("file"), "new"));
        QCOMPARE(readFolder(m_dir->path()), FolderContent({{"file", "old"}}));
    }

    void replacementIsFlushedThenRenamedThenTheFolderFlushed()
    {
        // Without the last flush a power cut can bring back the old name after a save was reported as done.
        writeFolder(m_dir->path(), {{"file", "old"}});
        // The temporary folder may itself be reached through a link; the canonical path lets the
        // recorded names be compared as strings.
        const QString folder = QFileInfo(m_dir->path()).canonicalFilePath();
        QStringList calls;
        {
            const DiskHook recorder([&](const QString &target) {
                calls << QFileInfo(target).absoluteFilePath();
                return true;
            });
            QVERIFY(writeFileAtomically(folder + "/file", "new"));
        }
        // The order matters: content has to reach the disk before the rename makes it visible
        // under the final name.
        QCOMPARE(calls, QStringList({folder + "/file.tmp", folder + "/file", folder}));

        calls.clear();
        writeFolder(m_dir->path(), {{"moved", "content"}});
        {
            const DiskHook recorder([&](const QString &target) {
                calls << QFileInfo(target).absoluteFilePath();
                return true;
            });
            QVERIFY(renameDurably(folder + "/moved", folder + "/sub.name"));
        }
        QCOMPARE(calls, QStringList({folder + "/sub.name", folder}));
    }

    void replacementKeepsPermissionsAndIgnoresAPlantedLink()
    {
        writeFolder(m_dir->path(), {{"file", "old"}, {"victim", "safe"}});
        QFile::setPermissions(path("file"), QFile::ReadOwner | QFile::WriteOwner);
        // Read back instead of reusing the flags above, because Qt also reports the current user's
        // rights, which were not set explicitly.
        const QFile::Permissions permissions = QFile::permissions(path("file"));
        // Opening the temporary name through this link would overwrite "victim"; the folder
        // comparison below also shows that the link is gone.
        QFile::link(path("victim"), path("file.tmp"));

        QVERIFY(writeFileAtomically(path("file"), "new"));
        QCOMPARE(readFolder(m_dir->path()), FolderContent({{"file", "new"}, {"victim", "safe"}}));
        QCOMPARE(QFile::permissions(path("file")), permissions);
    }

    void convertsIntegers()
    {
        // 0x1fe02 does not fit 16 bits: the leading 1 is dropped and fe 02 remains.
        QCOMPARE(u16ToBytesLE(0x1fe02) + u16ToBytesBE(0x1fe02), QByteArray("\x02\xfe\xfe\x02"));
        QCOMPARE(u32ToBytesLE(0x01020304) + u32ToBytesBE(0x01020304), QByteArray("\4\3\2\1\1\2\3\4"));
        // Offset 1 skips the "x". The byte fe must be read as unsigned, or sign extension would
        // spoil the result.
        QCOMPARE(readU16LE("x\x02\xfe", 1), 0xfe02);
        QCOMPARE(readU16BE("x\xfe\x02", 1), 0xfe02);
        QCOMPARE(readU32LE("x\4\3\2\1", 1), 0x01020304);
        QCOMPARE(readU32BE("\x80\0\0\0", 0), std::numeric_limits<int>::min());
        // The same bit that makes the 32-bit value negative must stay positive here, so the halves
        // may not be joined as signed integers.
        QCOMPARE(readU64BE("\0\0\0\0\x80\0\0\0", 0), 2147483648);
        QCOMPARE(readU64LE("\0\0\0\x80\0\0\0\0", 0), 2147483648);
        QCOMPARE(readU64BE(u64ToBytesBE(-5'000'000'000).constData(), 0), -5'000'000'000);
        QCOMPARE(readU64LE(u64ToBytesLE(-5'000'000'000).constData(), 0), -5'000'000'000);
    }

    void convertsTextAndColours()
    {
        QCOMPARE(bytesToBase64String("\xff\0", 2), QString("/wA="));
        QCOMPARE(fromBase64String("/wA="), QByteArray("\xff\0", 2));
        QVERIFY(toLocal8BitString(QString("a") + QChar::Null + 'b') == "a");

        QVERIFY((premultipliedColorF(0xffff0000, 0.5f) == std::array{0.5f, 0.0f, 0.0f, 0.5f}));
        // Products are cut, not rounded: with alpha 128, 3 * 128 / 255 is 1.5 and becomes 1, while
        // 1 * 128 / 255 becomes 0.
        QCOMPARE(premultiplyArgb(0x80ff0301), QRgb(0x80800100));
        // 0.5 * 255 is 127.5, cut to 7f; an alpha of 2 is limited to ff.
        QCOMPARE(rgbToAbgrWithAlpha(0x112233, 0.5f), 0x7f332211u);
        QCOMPARE(rgbToAbgrWithAlpha(0x112233, 2), 0xff332211u);
        QVERIFY((argbToRgbaBytes(0x04010203) == std::array<uchar, 4>{1, 2, 3, 4}));

        QCOMPARE(aspectOver2(300, 100), ExtremeAspect::Wide);
        QCOMPARE(aspectOver2(100, 201), ExtremeAspect::Tall);
        // Exactly twice as long is not yet extreme, whereas 201 to 100 is; a zero side gives None.
        QCOMPARE(aspectOver2(200, 100), ExtremeAspect::None);
        QCOMPARE(aspectOver2(0, 5), ExtremeAspect::None);
    }

    void storesPicturesInverted()
    {
        QImage picture(40, 30, QImage::Format_RGBA8888);
        picture.fill(QColor(10, 20, 30, 40));
        const QByteArray stored = encodePngInverted(picture);
        // A plain picture compresses to far less than its 4800 raw bytes. The rest is filler, zero
        // before inversion and therefore ff at the end, which the loader has to tolerate.
        QCOMPARE(stored.size(), 40 * 30 * 4);
        QCOMPARE(stored[1], char(~'P'));
        QCOMPARE(stored.back(), '\xff');
        writeBinaryFile(path("photo"), stored);
        QCOMPARE(loadInvertedImageFile(path("photo")).convertToFormat(picture.format()), picture);
        QVERIFY(loadInvertedImageFile(path("missing")).isNull());

        // The suffix contradicts the content, so loading succeeds only if the format is taken from
        // the bytes.
        picture.save(path("png in disguise.bmp"), "PNG");
        QCOMPARE(loadImageRgba(path("png in disguise.bmp")), picture);
    }

    void drawsALabelOnAPlate()
    {
        QVERIFY(makeTextLabelImage({}).isNull());
        const QImage label = makeTextLabelImage("Name");
        QCOMPARE(label.pixelColor(0, label.height() / 2), QColor(0, 0, 0, 74));
        // The corner is fainter than the plate's 74 at mid-height because the plate is rounded.
        QVERIFY(label.pixelColor(0, 0).alpha() < 74);
    }

    void tellsUserPicturesFromBuiltInOnes()
    {
        // "Textures" counts as a user picture although "textures/a" does not, so the built-in
        // prefix may not be matched without regard to case.
        const std::map<std::string, bool> references{{"", false},    {"textures/a", false}, {"ps1", false},
                                                     {"pt1", false}, {"1700.png", true},    {"Textures", true}};
        for (const auto &[reference, custom] : references) {
            Brush shaped, textured;
            shaped.set_masktexpath(reference);
            textured.set_texpath(reference);
            QCOMPARE(brushHasCustomShape(shaped), custom);
            QCOMPARE(brushHasCustomTexture(textured), custom);
        }
    }

private:
    QString path(const char *name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

MORVATELLE_TEST_MAIN(UtilitiesTest)
#include "tst_utilities.moc"
