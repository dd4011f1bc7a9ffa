/*
 * Runs single SQL statements on a given database and supplies the random and comparison helpers
 * for secrets. Text is compared as its UTF-8 bytes, and hex text is made from the random bytes.
 */
#include "Statements.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace webservice {

std::optional<QList<QVariantList>> runStatement(QSqlDatabase &database, const char *what, const QString &sql,
                                                const QVariantList &values, QVariant *lastId)
{
    QSqlQuery query(database);
    if (!query.prepare(sql)) {
        qWarning("%s statement refused: %s", what, qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning("%s statement failed: %s", what, qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    if (lastId)
        *lastId = query.lastInsertId();
    // Stays empty for a statement that yields no rows, such as an INSERT, so an empty list means
    // success and only null means failure.
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        rows.append(row);
    }
    return rows;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of every pair: 'a' ^ 'b' is 3, and since OR never clears a bit,
    // one mismatch anywhere leaves a non-zero result.
    char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= char(a.at(i) ^ b.at(i));
    return difference == 0;
}

bool sameText(const QString &a, const QString &b)
{
    return sameBytes(a.toUtf8(), b.toUtf8());
}

QByteArray randomBytes(int count)
{
    QByteArray data(count, Qt::Uninitialized);
    for (char &byte : data)
        byte = char(QRandomGenerator::system()->bounded(256));
    return data;
}

QString randomHex(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toHex());
}

} // namespace webservice
