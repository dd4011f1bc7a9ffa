#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/Lz4BlockFile.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/FolderContent.h"
#include "tests/support/TestMain.h"

#include <QBuffer>

#include <quazipfile.h>

#include <sys/stat.h>

using Damage = std::function<void(QByteArray &)>;
Q_DECLARE_METATYPE(Damage)

namespace {

Damage overwriting(int offset, const QByteArray &bytes)
{
    return [=](QByteArray &file) { file.replace(offset, bytes.size(), bytes); };
}

ExportDraftInfo tableOf(const QByteArray &document)
{
    ExportDraftInfo table;
    table.ParseFromString(document.mid(int(readU64BE(document.constData(), 20))).toStdString());
    return table;
}

Damage editingTable(const std::function<void(ExportDraftInfo &)> &edit)
{
    return [=](QByteArray &document) {
        ExportDraftInfo table = tableOf(document);
        edit(table);
        const QByteArray bytes = QByteArray::fromStdString(table.SerializeAsString());
        document = document.left(int(readU64BE(document.constData(), 20))) + bytes;
        overwriting(12, u64ToBytesBE(document.size()))(document);
        overwriting(28, u64ToBytesBE(bytes.size()))(document);
    };
}

Damage addingEntry(const std::string &path, qint64 begin = 200, qint64 length = 1)
{
    return editingTable([=](ExportDraftInfo &table) {
        DraftFileInfo &entry = *table.add_draftfileinfo();
        entry.set_filepath(path);
        entry.set_beginbyteindex(begin);
        entry.set_bytelength(length);
    });
}

/// Puts the document into an archive once under each name.
Damage zipping(const QStringList &names, quint32 mode = S_IFREG)
{
    return [=](QByteArray &document) {
        QBuffer buffer;
        QuaZip archive(&buffer);
        archive.open(QuaZip::mdCreate);
        for (const QString &name : names) {
            QuaZipNewInfo info(name);
            info.externalAttr = (mode | 0644) << 16;
            QuaZipFile file(&archive);
            file.open(QIODevice::WriteOnly, info, nullptr, 0, 0); // stored, so that a test can damage the content
            file.write(name.endsWith('/') ? "" : document);
        }
        archive.close();
        document = buffer.data();
    };
}

/// The table at offset 200 and the files after it, which the format allows as well.
void puttingTableFirst(QByteArray &document)
{
    const qint64 tableOffset = readU64BE(document.constData(), 20);
    ExportDraftInfo table = tableOf(document);
    const QByteArray files = document.mid(200, int(tableOffset - 200));
    QByteArray bytes;
    // Each entry's offset grows with the table's length, which can grow with the offsets: settle it.
    for (qint64 shift = 0;;) {
        ExportDraftInfo moved = table;
        for (DraftFileInfo &entry : *moved.mutable_draftfileinfo())
            entry.set_beginbyteindex(entry.beginbyteindex() + shift);
        bytes = QByteArray::fromStdString(moved.SerializeAsString());
        if (bytes.size() == shift)
            break;
        shift = bytes.size();
    }
    document = document.left(200) + bytes + files;
    overwriting(12, u64ToBytesBE(document.size()))(document);
    overwriting(20, u64ToBytesBE(200))(document);
    overwriting(28, u64ToBytesBE(bytes.size()))(document);
}

Damage both(const Damage &first, const Damage &second)
{
    return [=](QByteArray &file) {
        first(file);
        second(file);
    };
}

} // namespace

class DocumentContainerTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_boundKeys.clear();
        m_draft = DraftFolder::createNew();
        m_draft->setRootPath(m_dir->filePath("source"));
        m_draft->info()->set_savekey("key");
        m_draft->info()->set_title("标题");
        m_draft->storeBrush("1", Brush());
        QCOMPARE(m_draft->writeSaveJob(m_draft->buildSaveJob({}, false)), SaveStep::Done);
        // As the program does after a save: nothing beside the folder stands in for its files any more.
        QVERIFY(DraftTransaction::waitForFlush(*m_draft));
        writeFolder(m_draft->rootPath(), {{"cover.jpg", "cover"},
                                          {"photos/empty", ""},
                                          {"layers/1", QByteArray(600'000, 'x')},
                                          {"textures/纹理.png", "texture"}});
        QVERIFY(DocumentContainer::write(documentPath(), *m_draft));
        writeFolder(targetPath(), {{"layers/stale", "pixels"}, {"paint_as.dat", "strokes"}});
    }

    void packsTheFilesBackToBack()
    {
        const QByteArray document = *readBinaryFile(documentPath());
        QCOMPARE(document.left(12), QByteArray("8E9E23DF\0\0\0\x22", 12));
        QCOMPARE(readU64BE(document.constData(), 12), document.size());
        QCOMPARE(document.mid(36, 164), QByteArray(164, '\0'));

        const FolderContent files = readFolder(m_draft->rootPath());
        const ExportDraftInfo table = tableOf(document);
        QStringList paths;
        qint64 offset = 200;
        for (const DraftFileInfo &entry : table.draftfileinfo()) {
            paths << QString::fromStdString(entry.filepath());
            QCOMPARE(entry.beginbyteindex(), offset);
            QVERIFY(document.mid(int(offset), int(entry.bytelength())) == files[paths.last().mid(1)]);
            offset += entry.bytelength();
        }
        QCOMPARE(readU64BE(document.constData(), 20), offset);
        QCOMPARE(paths.join(' '),
                 QString("/brush.dat /paint.dat /helper /cover.jpg /photos/empty /layers/1 /textures/纹理.png"));
    }

    void unpacksTheSameFiles_data()
    {
        QTest::addColumn<Damage>("change");
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("as written") << Damage([](QByteArray &) {}) << false;
        QTest::newRow("scratch on another disk") << Damage([](QByteArray &) {}) << true;
        QTest::newRow("older version") << overwriting(8, u32ToBytesBE(20)) << false;
        QTest::newRow("in an archive") << zipping({"folder/", "folder/work"}) << false;
        QTest::newRow("table right after the header") << Damage(puttingTableFirst) << false;
        QTest::newRow("names the description") << both(addingEntry("/info"), addingEntry("/tmp_info")) << false;
    }

    void unpacksTheSameFiles()
    {
        QFETCH(Damage, change);
        QFETCH(bool, acrossFileSystems);
        changeFile(documentPath(), change);
        const DiskHook disks(
            [&](const QString &path) { return !(acrossFileSystems && path.endsWith(".new") && !QFile::exists(path)); });
        QString error = "untouched";
        const std::unique_ptr<DraftFolder> folder = read(error);
        QCOMPARE(error, QString());
        QCOMPARE(folder->rootPath(), targetPath());
        QCOMPARE(folder->folderName(), m_draft->folderName());
        QCOMPARE(m_boundKeys, QStringList("key"));

        FolderContent unpacked = readFolder(targetPath());
        FolderContent source = readFolder(m_draft->rootPath());
        unpacked.remove("info");
        source.remove("info");
        QVERIFY(unpacked == source);
        QVERIFY(DraftFolder::open(targetPath(), error)->info()->title() == "标题");
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"source", "target"}));
    }

    void refusesADamagedDocumentWithoutATrace_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *name, const Damage &damage, const char *message) {
            QTest::newRow(name) << damage << QString(message);
        };
        const auto cutTo = [](int size) { return Damage([=](QByteArray &file) { file.truncate(size); }); };
        const qint64 huge = std::numeric_limits<qint64>::max();

        row("truncated", cutTo(5000), "损坏的文件1");
        row(
            "one byte longer", [](QByteArray &file) { file += '\0'; }, "损坏的文件1");
        row("shorter than a header", cutTo(199), "");
        row("another magic", overwriting(0, "X"), "");
        row("version 35", overwriting(8, u32ToBytesBE(35)), "版本错误，请升级Morvatelle版本后再试");
        row("no table", overwriting(28, u64ToBytesBE(0)), "损坏的文件3");
        row("table starts in the header", overwriting(20, u64ToBytesBE(199)), "损坏的文件3");
        row("table outside the file", overwriting(20, u64ToBytesBE(1 << 30)), "损坏的文件3");
        row("table offset wraps", overwriting(20, u64ToBytesBE(huge)), "损坏的文件3");
        row("table too long", overwriting(28, u64ToBytesBE(huge)), "损坏的文件3");
        row(
            "table does not parse", [](QByteArray &file) { file.back() = '\xff'; }, "损坏的文件2");
        row("no folder name", editingTable([](ExportDraftInfo &table) { table.clear_foldername(); }), "损坏的文件2");
        row("path climbs out", addingEntry("/../x"), "损坏的文件2");
        row("path climbs out later", addingEntry("/layers/../../../../x"), "损坏的文件2");
        row("path extends the folder name", addingEntry("x"), "损坏的文件2");
        row("path is absolute", addingEntry("//tmp/x"), "损坏的文件2");
        row("path has a backslash", addingEntry("/..\\x"), "损坏的文件2");
        row("path has a NUL", addingEntry(std::string("/..\0x", 5)), "损坏的文件2");
        row("path comes twice", addingEntry("/paint.dat"), "损坏的文件2");
        row("file where a folder is", addingEntry("/layers"), "损坏的文件2");
        row("folder where a file is", addingEntry("/paint.dat/x"), "损坏的文件2");
        row("folder deep where a file is", addingEntry("/helper/a/b"), "损坏的文件2");
        row("entry ends outside", addingEntry("/x", 600'000, 100'000), "损坏的文件3");
        row("entry wraps", addingEntry("/x", huge, 2), "损坏的文件3");
        row("entry is negative", addingEntry("/x", 200, -1), "损坏的文件3");
        row("entries share bytes", addingEntry("/x", 200, 500'000), "损坏的文件3");
        row("record does not parse", overwriting(200, "\xff\xff\xff\xff\xff\xff"), "草稿数据文件读取异常");
        row("empty archive", zipping({}), "");
        row("archive of two", zipping({"a", "b"}), "暂不支持包含多个草稿的文件");
        row("archive of a link", zipping({"a"}, S_IFLNK), "损坏的文件2");
        row("archive climbs out", zipping({"../../a"}), "损坏的文件2");
        row("archive fails its checksum", both(zipping({"a"}), overwriting(5000, "y")), "损坏的文件2");
        row("archive of a short file", both(cutTo(199), zipping({"a"})), "错误的文件格式1");
        row("archive of another file", both(overwriting(0, "X"), zipping({"a"})), "错误的文件格式2");
        row("archive of a huge file",
            both(zipping({"a"}),
                 [](QByteArray &file) { overwriting(file.lastIndexOf("PK\1\2") + 24, u32ToBytesLE(-2))(file); }),
            "损坏的文件2");
    }

    void refusesADamagedDocumentWithoutATrace()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, message);
        changeFile(documentPath(), damage);
        const FolderContent before = readFolder(m_dir->path());

        QString error = "untouched";
        QVERIFY(!read(error));
        QCOMPARE(error, message);
        QCOMPARE(m_boundKeys, QStringList());
        QVERIFY(readFolder(m_dir->path()) == before);
        QVERIFY(!QFile::exists(m_dir->filePath("scratch")));
    }

    void fullDiskFailsTheOpenAndKeepsTheDraft()
    {
        const FolderContent before = readFolder(m_dir->path());
        QString error;
        {
            const FileSizeLimit fullDisk(300'000);
            read(error);
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(m_boundKeys, QStringList());
        {
            const DiskHook fault = DiskHook::failing("/target.unflushed");
            QVERIFY(!read(error));
        }
        QVERIFY(readFolder(m_dir->path()) == before);
    }

    void failedWriteKeepsTheOldDocument()
    {
        writeFolder(m_draft->rootPath(), {{"layers/2", "new pixels"}});
        const FolderContent before = readFolder(m_dir->path());
        bool written = true;
        {
            const FileSizeLimit fullDisk(300'000);
            written = DocumentContainer::write(documentPath(), *m_draft);
        }
        QVERIFY(!written);
        for (const char *failingPath : {".qyx.tmp", ".qyx"}) {
            const DiskHook fault = DiskHook::failing(failingPath);
            QVERIFY(!DocumentContainer::write(documentPath(), *m_draft));
        }
        QVERIFY(!DocumentContainer::write(m_dir->filePath("missing/work.qyx"), *m_draft));
        QVERIFY(!DocumentContainer::write(targetPath(), *m_draft));
        QVERIFY(!DocumentContainer::write(documentPath(), *DraftFolder::createNew()));
        QVERIFY(readFolder(m_dir->path()) == before);
    }

    void savesThroughALink()
    {
        const QString link = m_dir->filePath("link.qyx");
        QVERIFY(QFile::link(documentPath(), link));
        m_draft->info()->set_savekey("second");
        QVERIFY(DocumentContainer::write(link, *m_draft));
        QVERIFY(tableOf(*readBinaryFile(documentPath())).savekey() == "second");
    }

    void blockFileRoundTrips()
    {
        const QByteArray bytes = *readBinaryFile(writeBlockFile());
        QCOMPARE(bytes.left(100), QByteArray("qyx\0\0\0\2\0\0\2\x80\0\0\1\xe0\1", 16).leftJustified(100, '\0'));
        QCOMPARE(bytes.mid(100, 24), u32ToBytesBE(400) + u32ToBytesBE(bytes.size() - 124) + u32ToBytesBE(5)
                                         + u32ToBytesBE(7) + u32ToBytesBE(10) + u32ToBytesBE(10));

        Lz4BlockFile file;
        const std::optional<Lz4BlockHeader> header = file.open(writeBlockFile());
        QVERIFY(header->hasMagic() && header->flag && header->version == 2);
        QCOMPARE(QSize(header->width, header->height), QSize(640, 480));
        const std::optional<Lz4Block> block = file.readBlock();
        QCOMPARE(block->rect, QRect(5, 7, 10, 10));
        QCOMPARE(block->data, QByteArray("rgba").repeated(100));
        QVERIFY(!file.readBlock());
        QVERIFY(!file.isDamaged());

        QVERIFY(!file.open(m_dir->path()));
        QCOMPARE(file.open(documentPath())->magic, QByteArray("8E9"));
        QVERIFY(!file.readBlock());
        QVERIFY(!file.create(documentPath() + "/below a file", {}));
        QVERIFY(!file.writeBlock(*block));
        QVERIFY(!file.endWrite());
    }

    void damagedBlockIsNotUsed_data()
    {
        QTest::addColumn<Damage>("damage");
        const auto field = [](int index, int value) { return overwriting(100 + 4 * index, u32ToBytesBE(value)); };
        QTest::newRow("cut short") << Damage([](QByteArray &file) { file.chop(1); });
        QTest::newRow("cut in the header") << Damage([](QByteArray &file) { file.truncate(50); });
        QTest::newRow("garbled") << overwriting(124, "\xff\xff");
        QTest::newRow("raw size is not the rectangle's") << field(0, 1 << 30);
        QTest::newRow("unpacks to less") << both(field(0, 800), field(4, 20));
        QTest::newRow("unpacks to more") << both(field(0, 200), field(4, 5));
        QTest::newRow("negative packed size") << field(1, -1);
        QTest::newRow("right of the layer") << field(2, 631);
        QTest::newRow("below the layer") << field(3, -1);
        QTest::newRow("position wraps") << field(2, std::numeric_limits<int>::max());
        QTest::newRow("negative sides") << both(field(4, -10), field(5, -10));
    }

    void damagedBlockIsNotUsed()
    {
        QFETCH(Damage, damage);
        const QString path = writeBlockFile();
        changeFile(path, damage);
        Lz4BlockFile file;
        QVERIFY(file.open(path));
        QVERIFY(!file.readBlock());
        QVERIFY(file.isDamaged());
    }

private:
    QString documentPath() const { return m_dir->filePath("work.qyx"); }
    QString targetPath() const { return m_dir->filePath("target"); }

    static void changeFile(const QString &path, const Damage &change)
    {
        QByteArray bytes = *readBinaryFile(path);
        change(bytes);
        writeBinaryFile(path, bytes);
    }

    std::unique_ptr<DraftFolder> read(QString &error)
    {
        return DocumentContainer::read(documentPath(), m_dir->filePath("scratch"), error,
                                       [this](const QString &key, const QString &) {
                                           m_boundKeys << key;
                                           return targetPath();
                                       });
    }

    QString writeBlockFile() const
    {
        const QString path = m_dir->filePath("new folder/blocks");
        Lz4BlockFile file;
        file.create(path, {2, 640, 480, true, {}});
        file.writeBlock({QRect(5, 7, 10, 10), QByteArray("rgba").repeated(100)});
        file.endWrite();
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DraftFolder> m_draft;
    QStringList m_boundKeys;
};

MORVATELLE_TEST_MAIN(DocumentContainerTest)
#include "tst_documentcontainer.moc"
