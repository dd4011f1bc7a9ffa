/*
 * Fills a menu with one page of numbered pictures, shown as tiles inside a scroll area. Each tile
 * carries its path in the property img and reports to onOneItemChecked, which unchecks the
 * previous tile and passes the path on through the signal checked. A picture file chosen by the
 * user goes out through the same signal, marked as not built in.
 */
#include "panels/UIPenShape.h"

#include "panels/UIPenShapeItem.h"
#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/FlowLayout.h"
#include "widgets/StandardDialogs.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Entry 0 belongs to picture 1 and entry 19 to picture 20, so the order has to follow the numbers
// of the texture files.
const char *const TextureCaptions[UIPenShape::BuiltInCount] = {
    "大理石", "大理石2", "海洋", "金箔", "金属", "枯木", "麻布", "煤炭", "墨水", "木纹",
    "皮革",   "沙纸",    "石膏", "树皮", "碎石", "污渍", "锈迹", "颜料", "油彩", "砖"};

} // namespace

UIPenShape::UIPenShape(bool shapes, QWidget *parent)
    : CustomMenu(4, parent)
{
    // A menu holds actions, not widgets, so the page is wrapped in a QWidgetAction, which takes
    // ownership of it.
    auto *action = new QWidgetAction(this);
    m_page = buildPage(shapes);
    action->setDefaultWidget(m_page);
    addAction(action);
}

// The number is not checked here. Number 3 gives shape/3.png or texture/3.jpg under the icons
// folder.
QString UIPenShape::builtInPath(bool shapes, int number)
{
    const QString &icons = appSetting()->runTime.iconsFolder;
    return shapes ? QString("%1/shape/%2.png").arg(icons).arg(number)
                  : QString("%1/texture/%2.jpg").arg(icons).arg(number);
}

QString UIPenShape::textureCaption(int number)
{
    // The index is one less than the number: 1 reads entry 0 and 20 reads entry 19, while 0 and 21
    // are stopped by the range check.
    return number >= 1 && number <= BuiltInCount ? QString::fromUtf8(TextureCaptions[number - 1]) : QString();
}

QWidget *UIPenShape::buildPage(bool shapes)
{
    CustomWidget *page = CustomWidget::create();
    // The #img rules match the object name given in UIPenShapeItem; renaming it there would lose
    // the frame and the checked border.
    page->setStyleSheet("#add-btn{    background: #FFFFFF;    border: 1px solid #C5C6C7;    border-radius: 13px;    "
                        "font-size:12px;    font-family:SimSun;    font-weight:400;    color:#222222;}"
                        "UIPenShapeItem{    background:transparent;}"
                        "#img{    background:#FCFCFC;    border:1px solid #E3E3E6;    border-radius:0px;}"
                        "#img:checked{    background:#FCFCFC;    border-radius:0px;    border:1px solid #297CFF;}");
    page->setFixedSize(528, 340);
    QVBoxLayout *layout = UI::vbox(17, 0, 0, 8, 0, page);

    QHBoxLayout *header = UI::hbox(0, 12, 17, 12, 0);
    layout->addLayout(header);
    auto *title = new QLabel(shapes ? "笔刷形状" : "笔刷纹理", page);
    title->setObjectName("lb-14-4-2");
    header->addWidget(title);
    header->addStretch();
    if (shapes) {
        auto *add = new QPushButton("添加", page);
        add->setObjectName("add-btn");
        add->setFixedSize(66, 26);
        connect(add, &QPushButton::clicked, this, &UIPenShape::onAddShape);
        header->addWidget(add);
    }

    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scroll, 1);
    CustomWidget *content = CustomWidget::create("scroll-content-wg");
    auto *flow = new FlowLayout(content, 0, 2, 2);
    if (shapes)
        m_shapeFlow = flow;
    scroll->setWidget(content);

    for (int number = 1; number <= BuiltInCount; ++number) {
        const QString path = builtInPath(shapes, number);
        auto *item = new UIPenShapeItem(path, shapes ? QString() : textureCaption(number), true);
        // Has to be set before the tile can be checked, as onOneItemChecked reads the path from
        // this property.
        item->setProperty("img", path);
        flow->addWidget(item);
        connect(item, &UIPenShapeItem::checked, this, &UIPenShape::onOneItemChecked);
    }
    return page;
}

QList<UIPenShapeItem *> UIPenShape::items() const
{
    return m_page->findChildren<UIPenShapeItem *>();
}

void UIPenShape::onOneItemChecked(UIPenShapeItem *item)
{
    // Unchecking emits nothing, so this cannot call back into the slot. A tile that announces
    // itself again is skipped, or it would lose its own mark.
    if (m_currentItem && m_currentItem != item && m_currentItem->isChecked())
        m_currentItem->setChecked(false);
    m_currentItem = item;
    emit checked(item->property("img").toString(), item->isBuiltIn());
}

void UIPenShape::onAddShape()
{
    const QString path = standardDialogs::openFileName(this, "导入形状图片", "图片(*.jpg *.jpeg *.png)");
    if (!path.isEmpty())
        emit checked(path, false);
}
