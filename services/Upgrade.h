#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

/// The installed version and the search for a newer one.
///
/// The installed version comes from "v.dat" beside the program, a JSON object
/// {"name": "1.2.3", "code": 10203, "check": md5Hex("1.2.3:10203")}. A missing file, a name that is not three numbers
/// joined by dots, a code outside 32 unsigned bits or a wrong check leaves the name empty and the code 0.
///
/// A newer version is offered to the user; on yes its installer is downloaded into the private download folder and
/// started only when its MD5 equals the one the web service announced. Once it has started, the program is asked to
/// end (`setting::RunTime::exitApp`), since the installer does not install beside a running program.
class Upgrade : public QObject
{
    Q_OBJECT

public:
    /// What the search needs of the web and of the user. This layer reaches neither the web client nor the message
    /// boxes, so the application installs them at start.
    struct Services
    {
        using Reply = std::function<void(bool ok, const QJsonObject &reply)>;
        using Body = std::function<void(bool ok, const QByteArray &body)>;
        /// Asks the web service for the newest version on behalf of `owner`; calls `done` exactly once, on the GUI
        /// thread, with ok false when no answer with "update_ver_code" came.
        std::function<void(QObject *owner, quint32 versionCode, Reply done)> check;
        /// Fetches the file at the address on behalf of `owner`; calls `done` exactly once with the whole body.
        std::function<void(QObject *owner, const QString &url, Body done)> download;
        /// Asks the user a question with a way out; true for yes.
        std::function<bool(const QString &question)> ask;
        /// Tells the user something and waits until he has read it.
        std::function<void(const QString &message)> tell;
        /// The folder that only the user may write, for the installer.
        std::function<QString()> downloadFolder;
    };
    /// Starts the installer at the absolute path without a shell; false when it could not be started.
    using Starter = std::function<bool(const QString &absolutePath)>;

    explicit Upgrade(QObject *parent = nullptr);

    /// Reads the version file at the path into versionName and versionCode.
    void readVersionFile(const QString &path);
    /// The version file beside the program.
    static QString versionFilePath();
    /// The text of a version file for the name and the code.
    static QByteArray versionFileText(const QString &name, quint32 code);

    void setServices(const Services &services);
    /// Replaces the starter of the installer (the default one runs it as a program of its own).
    void setStarter(Starter starter);
    static bool startDetached(const QString &absolutePath);

    /// Looks for a newer version unless a search is under way; with manual the user also hears when there is none.
    void checkUpdate(bool manual);
    bool isChecking() const { return m_checking; }

    /// Three numbers joined with dots; empty when unknown.
    QString versionName;
    quint32 versionCode = 0;
    /// What the last update check reported; 0 until one answered.
    quint32 latestVersionCode = 0;

signals:
    /// A search has ended, whatever its outcome.
    void checkFinished();

private:
    struct Offer
    {
        QString name;
        QString url;
        QString md5;
    };
    void onChecked(bool manual, bool ok, const QJsonObject &reply);
    void onDownloaded(const Offer &offer, bool ok, const QByteArray &body);
    void tell(const QString &message) const;
    void finish();

    Services m_services;
    Starter m_starter;
    bool m_checking = false;
};

/// Made on first use; reads the version file beside the program.
Upgrade *appUpgrade();
