/*
 * Answers the publish form's pick lists from tables fixed in the code, so no account or database
 * is involved. The functions in pickers build the JSON objects, and the Service methods at the end
 * only pass on the query items and wrap the result as a reply. Both searches filter a table
 * through matching() and then cut out a page of PageSize rows.
 */
#include "PickerEndpoints.h"

#include "Paging.h"
#include "Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace webservice {
namespace pickers {

namespace {

// The name is UTF-8 bytes and has to go through QString::fromUtf8 before it is compared or sent.
struct Row
{
    int id;
    const char *name;
    int memberCount;
};

const Row Topics[] = {
    {101, "风景写生", 1280}, {102, "人物速写", 960}, {103, "厚涂练习", 455},  {104, "赛博朋克", 2301},
    {105, "风格临摹", 87},   {106, "水彩", 640},     {107, "像素画", 315},    {108, "动物", 1502},
    {109, "每日一画", 5020}, {110, "城市风光", 208}, {111, "古风人物", 3333}, {112, "动画短片", 71},
};

const Row Ideas[] = {
    {201, "春日绘画大赛", 830}, {202, "国风角色设计", 512}, {203, "百日速写挑战", 2048}, {204, "城市插画征集", 96},
    {205, "宠物肖像季", 415},   {206, "动画短片节", 1200},  {207, "新人成长营", 77},
};

QJsonObject rowObject(const Row &row)
{
    return {{"id", row.id},
            {"name", QString::fromUtf8(row.name)},
            {"coverUrl", QString()},
            {"memberCount", row.memberCount}};
}

// N is deduced from the table, so added rows are searched without a count to keep up. The match is
// a case-sensitive substring test and keeps the table's order.
template <size_t N>
QJsonArray matching(const Row (&rows)[N], const QString &keyword)
{
    QJsonArray found;
    for (const Row &row : rows) {
        if (QString::fromUtf8(row.name).contains(keyword))
            found.append(rowObject(row));
    }
    return found;
}

} // namespace

QJsonObject factionSearch(const QString &keyword, const QString &pageNo)
{
    const QJsonArray found = matching(Topics, keyword);
    const auto first = paging::pageOffset(pageNo, PageSize);
    QJsonArray rows;
    if (first) {
        // The offset can come close to INT_MAX, so the sum is done in 64 bits; in int it could
        // overflow.
        for (qint64 i = *first; i < found.size() && i < qint64(*first) + PageSize; ++i)
            rows.append(found.at(int(i)));
    }
    // With all twelve topics matching, page 2 starts at 5 and 10 < 12 gives pageIndex 2; page 3
    // starts at 10, holds two rows and gives 0. A page number too large for an offset leaves
    // `first` empty and yields no rows and 0.
    const bool more = first && qint64(*first) + PageSize < found.size();
    return {{"status", 1}, {"msg", "ok"}, {"data", rows}, {"pageIndex", more ? *first / PageSize + 1 : 0}};
}

QJsonObject ideaList(const QString &keyword)
{
    const QJsonArray found = matching(Ideas, keyword);
    QJsonArray rows;
    for (int i = 0; i < found.size() && i < PageSize; ++i)
        rows.append(found.at(i));
    // If all seven activities match, five are sent and pageIndex is 1; with five or fewer matches
    // it is 0.
    return {{"status", 1},
            {"msg", "ok"},
            {"data", QJsonObject{{"idea", rows}}},
            {"pageIndex", found.size() > PageSize ? 1 : 0}};
}

QJsonObject albumList()
{
    const struct
    {
        int id;
        const char *name;
    } albums[] = {{301, "日常练习"}, {302, "人物合集"}, {303, "风景"}};
    QJsonArray rows;
    for (const auto &album : albums)
        rows.append(QJsonObject{{"id", album.id}, {"albumName", QString::fromUtf8(album.name)}, {"picUrl", QString()}});
    return {{"status", 1}, {"msg", "ok"}, {"data", rows}};
}

QJsonObject recommendTypes()
{
    const struct
    {
        int id;
        const char *name;
        // The level is kept as text so that "2.5" is sent exactly as written, not as a
        // floating-point number.
        const char *level;
    } types[] = {{1, "不推荐", "0"},     {2, "默认", "1"},       {3, "插画专区", "3"}, {4, "动画专区", "2.5"},
                 {5, "同人专区", "2.7"}, {6, "新人专区", "0.4"}, {7, "练习专区", "0"}};
    QJsonArray rows;
    for (const auto &type : types) {
        rows.append(QJsonObject{{"id", type.id},
                                {"name", QString::fromUtf8(type.name)},
                                {"difficultStart", QString::fromLatin1(type.level)}});
    }
    return {{"status", 1}, {"msg", "ok"}, {"types", rows}};
}

} // namespace pickers

namespace {

HttpReply pickerReply(const QJsonObject &object)
{
    HttpReply reply;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

} // namespace

HttpReply Service::factionSearch(const Call &call)
{
    // The page number is passed on as raw text; paging::pageOffset() copes with missing or
    // unreadable values.
    return pickerReply(pickers::factionSearch(call.item("keyword"), call.item("pageNo")));
}

HttpReply Service::ideaList(const Call &call)
{
    return pickerReply(pickers::ideaList(call.item("keyword")));
}

HttpReply Service::albumList(const Call &)
{
    return pickerReply(pickers::albumList());
}

HttpReply Service::recommendTypes(const Call &)
{
    return pickerReply(pickers::recommendTypes());
}

} // namespace webservice
