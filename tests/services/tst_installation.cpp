/*
 * Checks what registering the program writes for the user's desktop, whether the desktop's own
 * tools accept it, and that unregistering takes it back. The tests point the XDG variables at
 * temporary folders before they register, because the target folders are looked up through the
 * process environment. One test reads the written files for each combination of flags; another
 * runs the real tools on them. The last one lets a helper process crash and examines the dump it
 * leaves.
 */
#include "app/CrashHandler.h"
#include "app/Installation.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

namespace {

QString readText(const QString &path)
{
    // A file that is missing or cannot be opened gives a null string, so callers use isEmpty() to
    // check that nothing was written.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// What a desktop tool said and how it ended.
struct ToolRun
{
    // Stays at -1 when the tool is missing, does not finish or crashes, so a check for 0 covers
    // these cases and `output` can serve as the failure message.
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString &tool, const QStringList &arguments, const QProcessEnvironment &environment)
{
    ToolRun run;
    // Searches the PATH of this process, not the one in `environment`.
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        run.output = tool + " is missing: scripts/install-packages.sh installs it";
        return run;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    // Brings the error stream into `output` too, so complaints printed there are seen by callers
    // that expect no output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(30000)) {
        // kill() only sends the signal. The second wait lets the process end before the QProcess
        // object is destroyed.
        process.kill();
        process.waitForFinished();
        run.output = tool + " did not finish";
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll()).trimmed();
    return run;
}

/// The value of a key of the launcher's "[Desktop Entry]" group.
QString entryValue(const QString &launcher, const QString &key)
{
    // The first line that begins with the key and "=" wins, whatever group it stands in, so the
    // main group has to come first in the text. For the key "Icon", five characters are cut off,
    // four for the key and one for the sign. A translated key such as "Name[de]=" does not match
    // "Name".
    for (const QString &line : launcher.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    void eachFlagWritesItsOwnFiles_data()
    {
        QTest::addColumn<int>("flags");
        // The flags are bits: 1 writes the launchers, 2 the file types and the install record, and
        // 3 both.
        QTest::newRow("none") << 0;
        QTest::newRow("launchers") << 1;
        QTest::newRow("file types") << 2;
        QTest::newRow("both") << 3;
    }

    void eachFlagWritesItsOwnFiles()
    {
        QFETCH(int, flags);
        QTemporaryDir dataHome;
        // Has to be set before registering, since `installationDataHome` follows this variable.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QCOMPARE(installationDataHome(), dataHome.path());
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // The desktop folder does not lie in the temporary data home, so a launcher there outlives
        // its row. Without this removal, the "file types" row would find the one written by the
        // "launchers" row and fail.
        QFile::remove(QDir(desktop).filePath("morvatelle.desktop"));

        registerInstallation(flags);

        const QString launcher = readText(dataHome.filePath("applications/morvatelle.desktop"));
        const QString onDesktop = readText(QDir(desktop).filePath("morvatelle.desktop"));
        const QString types = readText(dataHome.filePath("mime/packages/morvatelle.xml"));
        const QString record = dataHome.filePath("Morvatelle/install.ini");
        if (flags & 1) {
            QVERIFY(launcher.startsWith("[Desktop Entry]\n"));
            QVERIFY(launcher.contains("\nName=Morvatelle\n"));
            // arg() fills in only %1. The %f stays in the expected text; it is the launcher's
            // placeholder for the file to open. The quotes keep a program path with spaces in one
            // piece.
            QVERIFY(launcher.contains(QString("\nExec=\"%1\" %f\n").arg(QCoreApplication::applicationFilePath())));
            QVERIFY(launcher.contains("\nMimeType=application/x-morvatelle-qyx;application/x-morvatelle-bru;\n"));
            QCOMPARE(onDesktop, launcher);
            QVERIFY(QFile::permissions(QDir(desktop).filePath("morvatelle.desktop")) & QFile::ExeOwner);
        } else {
            QVERIFY(launcher.isEmpty());
            QVERIFY(onDesktop.isEmpty());
        }
        if (flags & 2) {
            QVERIFY(types.contains("<mime-type type=\"application/x-morvatelle-qyx\">"));
            QVERIFY(types.contains("<glob pattern=\"*.qyx\"/>"));
            QVERIFY(types.contains("<glob pattern=\"*.bru\"/>"));
            QVERIFY(types.contains("<comment>Morvatelle文件</comment>"));
            QSettings ini(record, QSettings::IniFormat);
            // Has to come before the first value is read. Qt 5 otherwise decodes INI files as
            // Latin-1, which would garble an install folder with other letters.
            ini.setIniCodec(QTextCodec::codecForName("UTF-8"));
            const QString folder = QCoreApplication::applicationDirPath();
            QCOMPARE(ini.value("Uninstall/DisplayName").toString(), "Morvatelle");
            QCOMPARE(ini.value("Uninstall/UninstallString").toString(), folder + "/vastrel");
            QCOMPARE(ini.value("Uninstall/InstallLocation").toString(), folder);
            QCOMPARE(ini.value("Uninstall/NoModify").toInt(), 1);
            QCOMPARE(ini.value("Uninstall/NoRepair").toInt(), 1);
            QCOMPARE(ini.value("Morvatelle/Path").toString(), folder);
        } else {
            QVERIFY(types.isEmpty());
            QVERIFY(!QFile::exists(record));
        }
    }

    void theDesktopsToolsTakeTheRegistration()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QProcessEnvironment before = environment;
        // Runs on every way out, including the early return of a failed QVERIFY, so later tests
        // get the former values back. `before` is declared earlier and so outlives the guard that
        // refers to it.
        const auto restore = qScopeGuard([&before] {
            for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
                qputenv(variable, QFile::encodeName(before.value(variable)));
        });
        // Each variable gets a folder of its own name and is set twice: in this process for Qt and
        // the registration, and in `environment` for the tools started by `runTool`.
        for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const QString folder = home.filePath(variable);
            QVERIFY(QDir().mkpath(folder));
            qputenv(variable, QFile::encodeName(folder));
            environment.insert(variable, folder);
        }
        // Only the user's own database: the system's could name another default.
        environment.insert("XDG_DATA_DIRS", home.filePath("none"));
        // The folder "none" is never created, so the search path leads nowhere. Leaving the
        // variable out would make the tools fall back to the system's default folders.
        environment.insert("XDG_CONFIG_DIRS", home.filePath("none"));
        // xdg-mime asks gio on this desktop, which reads the MIME database; on a desktop it does not know it asks
        // file(1), which knows no database at all.
        environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
        const QDir data(home.filePath("XDG_DATA_HOME"));
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Checked before registering, because a desktop path outside the temporary home would put
        // the launcher on the user's real desktop.
        QVERIFY(desktop.startsWith(home.path()));

        registerInstallation(3);

        const QStringList launchers = {data.filePath("applications/morvatelle.desktop"),
                                       QDir(desktop).filePath("morvatelle.desktop")};
        for (const QString &launcher : launchers) {
            QVERIFY2(QFile::exists(launcher), qPrintable(launcher));
            const ToolRun validation = runTool("desktop-file-validate", {launcher}, environment);
            // The output has to be empty as well, since the validator can print warnings and hints
            // and still exit with 0.
            QVERIFY2(validation.exitCode == 0 && validation.output.isEmpty(), qPrintable(validation.output));
        }
        // Compiles the XML packages into the database that type queries read, so it has to run
        // before the first xdg-mime call.
        const ToolRun update = runTool("update-mime-database", {data.filePath("mime")}, environment);
        QVERIFY2(update.exitCode == 0, qPrintable(update.output));

        QTemporaryDir documents;
        // QMap sorts by key and "画" comes before "笔", so `first()` further down gives the qyx
        // type.
        const QMap<QString, QString> types = {{"画.qyx", "application/x-morvatelle-qyx"},
                                              {"笔刷.bru", "application/x-morvatelle-bru"}};
        for (auto it = types.begin(); it != types.end(); ++it) {
            QFile document(documents.filePath(it.key()));
            QVERIFY(document.open(QIODevice::WriteOnly));
            // The length is given because the data contains zero bytes: 8 characters, 3 zeros and
            // one last byte make 12. Without it, write() would stop after the first 8.
            document.write("8E9E23DF\0\0\0\x22", 12);
            document.close();
            const ToolRun type = runTool("xdg-mime", {"query", "filetype", document.fileName()}, environment);
            QCOMPARE(type.output, it.value());
            // The answer is the launcher's file name, which ties the type to the file in the
            // applications folder.
            const ToolRun application = runTool("xdg-mime", {"query", "default", it.value()}, environment);
            QCOMPARE(application.output, QString("morvatelle.desktop"));
        }

        // The icons are in the user's icon theme under the names that the launcher and the file types give.
        const QString theme = data.filePath("icons/hicolor");
        const QString launcherIcon = entryValue(readText(launchers[0]), "Icon");
        // A bare name is looked up in the icon theme, while a name with a slash would be a path
        // and bypass it.
        QVERIFY(!launcherIcon.isEmpty() && !launcherIcon.contains('/'));
        QVERIFY(QFile::exists(QString("%1/48x48/apps/%2.png").arg(theme, launcherIcon)));
        QVERIFY(QFile::exists(QString("%1/scalable/apps/%2.svg").arg(theme, launcherIcon)));
        const QString fileTypes = readText(data.filePath("mime/packages/morvatelle.xml"));
        for (const QString &type : types) {
            // Works on a copy, as replace() changes the string in place.
            // "application/x-morvatelle-qyx" becomes "application-x-morvatelle-qyx", the form used
            // for icon names.
            const QString icon = QString(type).replace('/', '-');
            QVERIFY(fileTypes.contains(QString("<icon name=\"%1\"/>").arg(icon)));
            QVERIFY(QFile::exists(QString("%1/48x48/mimetypes/%2.png").arg(theme, icon)));
        }
        // Each picture has the size of its folder.
        QDirIterator pictures(theme, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (pictures.hasNext()) {
            const QString picture = pictures.next();
            // Takes the second part from the end of the folder path: for a picture in
            // "hicolor/48x48/apps" that is "48x48", the same form as the width and height put
            // together below.
            const QString sizeFolder = QFileInfo(picture).dir().path().section('/', -2, -2);
            const QImage image(picture);
            QCOMPARE(QString("%1x%2").arg(image.width()).arg(image.height()), sizeFolder);
            ++count;
        }
        // Keeps the loop from passing on too few pictures: the launcher icon and the two file type
        // icons, each at 48x48, already make three.
        QVERIFY(count >= 3);

        // Taking it back leaves the desktop without them.
        unregisterInstallation();
        for (const QString &launcher : launchers)
            QVERIFY(!QFile::exists(launcher));
        QCOMPARE(runTool("xdg-mime", {"query", "default", types.first()}, environment).output, QString());
        // The home was empty before registering, so any picture found here would be one that
        // unregistering left behind.
        QDirIterator left(theme, {"*.png", "*.svg"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
    }

    // The crash happens in a process of its own, so the test survives to read the dump.
    void aCrashLeavesADump()
    {
        QTemporaryDir folder;
        QProcess crasher;
        // Neither this test nor the helper's main() creates "dmps", so the crash handler has to.
        crasher.start(SERVICES_HELPER, {"crash", folder.filePath("dmps")});
        QVERIFY(crasher.waitForFinished(60000));
        // Writing the dump must not turn the crash into a normal exit. The helper returns 0 if its
        // bad write does not end it, and that fails here too.
        QCOMPARE(crasher.exitStatus(), QProcess::CrashExit);
        const QStringList dumps = QDir(folder.filePath("dmps")).entryList({"*.dmp"}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        // The uninstaller knows the program's dumps by their name.
        QVERIFY2(isCrashDumpName(dumps[0]), qPrintable(dumps[0]));
        // Neither the ending alone nor a dump's name with something added may count as a match.
        QVERIFY(!isCrashDumpName("notes-1.dmp") && !isCrashDumpName(dumps[0] + ".txt"));
        const QString dump = readText(folder.filePath("dmps/" + dumps[0]));
        // 11 is SIGSEGV on Linux, raised by the helper's write through a null pointer.
        QVERIFY2(dump.startsWith("signal 11\ntime "), qPrintable(dump));
        QVERIFY(dump.contains("\nbacktrace\n"));
        // The signal, time and backtrace lines account for three line ends. More than four means
        // that at least two further lines are there.
        QVERIFY2(dump.count('\n') > 4, qPrintable(dump));
    }
};

MORVATELLE_TEST_MAIN(TestInstallation)
#include "tst_installation.moc"
