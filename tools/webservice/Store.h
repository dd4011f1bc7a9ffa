#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace webservice {

struct Account
{
    qint64 id = 0;
    QString phone;
    QString nick;
    QString avatar;
    bool isPhoneSeted = false;
};

/// A login token as it is handed out once; the store keeps only its hash.
struct Token
{
    QString token;
    qint64 time = 0;
    qint64 overtime = 0;
    QString device;
};

/// What the service keeps between runs, in one SQLite file: accounts with salted password hashes, login tokens,
/// the SMS codes sent, crash logs and feedback. Every statement binds its values.
class Store
{
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    /// Opens or creates the file and its tables; false with a reason when that fails.
    bool open(const QString &path, QString *error);
    /// The folder of the open file, where the service keeps its other data.
    QString folder() const;

    /// Each returns nullopt when the database fails; a missing account is an Account with id 0.
    std::optional<Account> accountByPhone(const QString &phone);
    std::optional<Account> accountById(qint64 id);
    /// A new account for the phone; an empty password hash makes one that can log in only with a code.
    std::optional<Account> createAccount(const QString &phone, const QString &passwordMd5);
    bool setPassword(qint64 accountId, const QString &passwordMd5);
    /// Whether the account has a password and it is the one given (as the MD5 hex the client sends).
    std::optional<bool> checkPassword(qint64 accountId, const QString &passwordMd5);

    /// A new token for the account, valid for the days given.
    std::optional<Token> issueToken(qint64 accountId, const QString &device, int days);
    /// Whether the token belongs to the account and has not run out.
    std::optional<bool> tokenIsLive(qint64 accountId, const QString &token);
    /// Lets every token of the account with the phone run out now; the count of tokens touched.
    std::optional<int> expireTokens(const QString &phone);

    /// The time (unix seconds) the last code went to the phone; 0 when none did.
    std::optional<qint64> lastCodeSent(const QString &phone);
    bool saveCode(const QString &phone, const QString &zone, const QString &code, qint64 sent);
    /// Whether the code is the phone's, younger than the seconds given and not used up; a right code is used up,
    /// and a code that was guessed wrong too often is dropped.
    std::optional<bool> takeCode(const QString &phone, const QString &code, qint64 validSeconds, int maxMisses);

    bool addCrashLog(qint64 userId, const QString &path, const QString &traceMd5, const QString &content);
    /// For the endpoints that keep tables of their own in the same file.
    QSqlDatabase database() const { return m_database; }

    bool addFeedback(qint64 userId, const QString &type, const QString &img, const QString &desc, const QString &phone);

private:
    /// Runs one statement with its bound values; the first row's columns (an empty list when there is no row), or
    /// nullopt on failure.
    std::optional<QVariantList> run(const QString &sql, const QVariantList &values = {});
    std::optional<Account> account(const char *sql, const QVariant &value);

    QString m_connection;
    QSqlDatabase m_database;
};

} // namespace webservice
