#pragma once

#include "net/PublishUpload.h"
#include "widgets/FramelessDialog.h"

#include <QPointer>
#include <QVector>

#include <memory>

class EngineWork;
class ImageWidget;
class PlayVideo;
class QDateTimeEdit;
class QLabel;
class QRadioButton;
class QVBoxLayout;
class UIActivity;
class UIAlbums;
class UICheckButton;
class UIEditor;
class UIFoldableBox;
class UIRecoOptions;
class UITags;
class UITopic;
class UIVisibleOptions;
class WaitingDialog;
struct PublishParams;

/// Publishes the current work to the community site: a preview of the work and the form (description, category,
/// topics, creation activity, album, visibility, recommendation, publish time). While it opens it has the work
/// produce its publish data; 发布 checks the form and uploads and submits the work.
class QyxPublishDialog : public FramelessDialog
{
    Q_OBJECT

public:
    /// `work` is the work to publish; it must outlive the dialog or be null.
    explicit QyxPublishDialog(EngineWork *work, QWidget *parent = nullptr);
    ~QyxPublishDialog() override;

    /// The choices of the form as they are sent.
    PublishChoices choices() const;
    /// Null until the work has handed over its publish data.
    PublishParams *publishParams() const { return params; }
    PublishUpload *upload() const { return uploader; }

public slots:
    void preparePublish();
    void onFactionSwitched(const QString &description);
    void onFactionChecked(bool checked, UICheckButton *button);
    void onPublish();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *makeTitle();
    QWidget *makeBody();
    QWidget *makeFooter();
    UIFoldableBox *makeSection(const QString &title, int titleWidth, QWidget *headContent, QLayout *body,
                               bool withArrow, int headSpacing);
    void makeCategorySection(QVBoxLayout *column);
    void makeChoiceSections(QVBoxLayout *column);
    void makeTimeSection(QVBoxLayout *column);
    void onCanPublish(PublishParams *ready);
    void showPreview();
    void onSchedule();
    static void onFactions(bool ok, QJsonObject reply, void *context);
    static void onAlbums(bool ok, QJsonObject reply, void *context);

    EngineWork *work;
    PublishParams *params = nullptr;
    QString coverKey;
    QString dataKey;
    QString videoKey;
    std::shared_ptr<PlayVideo> previewTask;
    ImageWidget *preview = nullptr;
    UIEditor *editor = nullptr;
    UIFoldableBox *categoryBox = nullptr;
    QVBoxLayout *categoryList = nullptr;
    QVector<UICheckButton *> categoryButtons;
    QLabel *categoryDescription = nullptr;
    UITags *categoryTags = nullptr;
    UITags *topicTags = nullptr;
    UITopic *topicPicker = nullptr;
    UITags *activityTags = nullptr;
    UIActivity *activityPicker = nullptr;
    UIFoldableBox *activityBox = nullptr;
    UITags *albumTags = nullptr;
    UIAlbums *albumPicker = nullptr;
    UIFoldableBox *albumBox = nullptr;
    UIVisibleOptions *visibilityOptions = nullptr;
    UIFoldableBox *visibilityBox = nullptr;
    QLabel *visibilityLabel = nullptr;
    int visibility = 0;
    int recommendStyle = -1;
    int recommendType = -1;
    UIFoldableBox *recommendBox = nullptr;
    QLabel *recommendLabel = nullptr;
    bool publishNow = true;
    UIFoldableBox *timeBox = nullptr;
    QRadioButton *nowButton = nullptr;
    QRadioButton *scheduleButton = nullptr;
    QDateTimeEdit *scheduleEdit = nullptr;
    /// The box of the preparation; null once it has closed.
    QPointer<WaitingDialog> preparing;
    PublishUpload *uploader = nullptr;
};
