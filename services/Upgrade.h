#pragma once

#include <QObject>
#include <QString>

/// The installed version and the search for a newer one.
///
/// The installed version comes from "v.dat" beside the program, a JSON object
/// {"name": "1.2.3", "code": 10203, "check": md5Hex("1.2.3:10203")}. A missing file, a name that is not three numbers
/// joined by dots, a code outside 32 unsigned bits or a wrong check leaves the name empty and the code 0.
class Upgrade : public QObject
{
    Q_OBJECT

public:
    explicit Upgrade(QObject *parent = nullptr);

    /// Reads the version file at the path into versionName and versionCode.
    void readVersionFile(const QString &path);
    /// The version file beside the program.
    static QString versionFilePath();
    /// The text of a version file for the name and the code.
    static QByteArray versionFileText(const QString &name, quint32 code);

    /// Looks for a newer version unless a search is under way; with manual the user also hears when there is none.
    void checkUpdate(bool manual);

    /// Three numbers joined with dots; empty when unknown.
    QString versionName;
    quint32 versionCode = 0;
    /// What the last update check reported; 0 until one answered.
    quint32 latestVersionCode = 0;
};

/// Made on first use; reads the version file beside the program.
Upgrade *appUpgrade();
