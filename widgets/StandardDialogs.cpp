#include "widgets/StandardDialogs.h"

#include "services/Setting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

namespace standardDialogs {

namespace {

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

bool installQtTexts(QCoreApplication *application)
{
    // The widgets' own texts; the older all-in-one file serves a Qt installed without the split translations.
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto *translator = new QTranslator(application);
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

QString startFolder(const QString &documentFolder, const QString &lastFolder)
{
    for (const QString &folder :
         {documentFolder, lastFolder, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (isFolder(folder))
            return QFileInfo(folder).absoluteFilePath();
    }
    return QDir::homePath();
}

QString startFolder(const QString &documentFolder)
{
    return startFolder(documentFolder, appSetting()->menu.lastFileFolder);
}

void rememberFolderOf(const QString &chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    setting::Menu &menu = appSetting()->menu;
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (menu.lastFileFolder == folder)
        return;
    menu.lastFileFolder = folder;
    menu.markChanged();
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &documentFolder)
{
    const QString path = QFileDialog::getOpenFileName(parent, caption, startFolder(documentFolder), filter);
    rememberFolderOf(path);
    return path;
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestion, const QString &filter)
{
    const QFileInfo offered(suggestion);
    // A bare name has no folder of its own: it must not be read against the folder the program was started from.
    const QString documentFolder = offered.isAbsolute() ? offered.absolutePath() : QString();
    const QString start = QDir(startFolder(documentFolder)).filePath(offered.fileName());
    const QString path = QFileDialog::getSaveFileName(parent, caption, start, filter);
    rememberFolderOf(path);
    return path;
}

QString existingFolder(QWidget *parent, const QString &caption, const QString &current, QFileDialog::Options options)
{
    QString nearest = current.isEmpty() ? QString() : QFileInfo(current).absoluteFilePath();
    while (!nearest.isEmpty() && !isFolder(nearest) && !QDir(nearest).isRoot())
        nearest = QFileInfo(nearest).absolutePath();
    // The settings stay out of it: the installer picks its folder before the program has any.
    const QString start = startFolder(nearest, QString());
    return QFileDialog::getExistingDirectory(parent, caption, start, options);
}

} // namespace standardDialogs
