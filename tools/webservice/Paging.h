#pragma once

#include <QRegularExpression>
#include <QString>

#include <climits>
#include <optional>

namespace webservice::paging {

/// The offset of the first row of the page asked for by its number (from 1) and the page size. A missing or
/// unreadable number, or one below 1, asks for the first page. A page past every row that a list can have gives
/// nullopt: it is answered as an empty page, never wrapped around to the first.
inline std::optional<int> pageOffset(const QString &pageNo, int pageSize)
{
    static const QRegularExpression number("^\\+?[0-9]+$");
    const QString text = pageNo.trimmed();
    if (!number.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 page = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (page < 1)
        return 0;
    if (page - 1 > INT_MAX / qMax(1, pageSize))
        return std::nullopt;
    return int((page - 1) * qMax(1, pageSize));
}

} // namespace webservice::paging
