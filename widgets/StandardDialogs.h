#pragma once

#include <QFileDialog>
#include <QString>

class QCoreApplication;
class QWidget;

/// The platform's own dialogs as the program shows them: in Chinese, and starting in a folder that means something
/// to the user rather than in the folder the program was started from.
namespace standardDialogs {

/// Installs Qt's own Chinese texts (its standard dialogs and buttons) in the application. A missing translation file
/// leaves those texts English and does no harm; returns whether a translation was installed.
bool installQtTexts(QCoreApplication *application);

/// The folder a file dialog opens in: the document's own folder when it has one that exists, else the last folder
/// the user chose a file in when that still exists, else the user's Pictures folder, else the home folder. Nothing
/// is created.
QString startFolder(const QString &documentFolder, const QString &lastFolder);
/// The same with the last folder that the settings remember.
QString startFolder(const QString &documentFolder = QString());
/// Remembers the folder of a file the user chose, for the next dialog; an empty path (a cancelled dialog) is ignored.
void rememberFolderOf(const QString &chosenPath);

/// The file dialogs: each starts in `startFolder(documentFolder)` and remembers the folder of the chosen file.
QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &documentFolder = QString());
/// `suggestion` is the offered file name, or a path whose folder counts as the document's folder; the name is kept.
QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestion, const QString &filter);
/// A folder picker that starts in `current`, or the nearest folder above it that exists, else in the Pictures or the
/// home folder. The choice is not remembered: a folder for the program's own use says nothing about where the user
/// keeps pictures.
QString existingFolder(QWidget *parent, const QString &caption, const QString &current = QString(),
                       QFileDialog::Options options = QFileDialog::ShowDirsOnly);

} // namespace standardDialogs
