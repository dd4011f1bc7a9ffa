/*
 * Registers the program with a freedesktop desktop by laying files into the user's data, desktop
 * and configuration folders, and takes them back again. registerInstallation and
 * unregisterInstallation both start from installationDataHome and build icon and record paths with
 * the same helpers, so removal finds what registration wrote. A desktop database tool runs only
 * after the file it indexes has been written or removed. No state is kept in memory: what lasts is
 * on disk, and registeredInstallPath reads the program folder back from the install record.
 * Failures are logged and never returned to the caller.
 */
#include "app/Installation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextCodec>

#include <utime.h>

namespace {

const QString DisplayName = "Morvatelle";
const QString LauncherName = "morvatelle.desktop";
// The order counts: fileTypesText ties the first entry to *.qyx and the second to *.bru.
const QStringList FileTypes = {"application/x-morvatelle-qyx", "application/x-morvatelle-bru"};
// Applies to each wait in runIfPresent, so a tool that hangs can hold the caller for this long
// twice, before and after it is killed.
constexpr int ToolTimeoutMs = 10000;
/// The launcher's icon in the icon theme; the program's own logo.
const QString ProgramIcon = "morvatelle";
const QString ProgramIconSource = ":/rc/svgs/logo.svg";
/// The sizes of the icons laid down as pictures; desktops look for 48 first.
const int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

/// The icon of a file type, named as the desktop's MIME database names it by default.
QString fileTypeIcon(const QString &type)
{
    // Works on a copy, because replace() changes the string in place:
    // "application/x-morvatelle-qyx" gives "application-x-morvatelle-qyx".
    return QString(type).replace('/', '-');
}

/// The document picture beside the program, the icon of both file types.
QString fileTypeIconSource()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("icons/file.png");
}

/// A program path as the launcher's Exec line needs it.
QString quotedForExec(const QString &path)
{
    QString escaped;
    // Only these four characters get a backslash, so "/opt/a$b" becomes "/opt/a\$b". The quotes
    // around the result keep a path with spaces together as one argument.
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return '"' + escaped + '"';
}

// Replaces the file as a whole or not at all: QSaveFile writes to a temporary file and only
// commit() puts it in place, so after a failure an earlier file is still intact. The result tells
// callers whether a follow-up step makes sense.
bool writeText(const QString &path, const QByteArray &text)
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qDebug() << "Cannot write" << path;
        return false;
    }
    return true;
}

QByteArray launcherText()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString icon = ProgramIcon;
    // "%f" survives the substitution, since arg() takes only a % followed by digits as a place.
    // All values go in with one call, so a "%1" inside the program's path is not replaced in turn.
    return QString("[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=%1\n"
                   "Exec=%2 %f\n"
                   "Icon=%3\n"
                   "Terminal=false\n"
                   "Categories=Graphics;2DGraphics;RasterGraphics;\n"
                   "MimeType=%4;\n")
        .arg(DisplayName, quotedForExec(program), icon, FileTypes.join(';'))
        .toUtf8();
}

QByteArray fileTypesText()
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "  <mime-type type=\"%1\">\n"
                   "    <comment>%3</comment>\n"
                   "    <icon name=\"%4\"/>\n"
                   "    <glob pattern=\"*.qyx\"/>\n"
                   "  </mime-type>\n"
                   "  <mime-type type=\"%2\">\n"
                   "    <comment>%3</comment>\n"
                   "    <icon name=\"%5\"/>\n"
                   "    <glob pattern=\"*.bru\"/>\n"
                   "  </mime-type>\n"
                   "</mime-info>\n")
        .arg(FileTypes[0], FileTypes[1], DisplayName + "文件", fileTypeIcon(FileTypes[0]), fileTypeIcon(FileTypes[1]))
        .toUtf8();
}

// The tools are optional: one that is not on the PATH is passed over silently. The exit code is
// not looked at.
void runIfPresent(const QString &tool, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return;
    QProcess process;
    process.start(path, arguments);
    // Also false when the tool could not be started, so that case is logged with the same words.
    if (!process.waitForFinished(ToolTimeoutMs)) {
        qDebug() << tool << "did not finish";
        process.kill();
        process.waitForFinished(ToolTimeoutMs);
    }
}

QString iconThemeFolder(const QString &dataHome)
{
    return QDir(dataHome).filePath("icons/hicolor");
}

/// Where an icon of the size (0: the scalable one) and context ("apps", "mimetypes") goes in the user's icon theme.
QString iconPath(const QString &dataHome, int size, const QString &context, const QString &name)
{
    // Size 48 with "apps" and "morvatelle" gives "icons/hicolor/48x48/apps/morvatelle.png"; size 0
    // gives "icons/hicolor/scalable/apps/morvatelle.svg".
    const QString sizeFolder = size > 0 ? QString("%1x%1").arg(size) : QString("scalable");
    const QString suffix = size > 0 ? ".png" : ".svg";
    return QDir(iconThemeFolder(dataHome)).filePath(sizeFolder + '/' + context + '/' + name + suffix);
}

/// Lays the picture down at every size into the user's icon theme; a vector picture also as the scalable icon.
void installIcon(const QString &dataHome, const QString &source, const QString &context, const QString &name)
{
    if (source.endsWith(".svg")) {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            writeText(iconPath(dataHome, 0, context, name), file.readAll());
    }
    for (const int size : IconSizes) {
        // A reader delivers its picture once, so each size needs a new one.
        QImageReader reader(source);
        // Invalid when the size cannot be told, as for a missing file; the size check then lets it
        // through and the failing read below reports it. A valid 100x100 PNG yields the icons from
        // 16 to 64 and skips 128 and 256.
        const QSize natural = reader.size();
        // A picture is not enlarged beyond its own size; a vector picture has none to keep to.
        if (!source.endsWith(".svg") && natural.isValid() && (natural.width() < size || natural.height() < size))
            continue;
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        // A source that cannot be read ends the whole loop, whereas a failed write below costs
        // only that one size.
        if (image.isNull()) {
            qDebug() << "Cannot read the icon" << source << reader.errorString();
            return;
        }
        const QString path = iconPath(dataHome, size, context, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            qDebug() << "Cannot write" << path;
    }
}

// Tries every path installIcon could have written; sizes that were skipped are simply not there,
// and the failed removal is ignored.
void removeIcon(const QString &dataHome, const QString &context, const QString &name)
{
    QFile::remove(iconPath(dataHome, 0, context, name));
    for (const int size : IconSizes)
        QFile::remove(iconPath(dataHome, size, context, name));
}

/// Desktops that keep a cache of the icon theme see the change only when the theme's folder is newer.
void touchIconTheme(const QString &dataHome)
{
    const QString folder = iconThemeFolder(dataHome);
    if (QFileInfo(folder).isDir())
        ::utime(QFile::encodeName(folder).constData(), nullptr);
}

void registerLaunchers(const QString &dataHome)
{
    // Made once, so that the menu's launcher and the copy on the desktop are identical.
    const QByteArray text = launcherText();
    installIcon(dataHome, ProgramIconSource, "apps", ProgramIcon);
    touchIconTheme(dataHome);
    if (writeText(QDir(dataHome).filePath("applications/" + LauncherName), text))
        runIfPresent("update-desktop-database", {QDir(dataHome).filePath("applications")});
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return;
    const QString onDesktop = QDir(desktop).filePath(LauncherName);
    // Desktops start a launcher on the desktop only when it may be executed.
    if (writeText(onDesktop, text))
        QFile::setPermissions(onDesktop, QFile::permissions(onDesktop) | QFile::ExeOwner | QFile::ExeUser);
}

QString installRecordPath(const QString &dataHome)
{
    return QDir(dataHome).filePath("Morvatelle/install.ini");
}

// Empty when the system names no configuration folder; setDefaultApplication then does nothing.
QString defaultApplicationsPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath("mimeapps.list");
}

/// Makes the launcher the default application of the program's file types, or takes it away again, in the user's
/// list of default applications. Only the program's own entries change; every other line stays as it is.
void setDefaultApplication(bool makeDefault)
{
    const QString path = defaultApplicationsPath();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.exists() && !makeDefault)
        return;
    QStringList lines;
    if (file.exists()) {
        // Giving up here protects the user's list: going on with no lines would overwrite it with
        // the program's entries alone.
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "Cannot read" << path;
            return;
        }
        lines = QString::fromUtf8(file.readAll()).split('\n');
        file.close();
        // Text ending in a newline splits into one empty string too many. It is dropped because
        // writing adds the final newline again.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }

    const QString group = "[Default Applications]";
    // The types still without a line of their own; whatever remains after the loop is added as new
    // lines.
    QStringList missing = makeDefault ? FileTypes : QStringList();
    bool inGroup = false;
    // Index just behind the group's last line, where new entries go; -1 while no such group has
    // been seen.
    int groupEnd = -1;
    bool changed = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith('[')) {
            inGroup = line == group;
            if (inGroup)
                groupEnd = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        groupEnd = i + 1;
        const int equals = line.indexOf('=');
        const QString key = line.left(equals).trimmed();
        // Without a "=" the key is the whole line, hence the check of the position as well.
        if (equals < 0 || !FileTypes.contains(key))
            continue;
        QStringList applications = line.mid(equals + 1).split(';', Qt::SkipEmptyParts);
        for (QString &application : applications)
            application = application.trimmed();
        // Taken out before it is put in front, so the launcher is listed once however often this
        // runs. "viewer.desktop;morvatelle.desktop;" becomes "morvatelle.desktop;viewer.desktop;"
        // when set, and "viewer.desktop;" when taken away.
        applications.removeAll(LauncherName);
        if (makeDefault) {
            applications.prepend(LauncherName);
            missing.removeAll(key);
        }
        const QString updated = key + '=' + applications.join(';') + ';';
        if (applications.isEmpty()) {
            lines.removeAt(i--);
            --groupEnd;
            changed = true;
        } else if (updated != lines[i]) {
            lines[i] = updated;
            changed = true;
        }
    }
    if (!missing.isEmpty()) {
        if (groupEnd < 0) {
            lines.append(group);
            groupEnd = lines.size();
        }
        // Advancing the position keeps the new lines in the order of FileTypes.
        for (const QString &type : missing)
            lines.insert(groupEnd++, type + '=' + LauncherName + ';');
        changed = true;
    }
    if (changed)
        writeText(path, (lines.join('\n') + '\n').toUtf8());
}

void registerFileTypes(const QString &dataHome)
{
    for (const QString &type : FileTypes)
        installIcon(dataHome, fileTypeIconSource(), "mimetypes", fileTypeIcon(type));
    touchIconTheme(dataHome);
    // The database tool reads the package file, so that has to be written first. If it cannot be,
    // the launcher is not made the default for types the desktop does not know.
    if (writeText(QDir(dataHome).filePath("mime/packages/morvatelle.xml"), fileTypesText())) {
        runIfPresent("update-mime-database", {QDir(dataHome).filePath("mime")});
        setDefaultApplication(true);
    }

    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString recordPath = installRecordPath(dataHome);
    QDir().mkpath(QFileInfo(recordPath).absolutePath());
    QSettings record(recordPath, QSettings::IniFormat);
    // Each place that opens the record sets the same codec, so that a folder name beyond ASCII
    // reads back as it was written.
    record.setIniCodec(QTextCodec::codecForName("UTF-8"));
    record.beginGroup("Uninstall");
    record.setValue("DisplayName", DisplayName);
    record.setValue("DisplayIcon", QDir(folder).filePath("icons/file.png"));
    record.setValue("InstallLocation", folder);
    record.setValue("Publisher", DisplayName);
    record.setValue("NoModify", 1);
    record.setValue("NoRepair", 1);
    record.setValue("UninstallString", QDir(folder).filePath("vastrel"));
    // Has to come before the path is set; inside the group the key would become
    // "Uninstall/Morvatelle/Path", which registeredInstallPath does not look for.
    record.endGroup();
    record.setValue("Morvatelle/Path", folder);
    // Forces the write now, so that status() can report its failure.
    record.sync();
    if (record.status() != QSettings::NoError)
        qDebug() << "Cannot write" << recordPath;
}

} // namespace

QString installationDataHome()
{
    // A relative value is ignored like an unset one.
    const QString fromEnvironment = qEnvironmentVariable("XDG_DATA_HOME");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    return QDir::home().filePath(".local/share");
}

// The bits are independent: 3 does both parts, 0 does nothing, and higher bits have no effect.
void registerInstallation(int flags)
{
    const QString dataHome = installationDataHome();
    if (flags & 1)
        registerLaunchers(dataHome);
    if (flags & 2)
        registerFileTypes(dataHome);
}

void unregisterInstallation()
{
    const QString dataHome = installationDataHome();
    // The database is refreshed only if there was a launcher to remove.
    if (QFile::remove(QDir(dataHome).filePath("applications/" + LauncherName)))
        runIfPresent("update-desktop-database", {QDir(dataHome).filePath("applications")});
    removeIcon(dataHome, "apps", ProgramIcon);
    for (const QString &type : FileTypes)
        removeIcon(dataHome, "mimetypes", fileTypeIcon(type));
    touchIconTheme(dataHome);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        QFile::remove(QDir(desktop).filePath(LauncherName));
    if (QFile::remove(QDir(dataHome).filePath("mime/packages/morvatelle.xml")))
        runIfPresent("update-mime-database", {QDir(dataHome).filePath("mime")});
    setDefaultApplication(false);

    const QString recordPath = installRecordPath(dataHome);
    if (!QFileInfo::exists(recordPath))
        return;
    QSettings record(recordPath, QSettings::IniFormat);
    record.setIniCodec(QTextCodec::codecForName("UTF-8"));
    // Removes the group with all its keys, while the next call takes a single key and leaves
    // others under "Morvatelle" alone.
    record.remove("Uninstall");
    record.remove("Morvatelle/Path");
    record.sync();
    if (record.status() != QSettings::NoError)
        qDebug() << "Cannot write" << recordPath;
}

QString registeredInstallPath()
{
    const QString recordPath = installRecordPath(installationDataHome());
    if (!QFileInfo::exists(recordPath))
        return {};
    QSettings record(recordPath, QSettings::IniFormat);
    record.setIniCodec(QTextCodec::codecForName("UTF-8"));
    return record.value("Morvatelle/Path").toString();
}
