/*
 * Checks the life of a draft folder: creating it, counting changes and saves, marking it, finding
 * it again in a scan, offering it for recovery and purging it. The tests act through EngineDraft
 * and then read recover.log, event.log and the marker files back from disk, or write such folders
 * first and let loadAll() find them. The data root and the list of drafts are shared by the whole
 * process, so init() points both at a new temporary folder before each test.
 */
#include "engine/storage/EngineDraft.h"
#include "engine/util/FileUtils.h"
#include "tests/engine/storage/DiskFaults.h"
#include "tests/support/FolderContent.h"
#include "tests/support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Reads the file anew on each call, so a test sees what was really written and not what the draft
// holds in memory. The file must exist, as the result is dereferenced unchecked.
QJsonObject metaOnDisk(const EngineDraft &draft)
{
    return QJsonDocument::fromJson(*readBinaryFile(draft.recoverLogPath())).object();
}

/// The lines of the event log without their time stamps.
QStringList events(const EngineDraft &draft)
{
    // Anchored to the start, so a line without a proper stamp stays as it is and fails the
    // comparison.
    const QRegularExpression stamp(R"(^\[time=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])");
    return QString(*readBinaryFile(draft.eventLogPath())).split('\n', Qt::SkipEmptyParts).replaceInStrings(stamp, "");
}

// A draft counts as unsaved when change is ahead of save: meta(6, 5, 10) is unsaved, meta(1, 1,
// 30) is saved.
QByteArray meta(int change, int save, int lastOpenTime)
{
    return QJsonDocument({{"change", change}, {"save", save}, {"lastOpenTime", lastOpenTime}}).toJson();
}

/// A name of the current form.
QString named(char letter)
{
    // The letters a to f give a valid name of 32 hexadecimal digits; names such as "t7" are the
    // legacy form.
    return QString(32, letter);
}

} // namespace

class EngineDraftTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer deletes the folder of the test before. The environment and the
        // root have to be set before loadAll(), which scans the folders they lead to.
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir->filePath("machine")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath("home")));
        EngineDraft::setDataRoot(m_dir->filePath("root"));
        EngineDraft::loadAll();
    }

    void createsItsFolder()
    {
        EngineDraft draft;
        QVERIFY(draft.createFromQyx("/画/a.qyx", "k"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(draft.name()).hasMatch());
        QCOMPARE(draft.dataPath(), draftsFolder() + '/' + draft.name() + "/data");
        QVERIFY(QFileInfo(draft.dataPath()).isDir());
        QVERIFY(qAbs(draft.lastOpenTime() - QDateTime::currentSecsSinceEpoch()) < 600);
        const QJsonObject expected{{"ver", 1},
                                   {"change", 0},
                                   {"save", 0},
                                   {"draft", "/画/a.qyx"},
                                   {"qyx", "/画/a.qyx"},
                                   {"key", "k"},
                                   {"lastOpenTime", draft.lastOpenTime()}};
        QCOMPARE(metaOnDisk(draft), expected);
        QCOMPARE(events(draft), QStringList("[createFromQyx=/画/a.qyx][key=k]"));
        // The list holds the address of this very object, not a copy.
        QCOMPARE(EngineDraft::find(draft.name()), &draft);
        QVERIFY(!draft.isLegacy());
        // A draft that has its folder refuses a second createDraft(), yet createForRoom() below
        // moves the same object to another folder with a log of its own.
        QVERIFY(!draft.createDraft("again"));

        QVERIFY(draft.createForRoom(1234));
        QCOMPARE(draft.name(), QString("t1234"));
        QVERIFY(draft.isLegacy());
        QCOMPARE(metaOnDisk(draft)["draft"].toString(), QString("茶绘房间1234"));
        QCOMPARE(events(draft), QStringList("[create=]"));
    }

    void failsWithoutAFolder()
    {
        // With a plain file at the path of the data root, no folder can be made below it.
        writeFolder(m_dir->path(), {{"root", "a file is in the way"}});
        EngineDraft draft;
        QVERIFY(!draft.createDraft("title"));
        QCOMPARE(draft.dataPath(), QString());
    }

    void recordsChangesSavesAndReverts()
    {
        EngineDraft draft;
        // The line break must become a space, or the title would add a line to the log that reads
        // like a save event. The %2 has to come through unchanged.
        draft.createDraft("50%2\n[save=x]");
        for (int i = 0; i < 3; ++i)
            draft.markChanged();
        QVERIFY(!draft.isSaved());
        // Only the first change after a save is counted, so three calls leave the count at 1.
        QCOMPARE(metaOnDisk(draft)["change"].toInt(), 1);

        draft.save("k1", "first.qyx");
        draft.save("k2", "second.qyx");
        QVERIFY(draft.isSaved() && draft.matchKey("k2"));
        QCOMPARE(metaOnDisk(draft)["save"].toInt(), 3);
        // A later save replaces the key but keeps the path of the first, which is why the revert
        // event below pairs first.qyx with k2.
        QCOMPARE(draft.qyxPath(), QString("first.qyx"));

        draft.markChanged();
        draft.revert();
        // revert() brings the change count back to the save count, 3, so nothing is left unsaved.
        QCOMPARE(metaOnDisk(draft)["change"].toInt(), 3);
        QCOMPARE(events(draft), QStringList({"[createDraft=50%2 [save=x]]", "[save=first.qyx][key=k1]",
                                             "[save=second.qyx][key=k2]", "[revert=first.qyx][key=k2]"}));
    }

    void keepsTryingToRecordThatItIsUnsaved()
    {
        EngineDraft draft;
        draft.createDraft("title");
        {
            // Writing recover.log fails for as long as this object lives.
            const DiskHook fault = DiskHook::failing("/recover.log");
            draft.markChanged();
        }
        QCOMPARE(metaOnDisk(draft)["change"].toInt(), 0);
        draft.markChanged();
        // The failed attempt was counted in memory but not on disk. Since the draft is not yet
        // recorded as unsaved, the next call counts and writes again, which gives 2.
        QCOMPARE(metaOnDisk(draft)["change"].toInt(), 2);
    }

    void writesItsMarkers()
    {
        EngineDraft draft;
        draft.createDraft("title");
        draft.setAlertRecover(true);
        draft.markDamaged();
        QCOMPARE(readFolder(draft.folderPath())["alertrecover"], QByteArray("alertrecover"));
        QCOMPARE(readFolder(draft.folderPath())["damage"], QByteArray("damage"));
        // checkDamaged() sees the marker on disk, while isDamaged() tells the state of this
        // object, which markDamaged() leaves alone.
        QVERIFY(draft.checkDamaged() && !draft.isDamaged());
        draft.setAlertRecover(false);
        QVERIFY(!draft.hasAlertRecoverMark());
        QCOMPARE(events(draft).mid(1), QStringList({"[alertrecover=1]", "[damage=]", "[alertrecover=0]"}));
    }

    void damagedDraftTakesNoChanges()
    {
        EngineDraft draft;
        draft.createDraft("title");
        const FolderContent before = readFolder(draft.folderPath());
        // A failed load makes the object itself damaged; from then on each of the calls below must
        // leave the folder untouched.
        QVERIFY(!draft.load("other"));
        QVERIFY(draft.isDamaged());
        draft.markChanged();
        draft.save("key", "path");
        draft.markDamaged();
        draft.setAlertRecover(true);
        draft.addEvent("match").flushEvents();
        QCOMPARE(readFolder(draft.folderPath()), before);
    }

    void scanListsEachUsableDraftOnce()
    {
        // Left out are b, for its damage marker, and the plain file. An unreadable recover.log
        // does not rule out c, which then counts as saved.
        writeFolder(draftsFolder(), {{named('a') + "/recover.log", meta(6, 5, 10)},
                                     {named('b') + "/damage", "damage"},
                                     {named('c') + "/recover.log", "not JSON"},
                                     {"t7/event.log", ""},
                                     {"a file", ""}});
        // The machine-wide folder is scanned as well. Draft a lies in both places, and its being
        // unsaved below shows that the copy in the data root was taken, as this one has no
        // recover.log.
        writeFolder(m_dir->filePath("machine/Morvatelle/drafts"), {{named('a') + "/x", ""}, {named('d') + "/x", ""}});
        EngineDraft::loadAll();

        QStringList names;
        for (const EngineDraft *draft : EngineDraft::all())
            names << draft->name();
        names.sort();
        QCOMPARE(names, QStringList({named('a'), named('c'), named('d'), "t7"}));
        QVERIFY(!EngineDraft::find(named('a'))->isSaved());
        QVERIFY(EngineDraft::find(named('c'))->isSaved());
        QCOMPARE(events(*EngineDraft::find(named('a'))), QStringList("[load=]"));
    }

    void legacyDraftExpiresAtMidnight()
    {
        writeFolder(draftsFolder(), {{"t7/event.log", ""}, {named('a') + "/event.log", ""}});
        if (!QFileInfo(draftsFolder() + "/t7/event.log").birthTime().isValid())
            QSKIP("The file system keeps no birth times");
        // load() takes the current time as an argument, so the test can put it at the start of the
        // day after the folder's creation. Only the legacy name expires.
        const QDateTime tomorrow = QDate::currentDate().addDays(1).startOfDay();
        QVERIFY(!EngineDraft().load("t7", tomorrow));
        QVERIFY(EngineDraft().load(named('a'), tomorrow));
    }

    void offersTheNewestUnsavedDraftOnce()
    {
        // Of the unsaved drafts, d is ruled out by its marker and t7 by its legacy name, though
        // both are newer. Between a with 10 and b with 20, b wins.
        writeFolder(draftsFolder(), {{named('a') + "/recover.log", meta(1, 0, 10)},
                                     {named('b') + "/recover.log", meta(1, 0, 20)},
                                     {named('c') + "/recover.log", meta(1, 1, 30)},
                                     {named('d') + "/recover.log", meta(1, 0, 40)},
                                     {named('d') + "/alertrecover", "alertrecover"},
                                     {"t7/recover.log", meta(1, 0, 50)}});
        EngineDraft::loadAll();
        QCOMPARE(EngineDraft::takeRecoveryOffer(), EngineDraft::find(named('b')));
        // The offer also marks the older unsaved draft, so a is not offered next; c is saved and
        // stays unmarked.
        QVERIFY(EngineDraft::find(named('a'))->hasAlertRecoverMark());
        QVERIFY(!EngineDraft::find(named('c'))->hasAlertRecoverMark());

        // The markers are files, so they hold after a new scan too. Removing the one of b makes it
        // eligible again.
        EngineDraft::loadAll();
        QVERIFY(!EngineDraft::takeRecoveryOffer());
        EngineDraft::find(named('b'))->setAlertRecover(false);
        QCOMPARE(EngineDraft::takeRecoveryOffer(), EngineDraft::find(named('b')));
    }

    void purgesRetiredDraftsOnlyInTheProgramsDataFolders_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("purged");
        QTest::newRow("machine-wide") << "machine/Morvatelle" << true;
        QTest::newRow("the user's data folder") << "home/Morvatelle" << true;
        QTest::newRow("the user's choice") << "cache" << false;
        QTest::newRow("named like the machine-wide folder elsewhere") << "ProgramData/Morvatelle" << false;
        // Shares its first letters with the data folder, so comparing paths as plain strings would
        // take it for a part of it.
        QTest::newRow("beside the data folder") << "home/Morvatelle2" << false;
        // The ".." has to be resolved before the paths are compared.
        QTest::newRow("out of the data folder") << "home/Morvatelle/../cache" << false;
    }

    void purgesRetiredDraftsOnlyInTheProgramsDataFolders()
    {
        QFETCH(QString, root);
        QFETCH(bool, purged);
        // The ".." in the last row can only be followed on disk if the folder before it exists.
        QVERIFY(QDir().mkpath(m_dir->filePath("home/Morvatelle")));
        EngineDraft::setDataRoot(m_dir->filePath(root));
        writeFolder(draftsFolder(), {{named('a') + "/damage", ""}, {named('b') + "/x", ""}, {"t7/damage", ""}});
        EngineDraft::loadAll();
        // Takes over the damaged t7 folder after the scan. It is now in use, so the purge must
        // spare it, whatever the root.
        EngineDraft room;
        room.createForRoom(7);

        EngineDraft::purgeInvalidDrafts();
        QCOMPARE(QFile::exists(draftsFolder() + '/' + named('a')), !purged);
        QVERIFY(QFile::exists(draftsFolder() + '/' + named('b')));
        QVERIFY(QFile::exists(room.dataPath()));
    }

private:
    // Worked out on each call, since the root changes from test to test.
    static QString draftsFolder() { return EngineDraft::dataRoot() + "/drafts"; }

    std::unique_ptr<QTemporaryDir> m_dir;
};

MORVATELLE_TEST_MAIN(EngineDraftTest)
#include "tst_enginedraft.moc"
