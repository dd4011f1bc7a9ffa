#include "net/PublishUpload.h"

#include "engine/render/PublishParams.h"
#include "net/AliossHelper.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/WaitingDialog.h"

#include <QDate>
#include <QJsonObject>

#include <memory>

namespace {

/// A scheduled work goes out at least this many seconds from now.
constexpr qint64 ScheduleLeadSeconds = 1800;
constexpr int DescriptionLimit = 1000;

PublishUpload::Upload storageUploads(const QString &accessKeyId, const QString &accessKeySecret, const QString &token)
{
    auto helper = std::make_shared<AliossHelper>(accessKeyId, accessKeySecret, token);
    return
        [helper](const QString &localFile, const QString &objectKey) { return helper->upload(localFile, objectKey); };
}

} // namespace

QString checkPublishForm(const PublishChoices &choices, const QDateTime &now)
{
    if (choices.categoryIds.isEmpty())
        return "请选择作品分类！";
    if (choices.description.size() > DescriptionLimit)
        return "作品描述过长，请确保1000字以内！";
    if (!choices.publishNow && now.secsTo(choices.scheduleTime) < ScheduleLeadSeconds)
        return "定时发布时间至少30分钟后";
    return {};
}

PublishUpload::PublishUpload(QObject *parent)
    : QObject(parent)
    , m_uploaders(&storageUploads)
{
}

QString PublishUpload::workKey(const QString &datePrefix, const QString &extension)
{
    return datePrefix + newUuid() + extension;
}

void PublishUpload::start(const PublishParams *params, const PublishChoices &choices, WaitingDialog *busy)
{
    m_params = params;
    m_choices = choices;
    m_busy = busy;
    if (!m_params) {
        closeBusy();
        return;
    }
    // The client belongs to this object: a reply that comes after it is gone reaches nobody.
    apiFor(this)->getAccessId(&PublishUpload::onAccessId, false, this);
}

void PublishUpload::closeBusy()
{
    if (m_busy)
        m_busy->close();
}

void PublishUpload::onAccessId(bool, QJsonObject reply, void *context)
{
    static_cast<PublishUpload *>(context)->uploadAndPublish(reply);
}

void PublishUpload::uploadAndPublish(const QJsonObject &reply)
{
    const StorageCredentials credentials = StorageCredentials::fromReply(reply);
    // The user may have dismissed the busy box meanwhile; the attempt then ends here.
    if (!credentials.complete() || !m_busy || !m_params) {
        closeBusy();
        return;
    }

    const Upload upload = m_uploaders(credentials.keyId, credentials.keySecret, credentials.token);
    const QString prefix = "work/" + QDate::currentDate().toString("yyyy/MM/dd/");
    m_coverKey.clear();
    m_videoKey = QString();
    m_dataKey = workKey(prefix, ".zip");
    bool uploaded = upload(m_params->dataPath, m_dataKey);
    if (uploaded) {
        m_coverKey = workKey(prefix, ".jpg");
        uploaded = upload(m_params->coverPath, m_coverKey);
    }
    if (uploaded && !m_params->videoPath.isEmpty()) {
        m_videoKey = workKey(prefix, ".mp4");
        uploaded = upload(m_params->videoPath, m_videoKey);
    }
    if (!uploaded) {
        closeBusy();
        QyxMessageBox("作品上传失败！", "提示").exec();
        return;
    }

    const QList<int> factionIds = m_choices.categoryIds + m_choices.topicIds;
    const int ideaId = m_choices.activityIds.isEmpty() ? -1 : m_choices.activityIds.first();
    const QString scheduleTime =
        m_choices.publishNow ? QString() : m_choices.scheduleTime.toString("yyyy-MM-dd HH:mm:ss");
    const int recommendType = m_choices.recommendStyle > 0 ? m_choices.recommendType : -1;
    apiFor(this)->publishImage(m_choices.description, m_coverKey, m_dataKey, m_videoKey, m_choices.visibility,
                               m_choices.recommendStyle, recommendType, factionIds, m_choices.albumIds, ideaId,
                               scheduleTime, m_params, &PublishUpload::onPublishReply, false, this);
}

void PublishUpload::onPublishReply(bool ok, QJsonObject reply, void *context)
{
    auto *self = static_cast<PublishUpload *>(context);
    self->closeBusy();
    if (ok && reply.contains("workId")) {
        QyxMessageBox("发布成功！", "提示").exec();
        emit self->published();
        return;
    }
    const QString text = reply.contains("msg") ? reply.value("msg").toVariant().toString() : QString();
    QyxMessageBox("发布失败！" + text, "提示").exec();
}
