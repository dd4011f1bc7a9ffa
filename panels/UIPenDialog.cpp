/*
 * Builds small modal question pages and runs them. Each page method takes a styled body from
 * preparePage, fills it, hands it to setBody and blocks in run until the dialog closes; only then
 * are the fields read back into the caller's references. This happens after a cancel too, so a
 * caller must look at the returned bool before using the values.
 */
#include "panels/UIPenDialog.h"

#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

UIPenDialog::UIPenDialog(QWidget *parent)
    : FramelessDialog(parent)
{
}

// The style sheet sits on the body, so it reaches the line edits and check boxes created as its
// children. The caller still has to pass the body to setBody.
QWidget *UIPenDialog::preparePage(const QString &title)
{
    setTitle(title, true, false);
    CustomWidget *body = CustomWidget::create();
    body->setStyleSheet("QLineEdit{  padding-left:10px;  background:#FFFFFF;  border:1px solid #CCCCCC;  "
                        "border-radius:4px;  font-family:SimSun;  font-size:12px;  font-weight:300;  "
                        "color:#222222;}QCheckBox{  font-family:SimSun;  font-size:12px;  font-weight:400;  "
                        "color:#333333;}");
    return body;
}

bool UIPenDialog::run()
{
    setButtons("确定", "取消", false, false);
    // 1 is the value of QDialog::Accepted; another result counts as a refusal.
    return exec() == 1;
}

// The name goes in as the field's first text and comes back as typed, untrimmed and perhaps empty.
bool UIPenDialog::askName(const QString &title, QString &name)
{
    QWidget *body = preparePage(title);
    QHBoxLayout *layout = UI::hbox(21, 0, 21, 0, 12, body);
    layout->addWidget(new QLabel("名称", body), 0, Qt::AlignCenter);
    auto *field = new QLineEdit(name, body);
    field->setFixedSize(315, 26);
    layout->addWidget(field, 0, Qt::AlignCenter);
    setBody(body);
    const bool accepted = run();
    name = field->text();
    return accepted;
}

bool UIPenDialog::newBox(QString &name)
{
    return askName("新建画笔组", name);
}

bool UIPenDialog::renameBrush(QString &name)
{
    return askName("重命名画笔", name);
}

// Only the name sets a starting value: the first group is preselected and the check box starts
// ticked, whatever groupId and useCurrentParams held before.
bool UIPenDialog::addNewPen(QString &name, const QList<QPair<QString, QString>> &groups, QString &groupId,
                            bool &useCurrentParams)
{
    QWidget *body = preparePage("添加自定义画笔");
    QHBoxLayout *layout = UI::hbox(21, 0, 21, 0, 16, body);

    // A plain swatch: the dialog shows no preview of the brush.
    CustomWidget *swatch = CustomWidget::create();
    swatch->setFixedSize(60, 60);
    swatch->setStyleSheet("background:black;border-radius:4px;border:1px solid rgba(0,0,0,0.26);");
    layout->addWidget(swatch, 0, Qt::AlignTop);

    QVBoxLayout *fields = UI::vbox(0, 8);
    layout->addLayout(fields);
    QHBoxLayout *nameRow = UI::hbox(0, 12);
    fields->addLayout(nameRow);
    nameRow->addWidget(new QLabel("名称", body), 0, Qt::AlignRight);
    auto *nameField = new QLineEdit(name, body);
    nameField->setFixedSize(238, 26);
    nameRow->addWidget(nameField, 0, Qt::AlignRight);

    auto *groupBox = new QComboBox(body);
    groupBox->setView(new QListView(groupBox));
    groupBox->setFixedSize(238, 26);
    // The id travels as the item's user data, so two groups with the same name stay distinct.
    for (const auto &group : groups)
        groupBox->addItem(group.first, group.second);
    fields->addWidget(groupBox, 0, Qt::AlignRight);

    auto *useCurrent = new QCheckBox("使用当前画笔参数新建画笔", body);
    useCurrent->setFixedSize(238, 26);
    useCurrent->setChecked(true);
    fields->addWidget(useCurrent, 0, Qt::AlignRight);

    setBody(body);
    const bool accepted = run();
    name = nameField->text();
    // With no groups there is no current item, and groupId becomes an empty string.
    groupId = groupBox->currentData(Qt::UserRole).toString();
    useCurrentParams = useCurrent->isChecked();
    return accepted;
}

bool UIPenDialog::confirmDelete(const QString &brushName)
{
    QWidget *body = preparePage("删除画笔");
    QHBoxLayout *layout = UI::hbox(21, 0, 21, 0, 12, body);
    layout->addWidget(new QLabel(QString("确定要删除画笔《%1》吗？").arg(brushName), body), 0, Qt::AlignCenter);
    setBody(body);
    return run();
}
