/*
 * Collects the details of a work in a form and hands them, with the files the engine has prepared,
 * to the uploader. The constructor builds the form, asks the server for categories and albums, and
 * lets a timer start preparePublish, which waits in a modal box until onCanPublish delivers
 * params; showPreview then shows the result. While params is null there is nothing to preview or
 * to upload. Most sections pair a picker with a row of tags, kept in step by signals in both
 * directions, and choices() reads the tags, not the pickers. onPublish checks the form and runs
 * the upload behind a second waiting box, and the uploader's published signal closes the dialog.
 */
#include "net/QyxPublishDialog.h"

#include "engine/EngineWork.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/PublishParams.h"
#include "net/PlayVideo.h"
#include "net/QyxApi.h"
#include "net/UIActivity.h"
#include "net/UIAlbums.h"
#include "net/UICheckButton.h"
#include "net/UIEditor.h"
#include "net/UIFoldableBox.h"
#include "net/UIRecoOptions.h"
#include "net/UITags.h"
#include "net/UITopic.h"
#include "net/UIVisibleOptions.h"
#include "services/Setting.h"
#include "widgets/DragableWidget.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int DialogWidth = 920;
// In milliseconds. The preparation opens a modal box, so it is started from the event loop after
// the constructor has returned, not from within it.
constexpr int PrepareDelay = 50;
// A schedule may start 30 minutes from now, and 35 minutes are proposed. Chosen at 12:00, the
// field offers 12:35 and accepts nothing before 12:30, which leaves five minutes to complete the
// form with the proposed time.
constexpr int ScheduleMinimumSeconds = 1800;
constexpr int ScheduleDefaultSeconds = 2100;

const char OptionStyle[] = "spacing:4px;font-family:Microsoft YaHei;font-size:14px;font-weight:400;color:#666666;";
const char ScheduleStyle[] =
    "QDateTimeEdit{padding-left:10px;border:1px solid #CCCCCC;border-radius:3px;font-family:Microsoft YaHei;"
    "font-size:14px;font-weight:400;color:#646466;}"
    "QDateTimeEdit::up-button,QDateTimeEdit::down-button{width:20px;background:transparent;border:none;}"
    "QDateTimeEdit::up-button:hover,QDateTimeEdit::down-button:hover{background:#D9DADC;}"
    "QDateTimeEdit::up-arrow{image:url(:/rc/svgs/jiantou-t.svg);}"
    "QDateTimeEdit::down-arrow{image:url(:/rc/svgs/jiantou.svg);}";

// The tag rows give their ids as vectors while the publish choices take lists, so the ids are
// copied across in the same order.
QList<int> listOf(const QVector<int> &ids)
{
    return QList<int>(ids.begin(), ids.end());
}

QRadioButton *optionButton(const QString &text)
{
    auto *button = new QRadioButton(text);
    button->setStyleSheet(OptionStyle);
    return button;
}

} // namespace

// The two requests start after makeBody because their replies fill widgets that it creates. They
// are independent of each other and may arrive in either order, also while the waiting box of
// preparePublish is open.
QyxPublishDialog::QyxPublishDialog(EngineWork *work, QWidget *parent)
    : FramelessDialog(parent)
    , work(work)
    , uploader(new PublishUpload(this))
{
    setWindowTitle("发布作品");
    setFixedWidth(DialogWidth);
    contentLayout()->insertWidget(0, makeTitle());
    contentLayout()->addWidget(makeBody());
    contentLayout()->addSpacing(18);
    contentLayout()->addWidget(makeFooter());
    // Only closing ends the dialog: a stray Esc or Return must not throw the form away.
    ignoreKeys(true, true);

    connect(uploader, &PublishUpload::published, this, &QWidget::close);
    apiFor(this)->getFactions(&QyxPublishDialog::onFactions, false, this);
    apiFor(this)->getAlbumList(&QyxPublishDialog::onAlbums, false, this);
    QTimer::singleShot(PrepareDelay, this, &QyxPublishDialog::preparePublish);
}

// Covers a dialog that is destroyed without having been closed; closeEvent stops the preview in
// the usual case.
QyxPublishDialog::~QyxPublishDialog()
{
    if (previewTask)
        previewTask->stop();
}

// Like makeBody and makeFooter, returns a widget without a parent; adding it to the content layout
// gives it one, and with that an owner.
QWidget *QyxPublishDialog::makeTitle()
{
    auto *title = new DragableWidget;
    title->setObjectName("title-widget");
    title->setFixedHeight(31);
    title->setTarget(this, false);
    QHBoxLayout *row = UI::hbox(17, 0, 10, 0, 15, title);
    auto *name = new QLabel("发布作品");
    name->setObjectName("lb-15-4-2");
    row->addWidget(name, 0, Qt::AlignVCenter);
    auto *hint = new QLabel("将作品发布到Morvatelle官网");
    hint->setObjectName("lb-12-4-2");
    row->addWidget(hint, 0, Qt::AlignVCenter);
    row->addStretch();
    auto *close = new QPushButton;
    close->setObjectName("close");
    close->setFixedSize(24, 24);
    close->setIcon(QIcon(":/rc/svgs/close#aaa.svg"));
    close->setIconSize({20, 20});
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(close, 0, Qt::AlignVCenter);
    return title;
}

QWidget *QyxPublishDialog::makeBody()
{
    auto *body = new QWidget;
    QHBoxLayout *row = UI::hbox(24, 20, 0, 0, 30, body);
    preview = new ImageWidget;
    preview->setObjectName("publish-preview");
    preview->setFixedSize(330, 500);
    preview->setStyleSheet("background:#C9C9CB;");
    row->addWidget(preview, 0, Qt::AlignTop);

    auto *scroll = new QScrollArea;
    scroll->setObjectName("publish-form");
    scroll->setFixedSize(506, 500);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget;
    // The form is 16 narrower than the scroll area of 506. That leaves room for the vertical bar,
    // so the horizontal one can be switched off without cutting anything.
    form->setFixedWidth(490);
    QVBoxLayout *column = UI::vbox(0, 8, form);
    editor = new UIEditor;
    editor->setFixedSize(490, 150);
    column->addWidget(editor);
    makeCategorySection(column);
    makeChoiceSections(column);
    // Has to come after makeChoiceSections: it checks the button for immediate publishing, and
    // that handler already uses visibilityOptions.
    makeTimeSection(column);
    column->addStretch();
    scroll->setWidget(form);
    row->addWidget(scroll, 0, Qt::AlignTop);
    return body;
}

QWidget *QyxPublishDialog::makeFooter()
{
    auto *foot = new CustomWidget;
    foot->setObjectName("foot-widget");
    foot->setFixedHeight(72);
    QHBoxLayout *row = UI::hbox(0, 0, 27, 0, 0, foot);
    row->addStretch();
    // The address is escaped because it lands inside a quoted HTML attribute, where a quote or an
    // ampersand in it would garble the link.
    auto *rules = new QLabel(
        QString("违反<a style=\"text-decoration:none;color:#377BF5;\" href=\"%1\">社区规则</a>"
                "的作品将被删除")
            .arg(appSetting()->runTime.webPageUrl("/pagesart/blackhouse/#/spec").toString().toHtmlEscaped()));
    rules->setObjectName("lb-12-4-8");
    rules->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rules->setOpenExternalLinks(true);
    row->addWidget(rules);
    row->addSpacing(24);
    auto *cancel = new QPushButton("取消");
    cancel->setObjectName("cancel");
    cancel->setFixedSize(80, 32);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(cancel, 0, Qt::AlignVCenter);
    row->addSpacing(14);
    auto *publish = new QPushButton("发布");
    publish->setObjectName("publish");
    publish->setFixedSize(100, 32);
    connect(publish, &QPushButton::clicked, this, &QyxPublishDialog::onPublish);
    row->addWidget(publish, 0, Qt::AlignVCenter);
    return foot;
}

// Builds the frame shared by the sections: a head row with title, optional content and optional
// arrow, above an optional body. A titleWidth of 0 lets the title take its natural width, while a
// fixed 60 lines up the content of several sections. The head content gets the stretch, which
// pushes the arrow to the right edge.
UIFoldableBox *QyxPublishDialog::makeSection(const QString &title, int titleWidth, QWidget *headContent, QLayout *body,
                                             bool withArrow, int headSpacing)
{
    auto *box = new UIFoldableBox(body == nullptr);
    QHBoxLayout *head = UI::hbox(19, 0, 14, 0, headSpacing, nullptr);
    auto *label = new QLabel(title);
    label->setObjectName("lb-14-4-3");
    if (titleWidth > 0)
        label->setFixedWidth(titleWidth);
    head->addWidget(label, 0, Qt::AlignVCenter);
    if (headContent)
        head->addWidget(headContent, 1, Qt::AlignVCenter);
    if (withArrow) {
        auto *arrow = new ImageWidget(":/rc/svgs/jiantou-r.svg");
        arrow->setFixedSize(18, 18);
        head->addWidget(arrow, 0, Qt::AlignVCenter);
        // The arrow follows the box's own signal, so it turns as well when code folds the section
        // after a choice. With the arrow as context the connection ends when the arrow is deleted.
        connect(box, &UIFoldableBox::changed, arrow, [arrow](bool opened) {
            arrow->setImage(opened ? ":/rc/svgs/jiantou.svg" : ":/rc/svgs/jiantou-r.svg");
        });
    }
    box->setHeadLayout(head);
    if (body)
        box->setBodyLayout(body);
    return box;
}

// The body has the list of categories on the left, still empty here and filled by onFactions, and
// the description of the current one on the right.
void QyxPublishDialog::makeCategorySection(QVBoxLayout *column)
{
    categoryTags = new UITags;
    QHBoxLayout *body = UI::hbox(0, 5, 0, 5, 0, nullptr);
    auto *list = new QWidget;
    list->setFixedWidth(154);
    categoryList = UI::vbox(0, 10, 0, 10, 10, list);
    body->addWidget(list);
    auto *separator = new QWidget;
    separator->setFixedWidth(1);
    separator->setStyleSheet("background:#F5F5F5");
    body->addWidget(separator);
    QVBoxLayout *described = UI::vbox(20, 10, 20, 10, 0, nullptr);
    categoryDescription = new QLabel;
    categoryDescription->setObjectName("lb-14-4-656565");
    categoryDescription->setWordWrap(true);
    described->addWidget(categoryDescription);
    described->addStretch();
    body->addLayout(described, 1);
    categoryBox = makeSection("作品分类<a style=\"color:#377BF5;\">（必选）</a>", 0, categoryTags, body, true, 0);
    column->addWidget(categoryBox);
    // Closing the tag has to clear the button too, or the list would show a category that
    // choices() no longer reports. The button is found by the id stored on it as a property.
    connect(categoryTags, &UITags::tagClosed, this, [this](int id) {
        for (UICheckButton *button : qAsConst(categoryButtons)) {
            if (button->property("id").toInt() == id)
                button->setChecked(false);
        }
    });
}

// In each picker section a check adds a tag and closing a tag unchecks the picker, with the id as
// the link between the two. Topics may pile up; an activity or an album replaces the one before
// it.
void QyxPublishDialog::makeChoiceSections(QVBoxLayout *column)
{
    // Topics: any number.
    topicTags = new UITags;
    topicPicker = new UITopic;
    QVBoxLayout *topicBody = UI::vbox(16, 0, nullptr);
    topicBody->addWidget(topicPicker);
    column->addWidget(makeSection("画题投稿", 60, topicTags, topicBody, true, 20));
    connect(topicPicker, &UITopic::oneChecked, this, [this](int id, const QString &name, bool checked) {
        if (checked)
            topicTags->addTag(id, name);
        else
            topicTags->removeTag(id);
    });
    connect(topicTags, &UITags::tagClosed, this, [this](int id) { topicPicker->setChecked(id, false); });

    // A creation activity: at most one.
    activityTags = new UITags;
    activityPicker = new UIActivity;
    QVBoxLayout *activityBody = UI::vbox(16, 0, nullptr);
    activityBody->addWidget(activityPicker);
    activityBox = makeSection("选择创作活动", 0, activityTags, activityBody, true, 20);
    column->addWidget(activityBox);
    connect(activityPicker, &UIActivity::oneChecked, this, [this](int id, const QString &name, bool checked) {
        if (!checked) {
            activityTags->removeTag(id);
            return;
        }
        // Clears the previous choice before the new tag is added; the other way round the loop
        // would remove the new tag as well. With activity 5 tagged and 8 checked, 5 is unchecked
        // and loses its tag, then 8 gets one and the section folds.
        for (int other : activityTags->tagIds()) {
            activityPicker->setChecked(other, false);
            activityTags->removeTag(other);
        }
        activityTags->addTag(id, name);
        activityBox->setOpened(false);
    });
    connect(activityTags, &UITags::tagClosed, this, [this](int id) { activityPicker->setChecked(id, false); });

    // An album: at most one.
    albumTags = new UITags;
    albumPicker = new UIAlbums;
    QVBoxLayout *albumBody = UI::vbox(20, 15, 20, 15, 0, nullptr);
    albumBody->addWidget(albumPicker);
    albumBox = makeSection("加入画集", 60, albumTags, albumBody, true, 20);
    column->addWidget(albumBox);
    // Follows the rule of the activities, but the signal brings the state first and no name, so
    // the name is looked up in the picker.
    connect(albumPicker, &UIAlbums::albumChecked, this, [this](bool checked, int id) {
        if (!checked) {
            albumTags->removeTag(id);
            return;
        }
        for (int other : albumTags->tagIds()) {
            albumPicker->setChecked(other, false);
            albumTags->removeTag(other);
        }
        albumTags->addTag(id, albumPicker->albumName(id));
        albumBox->setOpened(false);
    });
    connect(albumTags, &UITags::tagClosed, this, [this](int id) { albumPicker->setChecked(id, false); });

    // Visibility.
    auto *visibilityHead = new QWidget;
    QHBoxLayout *visibilityRow = UI::hbox(0, 0, visibilityHead);
    visibilityLabel = new QLabel;
    visibilityLabel->setStyleSheet("font-family:Microsoft YaHei;font-size:14px;font-weight:400;color:#666666;");
    visibilityRow->addWidget(visibilityLabel);
    visibilityRow->addStretch();
    visibilityOptions = new UIVisibleOptions;
    QVBoxLayout *visibilityBody = UI::vbox(0, 0, nullptr);
    visibilityBody->addWidget(visibilityOptions);
    visibilityBox = makeSection("可见性", 60, visibilityHead, visibilityBody, true, 20);
    column->addWidget(visibilityBox);
    // Connected before selectFirst below, so that the initial selection passes through this
    // handler as well and sets both the label and the value to publish.
    connect(visibilityOptions, &UIVisibleOptions::changed, this, [this](int id, const QString &text) {
        visibilityLabel->setText(text);
        visibility = id;
        visibilityBox->setOpened(false);
    });
    visibilityOptions->selectFirst();

    // Recommendation.
    auto *recommendHead = new QWidget;
    QHBoxLayout *recommendRow = UI::hbox(0, 0, recommendHead);
    QRadioButton *notRecommended = optionButton("不被推荐");
    QRadioButton *recommended = optionButton("被推荐");
    recommendLabel = new QLabel;
    recommendLabel->setStyleSheet(OptionStyle);
    recommendLabel->hide();
    auto *recommendGroup = new QButtonGroup(recommendHead);
    recommendGroup->addButton(notRecommended);
    recommendGroup->addButton(recommended);
    recommendRow->addWidget(notRecommended);
    recommendRow->addWidget(recommended);
    recommendRow->addWidget(recommendLabel);
    recommendRow->addStretch();
    auto *options = new UIRecoOptions;
    QVBoxLayout *recommendBody = UI::vbox(0, 0, nullptr);
    recommendBody->addWidget(options);
    recommendBox = makeSection("推荐意向", 60, recommendHead, recommendBody, true, 20);
    column->addWidget(recommendBox);
    // Checked before the handlers are connected, so building the form does not run them, and
    // recommendStyle is left alone until the user toggles a button.
    notRecommended->setChecked(true);
    // A change of choice toggles both buttons, one off and one on. Each handler skips the off
    // signal, so a change is handled once.
    connect(notRecommended, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        recommendStyle = -1;
        recommendLabel->hide();
        recommendBox->setActive(true);
    });
    // Unfolds the section because the area still has to be picked from the options in its body;
    // picking one folds it again.
    connect(recommended, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        recommendStyle = 1;
        recommendLabel->show();
        recommendBox->setOpened(true);
        recommendBox->setActive(true);
    });
    // The chosen area is kept when the user returns to not being recommended. The value of
    // recommendStyle, -1 or 1, tells the two cases apart.
    connect(options, &UIRecoOptions::changed, this, [this](int id, const QString &text) {
        recommendType = id;
        recommendLabel->setText(QString("意向专区：%1").arg(text));
        recommendBox->setOpened(false);
    });
}

void QyxPublishDialog::makeTimeSection(QVBoxLayout *column)
{
    auto *head = new QWidget;
    QHBoxLayout *row = UI::hbox(0, 0, head);
    row->addSpacing(20);
    nowButton = optionButton("立即发布");
    row->addWidget(nowButton);
    row->addSpacing(20);
    scheduleButton = optionButton("定时");
    row->addWidget(scheduleButton);
    row->addSpacing(24);
    scheduleEdit = new QDateTimeEdit;
    scheduleEdit->setObjectName("schedule-edit");
    scheduleEdit->setFixedHeight(26);
    scheduleEdit->setDisplayFormat("yyyy-MM-dd HH:mm");
    scheduleEdit->setStyleSheet(ScheduleStyle);
    row->addWidget(scheduleEdit);
    row->addStretch(1);
    auto *group = new QButtonGroup(head);
    group->addButton(nowButton);
    group->addButton(scheduleButton);
    // The choice sits entirely in the head, so the section has neither body nor arrow.
    timeBox = makeSection("发布时间", 60, head, nullptr, false, 0);
    column->addWidget(timeBox);

    // Undoes what onSchedule did: the date field disappears and the visibility, locked for a
    // scheduled work, can be changed again.
    connect(nowButton, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        publishNow = true;
        scheduleEdit->hide();
        visibilityOptions->setEnabled(true);
        timeBox->setActive(true);
        timeBox->setOpened(true);
    });
    connect(scheduleButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            onSchedule();
    });
    // Checked after the connections and after timeBox exists, because the handler is meant to run
    // here: it hides the date field and sets publishNow for the first time.
    nowButton->setChecked(true);
}

// A scheduled work has to be visible to everyone, which is visibility 1. With that already set no
// question is asked; otherwise the user has to agree to the change first.
void QyxPublishDialog::onSchedule()
{
    if (visibility != 1
        && QyxMessageBox("定时发布需要设置作品为所有人可见，需要更改设置吗？", "提示", true).exec() != 1) {
        // Checking the other button runs its handler, which puts publishNow and the date field
        // back, so a refusal needs no clean-up of its own.
        nowButton->setChecked(true);
        return;
    }
    publishNow = false;
    // One reading of the clock serves both limits, so the proposed time lies exactly 300 seconds
    // above the minimum. Choosing the schedule again starts from the new current time and drops a
    // time entered before.
    const QDateTime now = QDateTime::currentDateTime();
    scheduleEdit->setMinimumDateTime(now.addSecs(ScheduleMinimumSeconds));
    scheduleEdit->setDateTime(now.addSecs(ScheduleDefaultSeconds));
    scheduleEdit->show();
    // Relies on the first option being the one with id 1. It is selected before the options are
    // locked, and the lock keeps the visibility from changing while a schedule is set.
    visibilityOptions->selectFirst();
    visibilityOptions->setEnabled(false);
    timeBox->setActive(true);
    timeBox->setOpened(true);
}

void QyxPublishDialog::onFactionSwitched(const QString &description)
{
    categoryDescription->setText(description);
}

// Keeps a single category. With 3 tagged and 7 checked, the loop unchecks 3 and removes its tag,
// then 7 gets the tag and the section folds. Unchecks are ignored at the top, and with them those
// the loop itself causes.
void QyxPublishDialog::onFactionChecked(bool checked, UICheckButton *button)
{
    if (!checked)
        return;
    for (UICheckButton *other : qAsConst(categoryButtons)) {
        other->setChecked(other == button);
        // Removes the tag of the checked button too, so checking the same category twice does not
        // leave two tags.
        categoryTags->removeTag(other->property("id").toInt());
    }
    categoryTags->addTag(button->property("id").toInt(), button->property("name").toString());
    categoryBox->setOpened(false);
}

// A failed request leaves the list empty, and so does a reply without a "data" array, since a
// missing value reads as an empty array. The dialog comes back through the context because the
// callback is static.
void QyxPublishDialog::onFactions(bool ok, QJsonObject reply, void *context)
{
    if (!ok)
        return;
    auto *dialog = static_cast<QyxPublishDialog *>(context);
    for (const QJsonValue &value : reply.value("data").toArray()) {
        const QJsonObject faction = value.toObject();
        auto *button = new UICheckButton(faction.value("name").toString(), faction.value("description").toString());
        // Id and name travel on the button as properties, since the handlers for checking and for
        // closing a tag look them up there.
        button->setProperty("id", faction.value("id").toInt());
        button->setProperty("name", faction.value("name").toString());
        connect(button, &UICheckButton::switched, dialog, &QyxPublishDialog::onFactionSwitched);
        connect(button, &UICheckButton::checked, dialog, &QyxPublishDialog::onFactionChecked);
        dialog->categoryList->addWidget(button);
        dialog->categoryButtons.push_back(button);
    }
    // Done after the signals are connected, so that a switch reported by the button reaches the
    // description label and the right side need not wait for the mouse.
    if (!dialog->categoryButtons.isEmpty())
        dialog->categoryButtons.first()->setHovered(true);
}

// Missing fields do not stop the loop: an album without an id comes in as 0, one without a name or
// picture with an empty text.
void QyxPublishDialog::onAlbums(bool ok, QJsonObject reply, void *context)
{
    if (!ok)
        return;
    auto *dialog = static_cast<QyxPublishDialog *>(context);
    for (const QJsonValue &value : reply.value("data").toArray()) {
        const QJsonObject album = value.toObject();
        dialog->albumPicker->addAlbum(album.value("id").toInt(), album.value("albumName").toString(),
                                      album.value("picUrl").toString());
    }
}

// Blocks in the box's own event loop while the engine works, and the preparation starts from the
// box's go signal, inside that loop. preparing points to the box on the stack and is valid only
// while exec() runs, so it is cleared right afterwards. showPreview is called either way and does
// nothing when no data came.
void QyxPublishDialog::preparePublish()
{
    if (!work)
        return;
    WaitingDialog box("正在生成发布数据...", this, false, false);
    preparing = &box;
    connect(&box, &WaitingDialog::go, this, [this] {
        if (!work)
            return;
        // Connected before the preparation starts, so the answer cannot be missed. The queued
        // connection delivers it through the event loop, after preparePublish has returned, even
        // if the work answers during the call.
        connect(work, &EngineWork::canPublish, this, &QyxPublishDialog::onCanPublish, Qt::QueuedConnection);
        // Animation mode asks for kind 2, anything else for kind 1.
        work->preparePublish(appSetting()->menu.animationMode ? 2 : 1);
    });
    box.exec();
    preparing = nullptr;
    showPreview();
}

void QyxPublishDialog::onCanPublish(PublishParams *ready)
{
    // Data that comes after the box is gone (the user dismissed it) is not taken: the form was never shown
    // with it.
    if (!preparing)
        return;
    // Nothing is copied here, so the object has to stay alive for as long as the preview or an
    // upload uses it.
    params = ready;
    preparing->finish(500);
}

// Plays the video when animation mode is on and a video was written; in any other case the cover
// picture is shown. The frame rate falls back to 0 when the work or its frames are not there.
void QyxPublishDialog::showPreview()
{
    if (!params)
        return;
    if (appSetting()->menu.animationMode && !params->videoPath.isEmpty()) {
        const int frameRate = work && work->animationFrames() ? work->animationFrames()->frameRate() : 0;
        previewTask = PlayVideo::create(params->videoPath, frameRate, preview);
        PlayVideo::start(previewTask);
    } else {
        preview->setImage(params->coverPath, false);
    }
}

// Takes a snapshot of the form. Category, album and activity are lists of at most one id, because
// their handlers replace the earlier choice; topics can hold several.
PublishChoices QyxPublishDialog::choices() const
{
    PublishChoices choices;
    choices.description = editor->text();
    choices.categoryIds = listOf(categoryTags->tagIds());
    choices.topicIds = listOf(topicTags->tagIds());
    choices.albumIds = listOf(albumTags->tagIds());
    choices.activityIds = listOf(activityTags->tagIds());
    choices.visibility = visibility;
    choices.recommendStyle = recommendStyle;
    choices.recommendType = recommendType;
    choices.publishNow = publishNow;
    // Filled in even when the work is to go out at once and the field is hidden; publishNow
    // decides whether the time counts.
    choices.scheduleTime = scheduleEdit->dateTime();
    return choices;
}

// An empty text from the check means the form is complete; otherwise the text is shown and the
// form stays open as it was. The current time is passed in, so a schedule chosen long ago is
// judged by the clock at the click.
void QyxPublishDialog::onPublish()
{
    const PublishChoices form = choices();
    if (const QString failed = checkPublishForm(form, QDateTime::currentDateTime()); !failed.isEmpty()) {
        QyxMessageBox(failed, "提示").exec();
        return;
    }
    // Nothing can go out before the work has handed over what to upload.
    if (!params)
        return;
    WaitingDialog box("发布中...", this, false, false);
    // The upload starts once the box reports go. The form is captured by value, the box by
    // reference, which holds because the box itself sends the signal and so still exists at that
    // moment.
    connect(&box, &WaitingDialog::go, this, [this, &box, form] { uploader->start(params, form, &box); });
    box.exec();
    // Read after exec() because the upload runs while the box is open. They are taken over however
    // the box ended.
    coverKey = uploader->coverKey();
    dataKey = uploader->dataKey();
    videoKey = uploader->videoKey();
}

// The dialog object can outlive its window, so the preview is stopped on closing and does not play
// on unseen until the destructor runs.
void QyxPublishDialog::closeEvent(QCloseEvent *event)
{
    if (previewTask)
        previewTask->stop();
    FramelessDialog::closeEvent(event);
}
