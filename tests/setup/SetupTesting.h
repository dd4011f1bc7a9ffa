#pragma once

#include "setup/Payload.h"
#include "setup/SetupWindow.h"
#include "tests/support/FolderContent.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

/// A file with these contents; false when it cannot be written.
inline bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// An archive with one entry of the given name and Unix file mode, for entries that the packer would never make.
inline QByteArray archiveWithEntry(const QString &name, quint32 mode, const QByteArray &contents)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    QuaZipNewInfo info(name);
    info.externalAttr = mode << 16;
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info))
        return {};
    out.write(contents);
    out.close();
    zip.close();
    return bytes;
}

/// An installer file `work`/`name` whose payload holds these files (by relative name, the program "Morvatelle" made
/// executable; the files at the top before the folders), or `archive` when one is given, behind a program image.
inline QString makeInstallerFile(const QString &work, const FolderContent &files, const QString &name = "installer",
                                 const QByteArray &archive = QByteArray())
{
    const QString tree = QDir(work).filePath("tree-" + name);
    writeFolder(tree, files);
    const QString program = QDir(tree).filePath("Morvatelle");
    if (QFileInfo::exists(program))
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    QByteArray payload = archive;
    QString error;
    if (payload.isEmpty()) {
        // The files at the top come first, then the folders.
        QStringList top;
        QStringList folders;
        for (auto it = files.begin(); it != files.end(); ++it)
            (it.key().contains('/') ? folders : top).append(it.key().section('/', 0, 0));
        folders.removeDuplicates();
        top += folders;
        if (!payload::buildArchive(payload::collect(tree, top), &payload, &error))
            qWarning() << error;
    }
    const QString image = QDir(work).filePath("program");
    writeFile(image, QByteArray(20000, 'p'));
    const QString path = QDir(work).filePath(name);
    if (!payload::writeInstaller(image, payload, path, &error))
        qWarning() << error;
    return path;
}

/// Ticks the agreement, points the installer at the folder and clicks "立即安装"; the notices seen until the
/// installation ended.
inline QStringList runInstaller(installer::QyxSetupWnd &window, const QString &folder, bool desktopLauncher = true)
{
    QStringList notices;
    window.setNoticeHandler([&notices](const QString &text) { notices.append(text); });
    window.findChild<QCheckBox *>("acceptCbx")->setChecked(true);
    window.findChild<QCheckBox *>("createLnkCbx")->setChecked(desktopLauncher);
    window.findChild<QLineEdit *>("pathEdit")->setText(folder);
    QSignalSpy ended(&window, &installer::QyxSetupWnd::installEnded);
    window.findChild<QPushButton *>("setupBtn")->click();
    if (notices.isEmpty() && !ended.wait(20000))
        notices.append("the installation did not end");
    window.setNoticeHandler([](const QString &) {});
    return notices;
}
