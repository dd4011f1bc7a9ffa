#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

namespace webservice {

/// Runs one statement with its values bound and collects every row it yields. Null on failure, which is logged
/// with `what` naming the store ("Room", "Draft").
std::optional<QList<QVariantList>> runStatement(QSqlDatabase &database, const char *what, const QString &sql,
                                                const QVariantList &values, QVariant *lastId = nullptr);

/// Compares without stopping at the first difference, so that the time taken tells nothing about a stored hash.
bool sameBytes(const QByteArray &a, const QByteArray &b);
bool sameText(const QString &a, const QString &b);

/// Bytes from the system's random source, for secrets, salts and tokens.
QByteArray randomBytes(int count);
/// `bytes` random bytes as lower-case hex digits.
QString randomHex(int bytes);

} // namespace webservice
