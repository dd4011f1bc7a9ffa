#pragma once

#include <QJsonObject>
#include <QString>

namespace webservice {

/// The lists the publish form picks from: topics, creation activities, the viewer's albums and the recommendation
/// types. They are fixed rows, the same for every account, so that searching, paging and choosing can be tried.
namespace pickers {

/// Rows per page of topics and activities.
constexpr int PageSize = 5;

/// One page (counted from 1; anything else is page 1) of the topics whose name holds the keyword, under "data", and
/// "pageIndex": the number of this page when a further one follows, else 0.
QJsonObject factionSearch(const QString &keyword, const QString &pageNo);
/// The first page of the activities whose name holds the keyword under "data" → "idea"; the request names no page,
/// so "pageIndex" only says whether more matched (1) or not (0).
QJsonObject ideaList(const QString &keyword);
/// The albums under "data", each with "id", "albumName" and "picUrl".
QJsonObject albumList();
/// The recommendation types under "types", each with "id", "name" and the level "difficultStart" as text.
QJsonObject recommendTypes();

} // namespace pickers
} // namespace webservice
