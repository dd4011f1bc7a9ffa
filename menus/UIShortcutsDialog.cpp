#include "menus/UIShortcutsDialog.h"

#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

const char OpenArrow[] = ":/rc/svgs/jiantou.svg";
const char ClosedArrow[] = ":/rc/svgs/jiantou-r.svg";

struct Group
{
    const char *title;
    std::initializer_list<ShortcutsId> ids;
};

/// The groups in display order, each with its actions in display order.
const Group Groups[] = {
    {"文件",
     {ShortcutsId::NewFile, ShortcutsId::OpenFile, ShortcutsId::CloseFile, ShortcutsId::SaveFile,
      ShortcutsId::SaveFileAs}},
    {"图像", {ShortcutsId::ImageSize, ShortcutsId::CanvasSize, ShortcutsId::FlipCanvas}},
    {"图层",
     {ShortcutsId::NewLayer, ShortcutsId::CopyLayer, ShortcutsId::DeleteLayer, ShortcutsId::ClearLayer,
      ShortcutsId::MergeLayerDown, ShortcutsId::FreeTransform}},
    {"滤镜", {ShortcutsId::HueSaturation}},
    {"绘画",
     {ShortcutsId::Redo, ShortcutsId::Undo, ShortcutsId::BrushSettings, ShortcutsId::BrushSmaller,
      ShortcutsId::BrushLarger, ShortcutsId::MoveCanvas}},
    {"工具栏",
     {ShortcutsId::ToolBrush, ShortcutsId::ToolEraser, ShortcutsId::ToolWillowPen, ShortcutsId::ToolSelection,
      ShortcutsId::ToolBucket, ShortcutsId::ToolColorPicker, ShortcutsId::ToolShape, ShortcutsId::ToolText,
      ShortcutsId::ToolRotate, ShortcutsId::ToolZoom, ShortcutsId::ZoomIn, ShortcutsId::ZoomOut}},
};

QPushButton *footerButton(const QString &text, const char *name, int width)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFixedSize(width, 25);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

UIShortcutsDialog::UIShortcutsDialog(QWidget *parent)
    : FramelessDialog(parent)
    , editedShortcuts(new Shortcuts(*appShortcuts()))
{
    setTitle("键盘快捷键", false, true);
    setFixedSize(720, 440);

    auto *scroll = new QScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QVBoxLayout *bodyLayout = UI::vbox(15, 0, 0, 0, 0);
    bodyLayout->addWidget(scroll);
    setBodyLayout(bodyLayout);

    CustomWidget *body = CustomWidget::create("body");
    body->setFixedWidth(670);
    QVBoxLayout *rows = UI::vbox(0, 0, body);
    scroll->setWidget(body);

    for (int index = 0; index < int(std::size(Groups)); ++index) {
        const Group &group = Groups[index];
        rows->addWidget(addGroup(index, QString::fromUtf8(group.title), index == 0));
        QVector<QWidget *> groupWidgets;
        for (const ShortcutsId id : group.ids) {
            QLineEdit *cell = nullptr;
            QWidget *row = addRow(shortcutName(id), shortcutText(editedShortcuts->keysOf(id)), &cell);
            rows->addWidget(row);
            groupWidgets.append(row);
            cells[id] = cell;
        }
        groupRows.append(groupWidgets);
    }
    rows->addStretch(1);

    // The footer joins the dialog before its buttons are made, so that the OK button takes the focus inside it.
    QHBoxLayout *footer = UI::hbox(0, 10, 15, 10, 0);
    bodyLayout->addLayout(footer, 0);
    QPushButton *setDefault = footerButton("恢复默认值", "cancel", 100);
    connect(setDefault, &QPushButton::clicked, this, &UIShortcutsDialog::onSetDefault);
    footer->addWidget(setDefault);
    footer->addStretch(1);
    QPushButton *cancel = footerButton("取消", "cancel", 65);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    setCancelButton(cancel);
    footer->addSpacing(15);
    QPushButton *ok = footerButton("确定", "ok", 65);
    connect(ok, &QPushButton::clicked, this, &UIShortcutsDialog::onOk);
    footer->addWidget(ok);
    setOkButton(ok);

    for (int index = 1; index < groupRows.size(); ++index) {
        for (QWidget *row : groupRows[index])
            row->hide();
    }

    // A key pressed while no cell has the focus is swallowed, so that Return never confirms the dialog by mistake;
    // only Esc closes it there, as the close button does. The footer buttons see key presses before the dialog does,
    // and the OK button has the focus at the start: without their own filter, Return or Space there would confirm
    // the dialog. Held keys repeat past the filter, and a held Esc is one recorded in a cell, so the frame's own Esc
    // and Return handling is switched off as well.
    for (QPushButton *button : {setDefault, cancel, ok})
        button->installEventFilter(this);
    ignoreKeys(true, true);
    installEventFilter(this);
}

UIShortcutsDialog::~UIShortcutsDialog()
{
    delete editedShortcuts;
}

QWidget *UIShortcutsDialog::addGroup(int groupIndex, const QString &title, bool open)
{
    CustomWidget *header = CustomWidget::create("row");
    header->setFixedHeight(28);
    QHBoxLayout *layout = UI::hbox(8, 0, 0, 0, 6, header);
    auto *arrow = new ImageWidget(open ? OpenArrow : ClosedArrow, nullptr, false);
    arrow->setFixedSize(18, 18);
    arrow->setProperty("open", open);
    layout->addWidget(arrow);
    auto *label = new QLabel(title);
    label->setObjectName("cell1");
    layout->addWidget(label);
    layout->addStretch(1);

    connect(header, &CustomWidget::mousePressed, this, [this, arrow, groupIndex] {
        const bool nowOpen = !arrow->property("open").toBool();
        arrow->setProperty("open", nowOpen);
        arrow->setImage(nowOpen ? OpenArrow : ClosedArrow, false);
        if (groupIndex < 0 || groupIndex >= groupRows.size())
            return;
        for (QWidget *row : groupRows[groupIndex])
            row->setVisible(nowOpen);
    });
    return header;
}

QWidget *UIShortcutsDialog::addRow(const QString &text, const QString &keysText, QLineEdit **cell)
{
    CustomWidget *row = CustomWidget::create("row");
    row->setFixedHeight(28);
    QHBoxLayout *layout = UI::hbox(57, 0, 0, 0, 0, row);
    auto *label = new QLabel(text);
    label->setObjectName("cell1");
    label->setFixedWidth(300);
    layout->addWidget(label);

    auto *edit = new QLineEdit(keysText);
    edit->setProperty("name", text);
    edit->setReadOnly(true);
    edit->setObjectName("cell2");
    edit->setFixedSize(140, 20);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->installEventFilter(this);
    layout->addWidget(edit);
    layout->addStretch(1);

    if (cell)
        *cell = edit;
    return row;
}

bool UIShortcutsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return FramelessDialog::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (keyEvent->isAutoRepeat()) {
        // A held key is recorded once. Its repeats reach the cells and the frame as usual, but never the buttons.
        return qobject_cast<QPushButton *>(watched) != nullptr;
    }

    if (currentCell && !currentCell->hasFocus())
        currentCell->setText(shortcutText(editedShortcuts->keysOf(currentId)));
    if (!currentCell || !currentCell->hasFocus()) {
        currentCell = nullptr;
        for (const auto &[id, cell] : cells) {
            if (cell->hasFocus()) {
                currentCell = cell;
                currentId = id;
                break;
            }
        }
        if (!currentCell) {
            if (keyEvent->key() == Qt::Key_Escape)
                reject();
            return true;
        }
    }

    const bool plain = ignoresCtrlAndShift(currentId);
    const ShortcutKeys keys = ShortcutKeys::fromKeyEvent(*keyEvent, plain, plain, false);
    editedShortcuts->setKeys(currentId, keys.keys[0], keys.keys[1], keys.keys[2], keys.keys[3]);
    currentCell->setText(shortcutText(editedShortcuts->keysOf(currentId)));
    return true;
}

void UIShortcutsDialog::onOk()
{
    if (const auto conflict = editedShortcuts->firstConflict()) {
        QyxMessageBox box(QString("“%1”与“%2”的快捷键冲突！").arg(nameOf(conflict->first), nameOf(conflict->second)),
                          "提示");
        box.exec();
        return;
    }

    WaitingDialog waiting("保存中...", this, true, true);
    connect(&waiting, &WaitingDialog::go, this, [this, &waiting] {
        appShortcuts()->assign(*editedShortcuts);
        // A failed write goes unreported: the live table holds the new shortcuts all the same.
        appShortcuts()->save(appSetting()->runTime.shortcutsPath());
        waiting.finish(500);
    });
    waiting.exec();
    accept();
}

void UIShortcutsDialog::onSetDefault()
{
    editedShortcuts->setDefaults();
    for (const auto &[id, cell] : cells)
        cell->setText(shortcutText(editedShortcuts->keysOf(id)));
}

QString UIShortcutsDialog::nameOf(ShortcutsId id) const
{
    // The shortcuts file may hold actions this program no longer lists; they are named by their number.
    if (const auto found = cells.find(id); found != cells.end())
        return found->second->property("name").toString();
    const QString name = shortcutName(id);
    return name.isEmpty() ? QString::number(int(id)) : name;
}
