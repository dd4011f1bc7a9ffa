/*
 * Drives the settings service against real temporary folders: tests fill a Setting or submit raw
 * documents to a SettingStorage, stop the writer, then load the same folder again and compare what
 * comes back. Some plant bytes in s.dat and its sibling files first, so that loading meets
 * damaged, newer and half-finished states. The writer has to be stopped before a file is
 * inspected, because a submitted document reaches the disk no later than that stop. ToastSpy
 * collects what the user is told while a Setting is constructed. The last test leaves the writing
 * to a helper process and kills it at varying moments.
 */
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// Returns empty bytes both for a file that cannot be opened and for an empty one, so a test that
// cares about the difference checks existence separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check returns only from this helper: the test is marked as failed, but the body of the
// calling test keeps running.
void writeAll(const QString &path, const QByteArray &bytes)
{
    // The local QFile closes, and so flushes, when the helper returns; a Setting built right
    // afterwards sees all the bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds the bytes of a valid s.dat: compact JSON run through qCompress, which puts the
// uncompressed length in four big-endian bytes ahead of the zlib stream. The damage rows below cut
// and alter exactly this layout.
QByteArray settingsFile(const QJsonObject &document)
{
    return qCompress(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// A minimal document that loads. The width acts as a marker telling which of several writes
// survived, and the version is a parameter so that a row can claim a format newer than the current
// one.
QJsonObject withWidth(int width, int version = SettingStorage::FormatVersion)
{
    return {{"formatVersion", version}, {"Menu", QJsonObject{{"lastBuildCanvasWidth", width}}}};
}

/// The files of the folder other than the ones the storage writes itself.
QStringList setAsideFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    // What remains after removing these three names is what a load has moved out of the way, so an
    // empty list means that nothing was judged unusable.
    for (const char *own : {"s.dat", "s.dat.new", "s.dat.old"})
        names.removeAll(own);
    return names;
}

} // namespace

// Each test that touches the disk makes its own QTemporaryDir, so no test depends on files left by
// another. A slot ending in _data supplies the rows for the slot of the same name.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Gives fields values that differ from what a new Setting holds, then expects them in a second
    // Setting on the same folder. A few are set precisely because they must not return:
    // isPlayingAnimation, device, lastBuildPpi, showAnimation, inTeamMode, and the cover and
    // member texts of a topic.
    void everySectionComesBackInTheNextRun()
    {
        QTemporaryDir folder;
        {
            // The inner block destroys the first Setting before the second opens the folder, so
            // the values can only travel through the file.
            Setting first(folder.path());
            first.runTime.tabletInterfaceTypeV2 = 1;
            first.runTime.renderModeV2 = 1;
            first.runTime.scaleAlgorithm = 2;
            first.runTime.cacheFolder = "/somewhere/cache";
            first.runTime.isPlayingAnimation = true;
            first.user.id = 42;
            first.user.phone = "13800000000";
            first.user.nick = "画家";
            first.user.avatar = "https://example.invalid/a.png";
            first.user.tokenTime = 7200;
            first.user.token = "secret";
            first.user.device = "memory only";
            first.user.overTime = QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7));
            first.user.isPhoneSeted = true;
            // The later of the two calls ends up at index 0, which is why "draft-b" is expected
            // ahead of "/a.qyx" below.
            first.menu.addRecentOpen("/a.qyx", false);
            first.menu.addRecentOpen("draft-b", true);
            first.menu.showNavigator = false;
            first.menu.colorAndBrushOnRightSide = true;
            first.menu.navigatorAndLayerOnRightSide = false;
            first.menu.colorTopOfBrush = false;
            first.menu.lastBuildCanvasWidth = 1920;
            first.menu.lastBuildCanvasHeight = 1080;
            first.menu.lastBuildPpi = 144;
            first.menu.showAnimation = true;
            first.colorPanel.showHsvSlider = false;
            first.colorPanel.showHistoryColor = true;
            first.colorPanel.color1 = QColor("#123456");
            first.colorPanel.color2 = QColor("#abcdef");
            first.colorPanel.historyColors()->colors = {QColor("#010203")};
            first.colorPanel.groups().first()->isChecked = true;
            setting::ColorGroup *own = first.colorPanel.addGroup("我的");
            own->isChecked = true;
            own->colors = {QColor("#ff0000"), QColor("#00ff00")};
            first.colorPanel.addGroup("第二组");
            first.penPanel.openedGroupIds = {"p1", "p2"};
            first.publish.historyTopics = {{5, "cover", "话题", "members"}};
            first.layerPanel.openTouGuangTai = true;
            first.layerPanel.touGuangTaiOpacity = 55;
            first.team.inTeamMode = true;
            // Plain assignments announce nothing by themselves, so the mark comes after the last
            // of them. Only the layer panel is marked here, yet sections such as publish are
            // expected back too: a save covers the whole document, not just the marked section.
            first.layerPanel.markChanged();
            QVERIFY(first.stopWriter());
        }

        // Created before the Setting, because loading, and with it a possible toast, happens in
        // the constructor.
        ToastSpy toasts;
        Setting next(folder.path());
        QCOMPARE(toasts.take(), QStringList());
        QCOMPARE(next.runTime.tabletInterfaceTypeV2, 1);
        QCOMPARE(next.runTime.renderModeV2, 1);
        QCOMPARE(next.runTime.scaleAlgorithm, 2);
        QCOMPARE(next.runTime.cacheFolder, "/somewhere/cache");
        // The path is derived from cacheFolder rather than set by the test, so moving the cache
        // folder moves the shortcuts file with it.
        QCOMPARE(next.runTime.shortcutsPath(), "/somewhere/cache/shortcuts");
        // Was true in the first run; this state lasts only as long as the process.
        QCOMPARE(next.runTime.isPlayingAnimation, false);
        QCOMPARE(next.user.id, 42);
        QCOMPARE(next.user.phone, "13800000000");
        QCOMPARE(next.user.nick, "画家");
        QCOMPARE(next.user.avatar, "https://example.invalid/a.png");
        QCOMPARE(next.user.tokenTime, 7200);
        QCOMPARE(next.user.token, "secret");
        QCOMPARE(next.user.device, QString());
        QCOMPARE(next.user.overTime, QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(next.user.isPhoneSeted, true);
        QCOMPARE(next.menu.recentOpens.size(), 2);
        QCOMPARE(next.menu.recentOpens[0].path, "draft-b");
        QCOMPARE(next.menu.recentOpens[0].isDraft, true);
        QCOMPARE(next.menu.recentOpens[1].path, "/a.qyx");
        // addRecentOpen() is given no time, so the exact value is unknown here and only its
        // validity can be checked.
        QVERIFY(next.menu.recentOpens[1].time.isValid());
        QCOMPARE(next.menu.showNavigator, false);
        QCOMPARE(next.menu.colorAndBrushOnRightSide, true);
        QCOMPARE(next.menu.navigatorAndLayerOnRightSide, false);
        QCOMPARE(next.menu.colorTopOfBrush, false);
        QCOMPARE(next.menu.lastBuildCanvasWidth, 1920);
        QCOMPARE(next.menu.lastBuildCanvasHeight, 1080);
        // Was set to 144. Width and height of the last new canvas are kept, its ppi is not.
        QCOMPARE(next.menu.lastBuildPpi, 0);
        QCOMPARE(next.menu.showAnimation, false);
        QCOMPARE(next.colorPanel.showHsvSlider, false);
        QCOMPARE(next.colorPanel.showHistoryColor, true);
        QCOMPARE(next.colorPanel.color1, QColor("#123456"));
        QCOMPARE(next.colorPanel.color2, QColor("#abcdef"));
        QCOMPARE(next.colorPanel.historyColors()->colors, QList<QColor>{QColor("#010203")});
        const QList<setting::ColorGroup *> groups = next.colorPanel.groups();
        // The built-in group comes first, followed by the two added ones in the order of their
        // addGroup() calls.
        QCOMPARE(groups.size(), 3);
        QVERIFY(groups[0]->isBuiltIn());
        QCOMPARE(groups[0]->isChecked, true);
        // The test never set these colours; for the built-in group only the checked flag was
        // changed.
        QCOMPARE(groups[0]->colors.size(), 20);
        QCOMPARE(groups[1]->name, "我的");
        QVERIFY(!groups[1]->isBuiltIn());
        QCOMPARE(groups[1]->isChecked, true);
        QCOMPARE(groups[1]->colors, (QList<QColor>{QColor("#ff0000"), QColor("#00ff00")}));
        QCOMPARE(groups[2]->name, "第二组");
        QCOMPARE(groups[2]->isChecked, false);
        QCOMPARE(next.penPanel.openedGroupIds, (QSet<QString>{"p1", "p2"}));
        QCOMPARE(next.publish.historyTopics.size(), 1);
        QCOMPARE(next.publish.historyTopics[0].id, 5);
        QCOMPARE(next.publish.historyTopics[0].name, "话题");
        // Of a topic only the id and the name are stored, so the cover and member texts given
        // above come back empty.
        QCOMPARE(next.publish.historyTopics[0].coverUrl, QString());
        QCOMPARE(next.publish.historyTopics[0].memberText, QString());
        QCOMPARE(next.layerPanel.openTouGuangTai, true);
        QCOMPARE(next.layerPanel.touGuangTaiOpacity, 55);
        QCOMPARE(next.team.inTeamMode, false);
    }

    // Reads the raw JSON by key instead of going through a second Setting. A key renamed in both
    // the writing and the reading code would pass a round trip but would lose the values in
    // existing files; here it fails. The keys are therefore fixed exactly as spelled,
    // "buildinGroupChecked" included.
    void theStoredLayoutUsesTheKnownKeys()
    {
        QTemporaryDir folder;
        {
            Setting setting(folder.path());
            setting.colorPanel.addGroup("g")->colors = {QColor(1, 2, 3)};
            setting.user.overTime = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5));
            setting.user.tokenTime = 99;
            setting.user.markChanged();
            QVERIFY(setting.stopWriter());
        }
        const QJsonObject document = QJsonDocument::fromJson(qUncompress(readAll(folder.filePath("s.dat")))).object();
        QCOMPARE(document.value("formatVersion").toInt(), 1);
        const QJsonObject colors = document.value("ColorPanel").toObject();
        QCOMPARE(colors.value("color1").toString(), "#ff0000");
        QCOMPARE(colors.value("color2").toString(), "#0000ff");
        QCOMPARE(colors.value("showHsvSlider").toBool(), true);
        QCOMPARE(colors.value("buildinGroupChecked").toBool(), false);
        QCOMPARE(colors.value("historyColors").toObject().value("name").toString(), "记忆色");
        const QJsonArray own = colors.value("selfColorsGroups").toArray();
        QCOMPARE(own.size(), 1);
        // Colours are stored as "#rrggbb" text, so QColor(1, 2, 3) becomes "#010203".
        QCOMPARE(own[0].toObject(),
                 (QJsonObject{{"name", "g"}, {"isChecked", false}, {"colors", QJsonArray{"#010203"}}}));
        const QJsonObject tokenInfo = document.value("User").toObject().value("tokenInfo").toObject();
        // The number is stored as text: toString() on a JSON number would yield an empty string,
        // not "99".
        QCOMPARE(tokenInfo.value("t").toString(), "99");
        QCOMPARE(tokenInfo.value("overTime").toString(), "2027-01-02 03:04:05");
        // Values that do not outlive the run are left out of the file altogether, rather than
        // written and ignored on reading.
        QVERIFY(!document.contains("Team"));
        QVERIFY(!document.value("Menu").toObject().contains("lastBuildPpi"));
    }

    void thePaintFileBoundIsReadOnlyAsAWholeNumberOfBytes_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<qint64>("bound");
        // 268435456 bytes, the bound that applies whenever the stored value is not usable. The
        // cast makes the product a 64-bit one.
        const qint64 standard = qint64(256) * 1024 * 1024;
        QTest::newRow("none") << QJsonValue() << standard;
        QTest::newRow("a bound") << QJsonValue(1048576.0) << qint64(1048576);
        QTest::newRow("zero") << QJsonValue(0.0) << standard;
        QTest::newRow("negative") << QJsonValue(-5.0) << standard;
        QTest::newRow("a fraction") << QJsonValue(1.5) << standard;
        // A whole number, but far beyond what a qint64 can hold, so it has to be refused before
        // any conversion.
        QTest::newRow("far too large") << QJsonValue(1e300) << standard;
        // Digits inside a string are not converted; only a JSON number counts.
        QTest::newRow("text") << QJsonValue("1048576") << standard;
    }

    void thePaintFileBoundIsReadOnlyAsAWholeNumberOfBytes()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(qint64, bound);
        setting::RunTime runTime;
        // Checks the starting value first, so that a row expecting the standard bound proves that
        // fromJson() ended on it.
        QCOMPARE(runTime.roomPaintFileLimit, qint64(256) * 1024 * 1024);
        QJsonObject json;
        if (!stored.isUndefined())
            json.insert("roomPaintFileLimit", stored);
        runTime.fromJson(json);
        QCOMPARE(runTime.roomPaintFileLimit, bound);
        // A refused value is not written back: toJson() gives the bound in force. JSON numbers are
        // doubles, and both bounds used here are exact as doubles.
        QCOMPARE(runTime.toJson().value("roomPaintFileLimit").toDouble(), double(bound));
    }

    // Separates two cases that are easily merged. If the ColorPanel object exists but lacks its
    // flags, they read as false, even showHsvSlider, which is true in a new Setting. A missing
    // colour, in contrast, keeps its default.
    void aColourPanelObjectWithoutItsFlagsReadsThemAsFalse()
    {
        QTemporaryDir folder;
        writeAll(folder.filePath("s.dat"), settingsFile({{"formatVersion", 1}, {"ColorPanel", QJsonObject{}}}));
        Setting setting(folder.path());
        QCOMPARE(setting.colorPanel.showHsvSlider, false);
        QCOMPARE(setting.colorPanel.showHistoryColor, false);
        QCOMPARE(setting.colorPanel.groups().first()->isChecked, false);
        QCOMPARE(setting.colorPanel.color1, QColor("#ff0000"));

        QTemporaryDir empty;
        // With no file at all the defaults stay untouched, so the same flag is true here.
        const Setting fresh(empty.path());
        QCOMPARE(fresh.colorPanel.showHsvSlider, true);
        QCOMPARE(fresh.colorPanel.groups().first()->name, "基本色");
        QCOMPARE(fresh.colorPanel.groups().first()->colors.first(), QColor("#000000"));
        QCOMPARE(fresh.colorPanel.groups().first()->colors.last(), QColor("#4a4266"));
    }

    void addingAGroupAnnouncesAndSavesIt()
    {
        QTemporaryDir folder;
        Setting setting(folder.path());
        // addGroup() must emit changed exactly once and before it returns, since the test runs no
        // event loop in between. It also triggers the save itself: no markChanged() follows.
        QSignalSpy changed(&setting.colorPanel, &setting::ColorPanel::changed);
        setting::ColorGroup *group = setting.colorPanel.addGroup("新组");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(setting.colorPanel.groups().last(), group);
        QVERIFY(!group->id().isEmpty());
        QVERIFY(group->id() != setting.colorPanel.groups().first()->id());
        QVERIFY(setting.stopWriter());
        // toJson() writes characters outside ASCII as plain UTF-8, so the name can be searched for
        // as bytes.
        QVERIFY(QJsonDocument::fromJson(qUncompress(readAll(folder.filePath("s.dat")))).toJson().contains("新组"));
    }

    void theRecentListKeepsAHundredNewestFirst()
    {
        setting::Menu menu;
        // Adds /w0 to /w104; the cap of 100 drops the five oldest, leaving /w104 down to /w5.
        for (int i = 0; i < 105; ++i)
            menu.addRecentOpen(QString("/w%1.qyx").arg(i), false);
        // /w50 is already listed, so it moves to the front instead of being added twice. The
        // length stays at 100 and /w5 must survive: trimming before the old entry is removed would
        // lose it.
        menu.addRecentOpen("/w50.qyx", false);
        QCOMPARE(menu.recentOpens.size(), 100);
        QCOMPARE(menu.recentOpens[0].path, "/w50.qyx");
        QCOMPARE(menu.recentOpens[1].path, "/w104.qyx");
        QCOMPARE(menu.recentOpens.last().path, "/w5.qyx");
    }

    void logoutForgetsTheAccountAndSaves()
    {
        QTemporaryDir folder;
        {
            Setting setting(folder.path());
            setting.user.id = 3;
            setting.user.token = "t";
            setting.user.nick = "n";
            QSignalSpy infos(&setting.user, &setting::User::userInfoChanged);
            setting.user.logout();
            // logout() clears the fields without emitting userInfoChanged, so code that has to
            // react to a logout cannot wait for that signal.
            QCOMPARE(infos.size(), 0);
            QVERIFY(setting.stopWriter());
        }
        const Setting next(folder.path());
        QCOMPARE(next.user.id, 0);
        QCOMPARE(next.user.token, QString());
        QCOMPARE(next.user.nick, QString());
    }

    void enteringARoomResetsTheSeatsOnce()
    {
        QTemporaryDir folder;
        Setting setting(folder.path());
        QSignalSpy entered(&setting.team, &setting::Team::enterTeamMode);
        QSignalSpy left(&setting.team, &setting::Team::enterPersonalMode);
        QSignalSpy exits(&setting.team, &setting::Team::prepareExitRoom);
        setting.team.roomId = 9;
        setting.team.ownerId = 4;
        setting.team.myLayerId = 8;
        setting.team.leaving = true;
        setting.team.enter();
        // A different seat is set between the two enter() calls. The second call finds the mode
        // already on and must do nothing: another reset would wipe the 3, and another signal would
        // make the count 2.
        setting.team.myLayerId = 3;
        setting.team.enter();
        QCOMPARE(entered.size(), 1);
        QCOMPARE(setting.team.myLayerId, 3);
        QCOMPARE(setting.team.leaving, false);
        QCOMPARE(setting.team.roomId, 9);
        // Being master means that ownerId equals the id of the logged-in user: 4 against 0 here, 4
        // against 4 after the next line.
        QVERIFY(!setting.team.isMaster());
        setting.user.id = 4;
        QVERIFY(setting.team.isMaster());
        // exitRoom() hands its argument on through prepareExitRoom. The mode is ended by leave(),
        // whose second call emits nothing.
        setting.team.exitRoom(true);
        QCOMPARE(exits.takeFirst(), QVariantList{true});
        setting.team.leave();
        setting.team.leave();
        QCOMPARE(left.size(), 1);
        QVERIFY(!setting.team.inTeamMode);
    }

    void theNewestDocumentWinsAndIsWrittenAtTheStop()
    {
        QTemporaryDir folder;
        {
            // The hour is far longer than the test runs, so stop() itself has to bring the last
            // document to disk instead of waiting for the interval.
            SettingStorage storage(folder.path(), std::chrono::hours(1));
            for (int width = 1; width <= 200; ++width)
                storage.submit(withWidth(width));
            QVERIFY(storage.stop());
            // How many of the 200 documents were written on the way is left open; only the last
            // one is certain to arrive.
            QVERIFY(storage.writeCount() >= 1);
            // Submitted after the stop, so it is dropped: the file still holds 200, not 999.
            storage.submit(withWidth(999));
        }
        const SettingStorage::Loaded loaded = SettingStorage::load(folder.path());
        QCOMPARE(loaded.outcome, SettingStorage::Loaded::Read);
        QCOMPARE(loaded.document.value("Menu").toObject().value("lastBuildCanvasWidth").toInt(), 200);
    }

    // The second write moves the file with width 1 to s.dat.old and puts width 2 in s.dat, leaving
    // no s.dat.new behind.
    void aRewriteKeepsTheFormerFileAsTheOlderCopy()
    {
        QTemporaryDir folder;
        QVERIFY(SettingStorage::write(folder.path(), withWidth(1)));
        QVERIFY(SettingStorage::write(folder.path(), withWidth(2)));
        QVERIFY(!QFile::exists(folder.filePath("s.dat.new")));
        QCOMPARE(QJsonDocument::fromJson(qUncompress(readAll(folder.filePath("s.dat.old"))))
                     .object()
                     .value("Menu")
                     .toObject()
                     .value("lastBuildCanvasWidth")
                     .toInt(),
                 1);
        // Dying between the two renames leaves only the older copy and the new file.
        QVERIFY(QFile::rename(folder.filePath("s.dat"), folder.filePath("s.dat.new")));
        // s.dat.new is complete here and holds width 2, yet the load takes width 1 from the older
        // copy. It still reports Read, so the user would notice at most the loss of the latest
        // change.
        const SettingStorage::Loaded loaded = SettingStorage::load(folder.path());
        QCOMPARE(loaded.outcome, SettingStorage::Loaded::Read);
        QCOMPARE(loaded.document.value("Menu").toObject().value("lastBuildCanvasWidth").toInt(), 1);
    }

    void theSettingsAreReadableOnlyByTheUser()
    {
        // They hold the login token. Files left readable to others by an earlier program are narrowed too.
        QTemporaryDir folder;
        const QFileDevice::Permissions open = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup
                                              | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteOther;
        writeAll(folder.filePath("s.dat"), settingsFile(withWidth(1)));
        // Opening an existing file keeps its permissions, so a leftover s.dat.new that is open to
        // everyone would pass them on to s.dat unless the write deals with them.
        writeAll(folder.filePath("s.dat.new"), "left over");
        QVERIFY(QFile::setPermissions(folder.filePath("s.dat"), open));
        QVERIFY(QFile::setPermissions(folder.filePath("s.dat.new"), open));
        // Two writes by two routes, the static write() and then the writer of a SettingStorage.
        // After them s.dat holds width 3 and s.dat.old width 2.
        QVERIFY(SettingStorage::write(folder.path(), withWidth(2)));
        {
            SettingStorage storage(folder.path(), std::chrono::hours(1));
            storage.submit(withWidth(3));
            QVERIFY(storage.stop());
        }
        const QFileDevice::Permissions own = QFileDevice::ReadUser | QFileDevice::WriteUser;
        // On Unix, Qt reports owner flags next to the user flags, so a direct comparison with own
        // would fail. The mask drops them and keeps the execute bits, so that a stray one shows
        // up.
        const QFileDevice::Permissions anyone =
            open | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        for (const char *name : {"s.dat", "s.dat.old"})
            QCOMPARE(QFileInfo(folder.filePath(name)).permissions() & anyone, own);
        QCOMPARE(
            SettingStorage::load(folder.path()).document.value("Menu").toObject().value("lastBuildCanvasWidth").toInt(),
            3);

        // A fresh folder gets the same.
        QTemporaryDir fresh;
        QVERIFY(SettingStorage::write(fresh.path(), withWidth(4)));
        QCOMPARE(QFileInfo(fresh.filePath("s.dat")).permissions() & anyone, own);
    }

    void anUnusableFileIsSetAsideAndTheDefaultsAreUsed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("setAsideAs");
        const QByteArray good = settingsFile(withWidth(640));
        QTest::newRow("garbage") << QByteArray("this is not a settings file at all") << "设置文件已损坏，已使用默认设置"
                                 << "damaged";
        QTest::newRow("truncated") << good.left(good.size() / 2) << "设置文件已损坏，已使用默认设置"
                                   << "damaged";
        // The file exists, so zero bytes count as damage and it is set aside like the others.
        QTest::newRow("empty") << QByteArray() << "设置文件已损坏，已使用默认设置"
                               << "damaged";
        QByteArray flipped = good;
        // A zlib stream ends with a four-byte checksum, so the sixth byte from the end still
        // belongs to the compressed data. XOR with a non-zero value is certain to change it.
        flipped[flipped.size() - 6] = char(flipped[flipped.size() - 6] ^ 0x5a);
        QTest::newRow("one byte changed") << flipped << "设置文件已损坏，已使用默认设置"
                                          << "damaged";
        // The first four bytes claim an uncompressed length of 2147483647, while only eight bytes
        // follow. The load has to end as ordinary damage despite that claim.
        QTest::newRow("huge length header")
            << QByteArray("\x7f\xff\xff\xff garbage", 12) << "设置文件已损坏，已使用默认设置"
            << "damaged";
        // Decompresses and parses without error, but the top level is an array.
        QTest::newRow("not an object") << qCompress("[1, 2, 3]") << "设置文件已损坏，已使用默认设置"
                                       << "damaged";
        // The width could be read, but without formatVersion nothing says how to interpret the
        // document, so it is refused as a whole.
        QTest::newRow("without version") << settingsFile({{"Menu", QJsonObject{{"lastBuildCanvasWidth", 640}}}})
                                         << "设置文件已损坏，已使用默认设置"
                                         << "damaged";
        // An intact file from a later format gets its own toast and its own suffix, so it can be
        // told apart from a damaged one.
        QTest::newRow("newer version") << settingsFile(withWidth(640, SettingStorage::FormatVersion + 1))
                                       << "设置文件来自更新的版本，已使用默认设置"
                                       << "newer";
    }

    void anUnusableFileIsSetAsideAndTheDefaultsAreUsed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, toast);
        QFETCH(QString, setAsideAs);
        QTemporaryDir folder;
        writeAll(folder.filePath("s.dat"), bytes);

        ToastSpy toasts;
        Setting setting(folder.path());
        QCOMPARE(toasts.take(), QStringList{toast});
        // The default 0, not the 640 that several rows still contain: nothing is salvaged from a
        // refused file.
        QCOMPARE(setting.menu.lastBuildCanvasWidth, 0);
        QVERIFY(!QFile::exists(folder.filePath("s.dat")));
        const QStringList aside = setAsideFiles(folder.path());
        QCOMPARE(aside.size(), 1);
        // Only the beginning of the name is fixed; whatever follows the suffix is left open.
        QVERIFY2(aside[0].startsWith("s.dat." + setAsideAs), qPrintable(aside[0]));
        QCOMPARE(readAll(folder.filePath(aside[0])), bytes);

        // The next save does not touch the file set aside, and the run after it reads the new settings quietly.
        setting.menu.lastBuildCanvasWidth = 300;
        setting.menu.markChanged();
        QVERIFY(setting.stopWriter());
        QCOMPARE(readAll(folder.filePath(aside[0])), bytes);
        const Setting next(folder.path());
        QCOMPARE(toasts.take(), QStringList());
        QCOMPARE(next.menu.lastBuildCanvasWidth, 300);
    }

    void aDamagedFileFallsBackToTheOlderCopy()
    {
        QTemporaryDir folder;
        writeAll(folder.filePath("s.dat"), "damaged");
        writeAll(folder.filePath("s.dat.old"), settingsFile(withWidth(777)));
        ToastSpy toasts;
        const Setting setting(folder.path());
        // The toast differs from the one for defaults, since only the changes after the previous
        // save are lost.
        QCOMPARE(toasts.take(), QStringList{"设置文件已损坏，已恢复上一次保存的设置"});
        QCOMPARE(setting.menu.lastBuildCanvasWidth, 777);
        // The damaged s.dat has been moved away, while s.dat.old stays where it is and can serve
        // again if the program dies before the next save.
        QCOMPARE(setAsideFiles(folder.path()).size(), 1);
        QVERIFY(QFile::exists(folder.filePath("s.dat.old")));
    }

    // Each round starts a helper that writes documents with rising widths, kills it, and loads
    // whatever is on disk. The load must succeed every time without setting anything aside or
    // falling below this round's first width.
    void aWriterKilledAtAnyMomentLeavesReadableSettings()
    {
        QTemporaryDir folder;
        // The fixed seed repeats the same sequence of delays in every run, although the point the
        // writer has reached at the kill still varies.
        QRandomGenerator random(20261229);
        int first = 1;
        for (int round = 0; round < 40; ++round) {
            QProcess writer;
            writer.start(SERVICES_HELPER, {"write", folder.path(), QString::number(first)});
            QVERIFY2(writer.waitForReadyRead(60000), "the writer did not start");
            // The check on width below relies on this line arriving only once the document
            // numbered first is on disk, since the delay that follows can be zero.
            QCOMPARE(writer.readLine().trimmed(), "ready");
            // Between 0 and 19999 microseconds, so kills land at different stages of a write.
            QThread::usleep(random.bounded(20000));
            ::kill(pid_t(writer.processId()), SIGKILL);
            // The process must be gone before the folder is read; otherwise it could still change
            // files during the load.
            QVERIFY(writer.waitForFinished(60000));

            const SettingStorage::Loaded loaded = SettingStorage::load(folder.path());
            QVERIFY2(loaded.outcome == SettingStorage::Loaded::Read, qPrintable(QString("round %1").arg(round)));
            QVERIFY(loaded.setAside.isEmpty());
            const QJsonObject menu = loaded.document.value("Menu").toObject();
            const int width = menu.value("lastBuildCanvasWidth").toInt();
            QVERIFY2(width >= first, qPrintable(QString("round %1: %2 below %3").arg(round).arg(width).arg(first)));
            // The writer puts the same number into width, height and nick. Agreement among the
            // three shows that the document comes from one single write and is not a mixture.
            QCOMPARE(menu.value("lastBuildCanvasHeight").toInt(), width);
            QCOMPARE(loaded.document.value("User").toObject().value("nick").toString(),
                     QString("writer %1").arg(width));
            // The next writer starts above everything seen so far. If this round read 57, the next
            // begins at 58, and finding 57 again would mean that its own documents were lost.
            first = width + 1;
        }
        ToastSpy toasts;
        const Setting setting(folder.path());
        QCOMPARE(toasts.take(), QStringList());
        // first is already one past the last width read, so the final Setting must show first - 1.
        QCOMPARE(setting.menu.lastBuildCanvasWidth, first - 1);
        QCOMPARE(setAsideFiles(folder.path()), QStringList());
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file, not in a header.
MORVATELLE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
