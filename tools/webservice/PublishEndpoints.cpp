/*
 * Answers two publishing requests, the list of work categories and the submission of a work.
 * Control enters at answer, which picks by path; a submission is checked first, then the table is
 * made if needed, and last the row is inserted. Replies share one JSON envelope, where status 1 is
 * success and 0 a refusal. A refusal still travels as HTTP 200; a database failure is the case
 * that goes out as 500.
 */
#include "PublishEndpoints.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>

namespace webservice {

namespace {

HttpReply json(const QJsonObject &object, int status = 200)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

HttpReply refusal(const QString &message)
{
    return json({{"status", 0}, {"msg", message}, {"data", QJsonObject()}});
}

HttpReply storeFault()
{
    return json({{"status", 0}, {"msg", QString::fromUtf8("服务器内部错误")}, {"data", QJsonObject()}}, 500);
}

/// The categories that a work can be published in.
HttpReply factions()
{
    struct Faction
    {
        int id;
        const char *name;
        const char *description;
    };
    static const Faction All[] = {
        {1, "插画", "原创插画作品，人物、场景、概念设计等"},
        {2, "漫画", "条漫、分镜与四格漫画"},
        {3, "动画", "逐帧动画与动态作品"},
        {4, "练习", "临摹、速写与日常练习"},
    };
    QJsonArray data;
    for (const Faction &faction : All) {
        data.append(QJsonObject{{"id", faction.id},
                                {"name", QString::fromUtf8(faction.name)},
                                {"description", QString::fromUtf8(faction.description)}});
    }
    return json({{"status", 1}, {"msg", "ok"}, {"data", data}});
}

bool ensureTable(QSqlDatabase &database)
{
    QSqlQuery query(database);
    // Runs before each insert; IF NOT EXISTS makes the repeated call harmless once the table is
    // there.
    return query.exec("CREATE TABLE IF NOT EXISTS published_works (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "user_id INTEGER NOT NULL, title TEXT NOT NULL, items TEXT NOT NULL, created INTEGER NOT NULL)");
}

/// Keeps every item of the submission in the order it came, so that what the program sent can be read back.
HttpReply publishImage(QSqlDatabase database, const HttpRequest &request, qint64 viewer)
{
    QString title("");
    bool hasFaction = false;
    QJsonArray items;
    for (const auto &item : request.items) {
        // With several titles the last one that is not null wins. A null one is skipped, since a
        // null QString is bound as SQL NULL and the title column refuses that.
        if (item.first == "title" && !item.second.isNull())
            title = item.second;
        hasFaction = hasFaction || item.first == "factionId[]";
        // A null value is kept as JSON null, so it stays distinct from empty text.
        items.append(QJsonArray{item.first, item.second.isNull() ? QJsonValue() : QJsonValue(item.second)});
    }
    if (!hasFaction)
        return refusal(QString::fromUtf8("请选择作品分类"));
    // Exactly 1000 UTF-16 units still pass.
    if (title.size() > 1000)
        return refusal(QString::fromUtf8("作品描述过长"));

    if (!ensureTable(database))
        return storeFault();
    QSqlQuery insert(database);
    insert.prepare("INSERT INTO published_works (user_id, title, items, created) VALUES (?, ?, ?, ?)");
    insert.addBindValue(viewer);
    insert.addBindValue(title);
    insert.addBindValue(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
    insert.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!insert.exec())
        return storeFault();
    // Must be read from the query that did the insert.
    const qint64 workId = insert.lastInsertId().toLongLong();
    return json({{"status", 1}, {"msg", "ok"}, {"workId", workId}, {"data", QJsonObject{{"workId", workId}}}});
}

} // namespace

namespace publishEndpoints {

HttpReply answer(QSqlDatabase database, const QString &endpoint, const HttpRequest &request, qint64 viewer)
{
    if (endpoint == "/api/publish/getFactions")
        return factions();
    // Whatever path is not getFactions is stored as a submission, so the caller has to route
    // strictly.
    return publishImage(database, request, viewer);
}

} // namespace publishEndpoints

} // namespace webservice
