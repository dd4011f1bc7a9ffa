#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

struct PublishParams;
class WaitingDialog;

/// What the user chose in the publish form; the ids in the order of their chips.
struct PublishChoices
{
    QString description;
    QList<int> categoryIds;
    QList<int> topicIds;
    QList<int> albumIds;
    QList<int> activityIds;
    /// 1 everyone, 3 fans, 6 mutual followers, 4 only the author.
    int visibility = 1;
    /// -1 not recommended, 1 recommended.
    int recommendStyle = -1;
    int recommendType = -1;
    bool publishNow = true;
    QDateTime scheduleTime;
};

/// The checks of the 发布 button, in their order: the message of the first that fails, or an empty text.
QString checkPublishForm(const PublishChoices &choices, const QDateTime &now);

/// One press of 发布 that passed the checks: fetches temporary storage credentials, uploads the publish package, the
/// cover and the video (when there is one) under fresh "work/" keys, and submits the work. The busy box that the
/// caller runs is closed at the end; the outcome is shown to the user.
class PublishUpload : public QObject
{
    Q_OBJECT

public:
    /// Puts one local file into the object storage under the key.
    using Upload = std::function<bool(const QString &localFile, const QString &objectKey)>;
    /// Makes the uploads of one batch from the temporary credentials.
    using UploaderFactory =
        std::function<Upload(const QString &accessKeyId, const QString &accessKeySecret, const QString &token)>;

    explicit PublishUpload(QObject *parent = nullptr);

    /// By default the uploads go through the object-storage helper.
    void setUploaderFactory(UploaderFactory factory) { m_uploaders = std::move(factory); }

    /// Starts an attempt. `params` must stay valid until it ends; without it the busy box is closed at once.
    void start(const PublishParams *params, const PublishChoices &choices, WaitingDialog *busy);

    /// The object keys of the latest attempt; videoKey stays a null text without a video.
    QString coverKey() const { return m_coverKey; }
    QString dataKey() const { return m_dataKey; }
    QString videoKey() const { return m_videoKey; }

    /// "work/" + the local date as "yyyy/MM/dd/" + a new id + the extension.
    static QString workKey(const QString &datePrefix, const QString &extension);

signals:
    /// The work was accepted and the user has closed the success message.
    void published();

private:
    static void onAccessId(bool ok, QJsonObject reply, void *context);
    static void onPublishReply(bool ok, QJsonObject reply, void *context);
    void uploadAndPublish(const QJsonObject &reply);
    void closeBusy();

    UploaderFactory m_uploaders;
    const PublishParams *m_params = nullptr;
    PublishChoices m_choices;
    QPointer<WaitingDialog> m_busy;
    QString m_coverKey;
    QString m_dataKey;
    QString m_videoKey;
};
