/*
 * Keeps accounts, login tokens, SMS codes, crash logs and feedback in one SQLite database. open()
 * must succeed first, as it connects and creates the tables; the other statements then go through
 * run(). Its result is null when the statement failed, an empty row when nothing matched, and
 * otherwise the first row. The methods above it keep failure apart from a plain "no", so a caller
 * can tell a database fault from a wrong password or code.
 */
#include "Store.h"

#include "Statements.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace webservice {

namespace {

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The salt goes in front of the MD5 text. Changing this order or the hash would make every stored
// password fail in checkPassword().
QString passwordHash(const QString &salt, const QString &passwordMd5)
{
    return sha256Hex(salt + passwordMd5);
}

// Unix time in seconds, the unit of every time column and of the durations compared with them.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// These run on each open. IF NOT EXISTS leaves a table that is already there untouched, so a
// column added here does not reach an existing database.
const char *const Tables[] = {
    "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, phone TEXT NOT NULL UNIQUE, "
    "salt TEXT NOT NULL, password_hash TEXT NOT NULL, nick TEXT NOT NULL, avatar TEXT NOT NULL, "
    "phone_set INTEGER NOT NULL, created INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tokens (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL, "
    "token_hash TEXT NOT NULL UNIQUE, time INTEGER NOT NULL, overtime INTEGER NOT NULL, device TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sms_codes (phone TEXT PRIMARY KEY, zone TEXT NOT NULL, code TEXT NOT NULL, "
    "sent INTEGER NOT NULL, misses INTEGER NOT NULL, used INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS crash_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "path TEXT NOT NULL, trace_md5 TEXT NOT NULL, content TEXT NOT NULL, time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "type TEXT NOT NULL, img TEXT NOT NULL, description TEXT NOT NULL, phone TEXT NOT NULL, time INTEGER NOT NULL)",
};

} // namespace

// Qt registers connections globally by name, so each store takes a random one; a second store with
// the same name would replace the first one's connection.
Store::Store()
    : m_connection("webservice-" + randomHex(8))
{
}

Store::~Store()
{
    m_database.close();
    // The handle must be let go before removeDatabase(), because Qt expects no QSqlDatabase object
    // to refer to a connection that is being removed.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QString Store::folder() const
{
    return QFileInfo(m_database.databaseName()).absolutePath();
}

bool Store::open(const QString &path, QString *error)
{
    m_database = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    m_database.setDatabaseName(path);
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
    // Options only take effect when set before open().
    m_database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!m_database.open()) {
        *error = m_database.lastError().text();
        return false;
    }
    for (const char *sql : Tables) {
        QSqlQuery query(m_database);
        if (!query.exec(QString::fromLatin1(sql))) {
            *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

std::optional<QVariantList> Store::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_database);
    if (!query.prepare(sql)) {
        qWarning("Database statement refused: %s", qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    // A null QString would be bound as SQL NULL and break the NOT NULL columns; QString("") is
    // empty but not null.
    for (const QVariant &value : values) {
        // A missing item of a request is stored as an empty text.
        if (value.type() == QVariant::String && value.toString().isNull())
            query.addBindValue(QString(""));
        else
            query.addBindValue(value);
    }
    if (!query.exec()) {
        qWarning("Database statement failed: %s", qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    QVariantList row;
    // Only the first row is read, so a query sent through here must need no more than one.
    if (query.isSelect() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
    }
    return row;
}

// The SQL must select id, phone, nick, avatar and phone_set in this order, since the columns are
// read by position. No match gives a default Account, not null.
std::optional<Account> Store::account(const char *sql, const QVariant &value)
{
    const auto row = run(QString::fromLatin1(sql), {value});
    if (!row)
        return std::nullopt;
    Account account;
    if (row->isEmpty())
        return account;
    account.id = row->at(0).toLongLong();
    account.phone = row->at(1).toString();
    account.nick = row->at(2).toString();
    account.avatar = row->at(3).toString();
    account.isPhoneSeted = row->at(4).toBool();
    return account;
}

std::optional<Account> Store::accountByPhone(const QString &phone)
{
    return account("SELECT id, phone, nick, avatar, phone_set FROM accounts WHERE phone = ?", phone);
}

std::optional<Account> Store::accountById(qint64 id)
{
    return account("SELECT id, phone, nick, avatar, phone_set FROM accounts WHERE id = ?", id);
}

// A phone that already has an account breaks the UNIQUE constraint, so the insert fails and the
// result is null. Without a password the hash stays empty, which checkPassword() refuses until
// setPassword() has run. A phone ending in 5678 gets the nick 用户5678.
std::optional<Account> Store::createAccount(const QString &phone, const QString &passwordMd5)
{
    const QString salt = randomHex(16);
    const QString hash = passwordMd5.isEmpty() ? QString("") : passwordHash(salt, passwordMd5);
    const QString nick = QString::fromUtf8("用户") + phone.right(4);
    if (!run("INSERT INTO accounts (phone, salt, password_hash, nick, avatar, phone_set, created) "
             "VALUES (?, ?, ?, ?, ?, 1, ?)",
             {phone, salt, hash, nick, QString(""), now()}))
        return std::nullopt;
    // Reading the row back supplies the id that the database assigned.
    return accountByPhone(phone);
}

bool Store::setPassword(qint64 accountId, const QString &passwordMd5)
{
    // Each change takes a fresh salt, so salt and hash must be written together.
    const QString salt = randomHex(16);
    return bool(run("UPDATE accounts SET salt = ?, password_hash = ? WHERE id = ?",
                    {salt, passwordHash(salt, passwordMd5), accountId}));
}

std::optional<bool> Store::checkPassword(qint64 accountId, const QString &passwordMd5)
{
    const auto row = run("SELECT salt, password_hash FROM accounts WHERE id = ?", {accountId});
    if (!row)
        return std::nullopt;
    if (row->isEmpty() || row->at(1).toString().isEmpty() || passwordMd5.isEmpty())
        return false;
    return sameText(passwordHash(row->at(0).toString(), passwordMd5), row->at(1).toString());
}

// The table receives only the SHA-256 of the token; the returned Token is the one place with its
// plain text, 32 hex digits from 16 bytes.
std::optional<Token> Store::issueToken(qint64 accountId, const QString &device, int days)
{
    Token token;
    token.token = randomHex(16);
    token.time = now();
    // 30 days add 2,592,000 seconds. The qint64 cast keeps the product out of int, which would
    // overflow from 24,856 days on.
    token.overtime = token.time + qint64(days) * 24 * 3600;
    token.device = device;
    if (!run("INSERT INTO tokens (account_id, token_hash, time, overtime, device) VALUES (?, ?, ?, ?, ?)",
             {accountId, sha256Hex(token.token), token.time, token.overtime, device}))
        return std::nullopt;
    return token;
}

std::optional<bool> Store::tokenIsLive(qint64 accountId, const QString &token)
{
    if (token.isEmpty())
        return false;
    // The comparison is strict: a token is already dead in the second its overtime names.
    const auto row = run("SELECT id FROM tokens WHERE account_id = ? AND token_hash = ? AND overtime > ?",
                         {accountId, sha256Hex(token), now()});
    if (!row)
        return std::nullopt;
    return !row->isEmpty();
}

std::optional<int> Store::expireTokens(const QString &phone)
{
    // Counted before the update, because run() does not report how many rows a statement changed.
    // Setting overtime to the current second is enough to make tokenIsLive() refuse the tokens.
    const auto count = run("SELECT COUNT(*) FROM tokens WHERE account_id = (SELECT id FROM accounts WHERE phone = ?) "
                           "AND overtime > ?",
                           {phone, now()});
    if (!count)
        return std::nullopt;
    if (!run("UPDATE tokens SET overtime = ? WHERE account_id = (SELECT id FROM accounts WHERE phone = ?) "
             "AND overtime > ?",
             {now(), phone, now()}))
        return std::nullopt;
    return count->value(0).toInt();
}

std::optional<qint64> Store::lastCodeSent(const QString &phone)
{
    const auto row = run("SELECT sent FROM sms_codes WHERE phone = ?", {phone});
    if (!row)
        return std::nullopt;
    // 0 stands for a phone that was never sent a code.
    return row->isEmpty() ? 0 : row->at(0).toLongLong();
}

// The phone is the primary key, so a new code replaces the previous one and starts again with no
// misses and unused.
bool Store::saveCode(const QString &phone, const QString &zone, const QString &code, qint64 sent)
{
    return bool(
        run("INSERT OR REPLACE INTO sms_codes (phone, zone, code, sent, misses, used) VALUES (?, ?, ?, ?, 0, 0)",
            {phone, zone, code, sent}));
}

std::optional<bool> Store::takeCode(const QString &phone, const QString &code, qint64 validSeconds, int maxMisses)
{
    const auto row = run("SELECT code, sent, misses, used FROM sms_codes WHERE phone = ?", {phone});
    if (!row)
        return std::nullopt;
    // With validSeconds 300, a code sent at 1000 is good through 1299 and refused at 1300. With
    // maxMisses 5, five wrong tries end it, and even the right code is then refused. Refusals here
    // add no miss.
    if (row->isEmpty() || row->at(3).toBool() || row->at(2).toInt() >= maxMisses
        || now() - row->at(1).toLongLong() >= validSeconds)
        return false;
    if (code.isEmpty() || !sameText(code, row->at(0).toString())) {
        if (!run("UPDATE sms_codes SET misses = misses + 1 WHERE phone = ?", {phone}))
            return std::nullopt;
        return false;
    }
    // The code is marked used before success is reported; if that write fails the result is null,
    // so no code is accepted while it could still be used again.
    if (!run("UPDATE sms_codes SET used = 1 WHERE phone = ?", {phone}))
        return std::nullopt;
    return true;
}

bool Store::addCrashLog(qint64 userId, const QString &path, const QString &traceMd5, const QString &content)
{
    return bool(run("INSERT INTO crash_logs (user_id, path, trace_md5, content, time) VALUES (?, ?, ?, ?, ?)",
                    {userId, path, traceMd5, content, now()}));
}

bool Store::addFeedback(qint64 userId, const QString &type, const QString &img, const QString &desc,
                        const QString &phone)
{
    return bool(run("INSERT INTO feedback (user_id, type, img, description, phone, time) VALUES (?, ?, ?, ?, ?, ?)",
                    {userId, type, img, desc, phone, now()}));
}

} // namespace webservice
