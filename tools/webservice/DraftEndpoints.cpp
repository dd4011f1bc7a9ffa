#include "DraftEndpoints.h"

#include "Statements.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariantList>

#include <optional>

namespace webservice {

namespace {

QString &fileBase()
{
    static QString base;
    return base;
}

HttpReply json(const QJsonObject &object, int status = 200)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

HttpReply success(const QJsonValue &data)
{
    return json({{"status", 1}, {"msg", "ok"}, {"data", data}});
}

HttpReply refusal(const QString &message)
{
    return json({{"status", 0}, {"msg", message}, {"data", QJsonObject()}});
}

HttpReply storeFault()
{
    return json({{"status", 0}, {"msg", QString::fromUtf8("服务器内部错误")}, {"data", QJsonObject()}}, 500);
}

QString item(const HttpRequest &request, const QString &key)
{
    for (const auto &pair : request.items) {
        if (pair.first == key)
            return pair.second.isNull() ? QString("") : pair.second;
    }
    return QString("");
}

QString dateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

const QString Bucket = "morvatelle";

bool isFullAddress(const QString &stored)
{
    const QUrl url(stored);
    return url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1;
}

/// A stored object key as the signed address it is downloaded from; a full address is kept as it is.
QString fileAddress(const ObjectStore &objects, const QString &stored)
{
    if (stored.isEmpty() || isFullAddress(stored))
        return stored;
    return fileBase() + "/oss/" + Bucket + "/" + QString::fromLatin1(QUrl::toPercentEncoding(stored, "/")) + "?"
           + objects.signedQuery(Bucket, stored);
}

/// Runs one statement of the drafts with its values bound. Null on failure.
std::optional<QList<QVariantList>> run(QSqlDatabase &database, const QString &sql, const QVariantList &values,
                                       QVariant *lastId = nullptr)
{
    return runStatement(database, "Draft", sql, values, lastId);
}

bool makeTables(QSqlDatabase &database)
{
    static bool made = false;
    if (made)
        return true;
    made = run(database,
               "CREATE TABLE IF NOT EXISTS cloud_drafts (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT "
               "NULL, uuid TEXT NOT NULL, name TEXT NOT NULL, cover_url TEXT NOT NULL, update_time INTEGER NOT NULL)",
               {})
           && run(database,
                  "CREATE TABLE IF NOT EXISTS cloud_draft_versions (id INTEGER PRIMARY KEY AUTOINCREMENT, draft_id "
                  "INTEGER NOT NULL, file_url TEXT NOT NULL, cover_url TEXT NOT NULL, cover_width INTEGER NOT NULL, "
                  "cover_height INTEGER NOT NULL, create_time INTEGER NOT NULL)",
                  {});
    return made;
}

HttpReply listDrafts(QSqlDatabase &database, const ObjectStore &objects, qint64 viewer)
{
    const auto rows = run(database,
                          "SELECT id, uuid, name, cover_url, update_time FROM cloud_drafts WHERE user_id = ? "
                          "ORDER BY update_time DESC, id DESC",
                          {viewer});
    if (!rows)
        return storeFault();
    QJsonArray data;
    for (const QVariantList &row : *rows) {
        data.append(QJsonObject{{"id", row.at(0).toLongLong()},
                                {"uuid", row.at(1).toString()},
                                {"name", row.at(2).toString()},
                                {"coverUrl", fileAddress(objects, row.at(3).toString())},
                                {"updateTime", dateTime(row.at(4).toLongLong())}});
    }
    return success(data);
}

HttpReply listVersions(QSqlDatabase &database, const ObjectStore &objects, const HttpRequest &request,
                       qint64 viewer)
{
    bool ok = false;
    const qint64 draftId = item(request, "draftId").toLongLong(&ok);
    if (!ok)
        return refusal(QString::fromUtf8("草稿不存在"));
    const auto owner = run(database, "SELECT id FROM cloud_drafts WHERE id = ? AND user_id = ?", {draftId, viewer});
    if (!owner)
        return storeFault();
    if (owner->isEmpty())
        return refusal(QString::fromUtf8("草稿不存在"));
    const auto rows = run(database,
                          "SELECT id, file_url, cover_url, cover_width, cover_height, create_time FROM "
                          "cloud_draft_versions WHERE draft_id = ? ORDER BY create_time DESC, id DESC",
                          {draftId});
    if (!rows)
        return storeFault();
    QJsonArray data;
    for (const QVariantList &row : *rows) {
        data.append(QJsonObject{{"id", row.at(0).toLongLong()},
                                {"draftId", draftId},
                                {"fileUrl", fileAddress(objects, row.at(1).toString())},
                                {"coverUrl", fileAddress(objects, row.at(2).toString())},
                                {"coverWidth", row.at(3).toInt()},
                                {"coverHeight", row.at(4).toInt()},
                                {"createTime", dateTime(row.at(5).toLongLong())}});
    }
    return success(data);
}

HttpReply deleteDrafts(QSqlDatabase &database, const HttpRequest &request, qint64 viewer)
{
    QList<qint64> ids;
    for (const auto &pair : request.items) {
        bool ok = false;
        const qint64 id = pair.second.toLongLong(&ok);
        if (pair.first == "draftId[]" && ok)
            ids.append(id);
    }
    if (ids.isEmpty())
        return refusal(QString::fromUtf8("未选中草稿"));
    if (!database.transaction())
        return storeFault();
    int removed = 0;
    for (const qint64 id : ids) {
        const auto owner = run(database, "SELECT id FROM cloud_drafts WHERE id = ? AND user_id = ?", {id, viewer});
        if (!owner
            || (!owner->isEmpty()
                && (!run(database, "DELETE FROM cloud_draft_versions WHERE draft_id = ?", {id})
                    || !run(database, "DELETE FROM cloud_drafts WHERE id = ?", {id})))) {
            database.rollback();
            return storeFault();
        }
        removed += owner->isEmpty() ? 0 : 1;
    }
    if (!database.commit())
        return storeFault();
    return success(QJsonObject{{"count", removed}});
}

HttpReply syncDraft(QSqlDatabase &database, const ObjectStore &objects, const HttpRequest &request, qint64 viewer)
{
    const QString uuid = item(request, "uuid");
    const QString fileUrl = item(request, "fileUrl");
    if (uuid.isEmpty() || fileUrl.isEmpty())
        return refusal(QString::fromUtf8("草稿信息不完整"));
    const QString name = item(request, "name");
    const QString coverUrl = item(request, "coverUrl");
    const int coverWidth = item(request, "coverWidth").toInt();
    const int coverHeight = item(request, "coverHeight").toInt();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The version list hands out signed addresses of these keys: only objects this account stored itself.
    for (const QString &key : {fileUrl, coverUrl}) {
        if (key.isEmpty() || isFullAddress(key))
            continue;
        const auto owner = objects.ownerOf(Bucket, key);
        if (!owner)
            return storeFault();
        if (*owner != viewer)
            return refusal(QString::fromUtf8("草稿文件不存在"));
    }

    if (!database.transaction())
        return storeFault();
    const auto fail = [&database] {
        database.rollback();
        return storeFault();
    };
    const auto existing = run(database, "SELECT id FROM cloud_drafts WHERE user_id = ? AND uuid = ?", {viewer, uuid});
    if (!existing)
        return fail();
    QVariant draftId;
    if (existing->isEmpty()) {
        if (!run(database,
                 "INSERT INTO cloud_drafts (user_id, uuid, name, cover_url, update_time) VALUES (?, ?, ?, ?, ?)",
                 {viewer, uuid, name, coverUrl, now}, &draftId))
            return fail();
    } else {
        draftId = existing->first().at(0);
        if (!run(database, "UPDATE cloud_drafts SET name = ?, cover_url = ?, update_time = ? WHERE id = ?",
                 {name, coverUrl, now, draftId}))
            return fail();
    }
    QVariant versionId;
    if (!run(database,
             "INSERT INTO cloud_draft_versions (draft_id, file_url, cover_url, cover_width, cover_height, "
             "create_time) VALUES (?, ?, ?, ?, ?, ?)",
             {draftId, fileUrl, coverUrl, coverWidth, coverHeight, now}, &versionId))
        return fail();
    if (!database.commit())
        return storeFault();
    return success(QJsonObject{{"id", draftId.toLongLong()}, {"logId", versionId.toLongLong()}});
}

} // namespace

void draftEndpoints::setFileBase(const QString &base)
{
    fileBase() = base;
}

HttpReply draftEndpoints::answer(QSqlDatabase database, const ObjectStore &objects, const QString &endpoint,
                                 const HttpRequest &request, qint64 viewer)
{
    if (!makeTables(database))
        return storeFault();
    if (endpoint == "/api/draft/getDraft")
        return listDrafts(database, objects, viewer);
    if (endpoint == "/api/draft/getLog")
        return listVersions(database, objects, request, viewer);
    if (endpoint == "/api/draft/delDraft")
        return deleteDrafts(database, request, viewer);
    return syncDraft(database, objects, request, viewer);
}

} // namespace webservice
