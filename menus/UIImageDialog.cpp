/*
 * Builds and runs the pages that ask for a picture's size, then hands the result to the workspace
 * or the current work. Each exec method fills m_width and m_height first, builds its rows from
 * them, links the unit boxes and ends in runPage, which blocks until the dialog closes. The two
 * pixel counts are the real state: typing and presets write them, a change of unit only shows them
 * anew, and onConfirm checks them and not the text. The PPI has no such copy and is read from its
 * field whenever a conversion needs it.
 */
#include "menus/UIImageDialog.h"

#include "engine/EngineWork.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "widgets/AnchorWidget.h"
#include "widgets/CustomWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

EngineWork *currentWork()
{
    const Workspace *workspace = appWorkspace();
    return workspace ? workspace->currentWork() : nullptr;
}

// Turns zero and negative values into 300, so that pxToMm never divides by zero and an emptied PPI
// field still gives usable ranges.
int usablePpi(int ppi)
{
    return ppi > 0 ? ppi : UIImageDialog::DefaultPpi;
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// The bounds are typed out in this text, so a change of MinSize or MaxSize has to be made here
// too; the millimetre range is worked out from the constants.
const QString PixelRange = "范围（200 - 6000px）";

QLabel *rowLabel(const QString &text, int width, bool named)
{
    auto *label = new QLabel(text);
    if (named)
        label->setObjectName("lb-14-4-2");
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel *hintLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName("lb-12-3-6");
    return label;
}

QHBoxLayout *row(QBoxLayout *parent)
{
    QHBoxLayout *layout = UI::hbox(0, 5);
    parent->addLayout(layout);
    return layout;
}

QComboBox *comboBox(int width)
{
    auto *box = new QComboBox;
    box->setView(new QListView(box));
    box->setFixedSize(width, 30);
    return box;
}

} // namespace

// The first millimetre bounds are those of MinSize and MaxSize at 300 PPI: 200 x 254 / 300 is
// 169.3, which rounds to 169 and gives 16.9. makePpiField sets them anew for the page's own PPI.
UIImageDialog::UIImageDialog(QWidget *parent)
    : FramelessDialog(parent)
    , m_pixelValidator(MinSize, MaxSize)
    , m_mmValidator(16.9, 508, 1)
{
    const QString font = "font-family:\"Microsoft YaHei\";font-size:14px;font-weight:400;color:#222222;";
    m_bodyStyle = QString("QLineEdit{%1background:#FFFFFF;border:1px solid #CCCCCC;border-radius:4px;padding:0 10px;}"
                          "QCheckBox{%1spacing:8px;}"
                          "QComboBox{%1border:1px solid #CCCCCC;background:transparent;padding-left:10px;"
                          "border-radius:4px;}"
                          "QComboBox:editable{background:#ffffff;}"
                          "QComboBox::drop-down{border:none;width:30px;}"
                          "QComboBox::down-arrow{border-image:url(:/rc/svgs/jiantou.svg);width:20px;height:20px;}")
                      .arg(font);
}

int UIImageDialog::mmToPx(double mm, int ppi)
{
    // 210 mm at 300 PPI comes to 2480.3 and gives 2480. The test that follows is true for a NaN as
    // well, so that ends as 0 too.
    const double px = std::floor(mm * usablePpi(ppi) * 10 / 254 + 0.5);
    // Typed text can be anything while it is being typed; the confirm checks refuse what is out of range.
    if (!(px > 0))
        return 0;
    // Compared while still a double, because converting a double beyond the int range is
    // undefined.
    return px >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(px);
}

double UIImageDialog::pxToMm(int px, int ppi)
{
    // Showing a size in millimetres can lose pixels: at 300 PPI 2482 px is shown as 210.1, and
    // 210.1 mm converts back to 2481 px. This is why the pixel counts are kept and not read back
    // from the text.
    return std::floor(double(px) * 254 / usablePpi(ppi) + 0.5) / 10;
}

void UIImageDialog::addSizeRow(QBoxLayout *layout, QWidget *label, bool isWidth)
{
    QHBoxLayout *line = row(layout);
    auto *field = new QLineEdit(QString::number(isWidth ? m_width : m_height));
    field->setFixedSize(120, 30);
    field->setValidator(&m_pixelValidator);
    QComboBox *unit = comboBox(70);
    unit->addItems({"px", "mm"});
    QLabel *range = hintLabel(PixelRange);
    line->addWidget(label);
    line->addWidget(field);
    line->addWidget(unit);
    line->addWidget(range);
    line->addStretch(1);
    (isWidth ? m_widthField : m_heightField) = field;
    (isWidth ? m_widthUnit : m_heightUnit) = unit;
    (isWidth ? m_widthRange : m_heightRange) = range;
    // textEdited fires for typing but not for setText, so the rounded text that onUnitChanged
    // writes does not come back as a new pixel size or reset the preset.
    connect(field, &QLineEdit::textEdited, this, [this, isWidth] { onSizeEdited(isWidth); });
}

void UIImageDialog::makePpiField(int ppi)
{
    m_ppiField = new QLineEdit(this);
    m_ppiField->setFixedSize(120, 30);
    m_ppiField->setValidator(new QIntValidator(MinPpi, MaxPpi, this));
    // Connected before the first text is set, so that this text already sets the millimetre
    // bounds. At 72 PPI they become 70.6 and 2116.7; while the field is empty they are those of
    // 300 PPI.
    connect(m_ppiField, &QLineEdit::textChanged, this, [this] {
        const int ppi = ppiValue();
        m_mmValidator.setRange(pxToMm(MinSize, ppi), pxToMm(MaxSize, ppi), 1);
    });
    m_ppiField->setText(QString::number(ppi));
}

void UIImageDialog::addPpiRow(QBoxLayout *layout, QWidget *label, int ppi)
{
    makePpiField(ppi);
    QHBoxLayout *line = row(layout);
    line->addWidget(label);
    line->addWidget(m_ppiField);
    line->addWidget(hintLabel("范围（10 - 600）"));
    line->addStretch(1);
}

// Needs both size rows to exist. Each box passes its index to the other, and the echo ends there
// because setting the index a box already has emits nothing. Only the height box calls
// onUnitChanged, so a change made in either box runs it once.
void UIImageDialog::connectUnitBoxes()
{
    connect(m_widthUnit, qOverload<int>(&QComboBox::currentIndexChanged), m_heightUnit, &QComboBox::setCurrentIndex);
    connect(m_heightUnit, qOverload<int>(&QComboBox::currentIndexChanged), m_widthUnit, &QComboBox::setCurrentIndex);
    connect(m_heightUnit, qOverload<int>(&QComboBox::currentIndexChanged), this, &UIImageDialog::onUnitChanged);
}

int UIImageDialog::ppiValue() const
{
    // Empty or unreadable text gives 0, which the conversions replace by DefaultPpi and onConfirm
    // refuses on the pages where the PPI can be edited.
    return m_ppiField ? m_ppiField->text().toInt() : 0;
}

int UIImageDialog::runPage(Page page, QWidget *body, const QString &title, const QString &okText,
                           const QString &cancelText)
{
    m_page = page;
    body->setStyleSheet(m_bodyStyle);
    setTitle(title, false, true);
    setBody(body);
    setButtons(okText, cancelText, true, false);
    connect(okButton(), &QPushButton::clicked, this, &UIImageDialog::onConfirm);
    return exec();
}

int UIImageDialog::execNewDraft()
{
    const setting::Menu &menu = appSetting()->menu;
    // A stored size is not limited to the allowed range here; onConfirm refuses it if it lies
    // outside.
    m_width = menu.lastBuildCanvasWidth > 0 ? menu.lastBuildCanvasWidth : DefaultWidth;
    m_height = menu.lastBuildCanvasHeight > 0 ? menu.lastBuildCanvasHeight : DefaultHeight;

    CustomWidget *body = CustomWidget::create();
    QVBoxLayout *layout = UI::vbox(0, 9, body);
    const auto label = [](const QString &text) { return rowLabel(text, 138, true); };

    QHBoxLayout *nameRow = row(layout);
    m_name = new QLineEdit("新建草稿");
    m_name->setFixedSize(330, 30);
    nameRow->addWidget(label("文件名："));
    nameRow->addWidget(m_name);
    nameRow->addStretch(1);

    QHBoxLayout *presetRow = row(layout);
    m_preset = comboBox(330);
    // The order has to match the Presets table in onPresetChanged, which holds no entry for the
    // first item: item 1 here is row 0 there.
    m_preset->addItems({"自定义", "A4（210*297mm）300ppi", "A5（148*210mm）300ppi", "A6（105*148mm）300ppi",
                        "B5（182*257mm）300ppi", "B6（128*182mm）300ppi", "明信片（100*148mm）300ppi"});
    presetRow->addWidget(label("预设尺寸："));
    presetRow->addWidget(m_preset);
    presetRow->addStretch(1);
    connect(m_preset, qOverload<int>(&QComboBox::currentIndexChanged), this, &UIImageDialog::onPresetChanged);

    addSizeRow(layout, label("宽度："), true);
    addSizeRow(layout, label("高度："), false);
    addPpiRow(layout, label("PPI："), menu.lastBuildPpi >= 1 ? menu.lastBuildPpi : DefaultPpi);
    connectUnitBoxes();
    return runPage(Page::NewDraft, body, "新建草稿", "创建", "关闭");
}

bool UIImageDialog::takeCurrentWork()
{
    m_work = currentWork();
    if (!m_work)
        return false;
    // The starting pixel counts have to be set before addSizeRow, which fills the fields from
    // them.
    const QSize size = m_work->canvasSize();
    m_width = size.width();
    m_height = size.height();
    return true;
}

int UIImageDialog::execImageSize()
{
    if (!takeCurrentWork())
        return 0;

    CustomWidget *body = CustomWidget::create();
    QVBoxLayout *layout = UI::vbox(0, 9, body);
    const auto label = [](const QString &text) { return rowLabel(text, 160, true); };

    QHBoxLayout *sizeRow = row(layout);
    m_sizeLabel = new QLabel(formatByteSize(m_work->estimatedBytes()));
    m_sizeLabel->setObjectName("lb-14-4-2");
    sizeRow->addWidget(label("图形大小："));
    sizeRow->addWidget(m_sizeLabel);
    sizeRow->addStretch(1);

    addSizeRow(layout, label("宽度："), true);
    addSizeRow(layout, label("高度："), false);
    addPpiRow(layout, label("PPI："), m_work->ppi());
    connectUnitBoxes();
    return runPage(Page::ImageSize, body, "图像大小", "确定", "取消");
}

int UIImageDialog::execCanvasSize()
{
    if (!takeCurrentWork())
        return 0;
    const QString estimate = formatByteSize(m_work->estimatedBytes());
    const auto label = [](const QString &text) { return rowLabel(text, 130, false); };
    const auto valueRow = [&](QBoxLayout *layout, const QString &name, const QString &value) {
        QHBoxLayout *line = row(layout);
        auto *shown = new QLabel(value);
        line->addWidget(label(name));
        line->addWidget(shown);
        line->addStretch(1);
        return shown;
    };

    CustomWidget *body = CustomWidget::create();
    QVBoxLayout *layout = UI::vbox(0, 0, body);

    CustomWidget *upper = CustomWidget::create();
    upper->setFixedWidth(470);
    QVBoxLayout *upperLayout = UI::vbox(0, 0, 0, 20, 6, upper);
    m_sizeLabel = valueRow(upperLayout, " 当前大小：", estimate);
    valueRow(upperLayout, "宽度：", QString::number(m_width));
    valueRow(upperLayout, "高度：", QString::number(m_height));
    layout->addWidget(upper, 0, Qt::AlignHCenter);

    CustomWidget *lower = CustomWidget::create("bottomWidget");
    lower->setStyleSheet("CustomWidget#bottomWidget{   border:1px solid #DDDDDD;}");
    lower->setFixedWidth(470);
    QVBoxLayout *lowerLayout = UI::vbox(0, 20, 0, 20, 10, lower);
    m_newSizeLabel = valueRow(lowerLayout, "修改后大小：", estimate);
    addSizeRow(lowerLayout, label("宽度："), true);
    addSizeRow(lowerLayout, label("高度："), false);
    QHBoxLayout *anchorRow = row(lowerLayout);
    m_anchor = new AnchorWidget;
    m_anchor->setFixedSize(80, 80);
    m_anchor->setAnchor(4);
    anchorRow->addWidget(label("定位："), 0, Qt::AlignTop);
    anchorRow->addWidget(m_anchor);
    anchorRow->addStretch(1);
    layout->addWidget(lower, 0, Qt::AlignHCenter);

    // The unit conversions read the PPI from a field on every page; here it is the work's and not for editing.
    makePpiField(m_work->ppi());
    m_ppiField->hide();
    connectUnitBoxes();
    return runPage(Page::CanvasSize, body, "画布大小", "确定", "取消");
}

void UIImageDialog::onPresetChanged(int index)
{
    // Pixel sizes of the papers at 300 PPI, for example 148 x 300 x 10 / 254 = 1748.03 for the A5
    // width.
    static constexpr QSize Presets[] = {{2480, 3508}, {1748, 2480}, {1240, 1748},
                                        {2150, 3035}, {1512, 2150}, {1181, 1748}};
    // Item 0 leaves the typed size alone, so the resets to it in onSizeEdited and onUnitChanged
    // stop here.
    if (index < 1 || index > int(std::size(Presets)))
        return;
    m_width = Presets[index - 1].width();
    m_height = Presets[index - 1].height();
    // The PPI goes in before the unit changes, because onUnitChanged converts at the PPI in the
    // field.
    m_ppiField->setText(QString::number(DefaultPpi));
    m_widthUnit->setCurrentIndex(1);
    // Called directly because the line above emits nothing when the boxes already stand at mm, and
    // the fields would keep the old size.
    onUnitChanged(1);
}

void UIImageDialog::onUnitChanged(int unit)
{
    const int ppi = ppiValue();
    if (unit == 1) {
        for (QLineEdit *field : {m_widthField, m_heightField})
            field->setValidator(&m_mmValidator);
        m_widthField->setText(oneDecimal(pxToMm(m_width, ppi)));
        m_heightField->setText(oneDecimal(pxToMm(m_height, ppi)));
        const QString range =
            QString("范围（%1 - %2mm）").arg(oneDecimal(pxToMm(MinSize, ppi)), oneDecimal(pxToMm(MaxSize, ppi)));
        m_widthRange->setText(range);
        m_heightRange->setText(range);
        return;
    }
    // Going back to pixels drops the preset; the millimetre branch returns before this, so a
    // preset just chosen stays selected.
    if (m_preset)
        m_preset->setCurrentIndex(0);
    for (QLineEdit *field : {m_widthField, m_heightField})
        field->setValidator(&m_pixelValidator);
    m_widthField->setText(QString::number(m_width));
    m_heightField->setText(QString::number(m_height));
    m_widthRange->setText(PixelRange);
    m_heightRange->setText(PixelRange);
}

void UIImageDialog::onSizeEdited(bool isWidth)
{
    if (m_preset)
        m_preset->setCurrentIndex(0);
    const QComboBox *unit = isWidth ? m_widthUnit : m_heightUnit;
    const QString text = (isWidth ? m_widthField : m_heightField)->text();
    // A typed 100 mm at 300 PPI is held as 1181 px. Values out of range are held as well, until
    // onConfirm refuses them.
    const int px = unit->currentIndex() == 0 ? text.toInt() : mmToPx(text.toDouble(), ppiValue());
    (isWidth ? m_width : m_height) = px;
    if (m_page == Page::CanvasSize && m_work)
        m_newSizeLabel->setText(formatByteSize(m_work->estimatedBytesFor(m_width, m_height)));
}

void UIImageDialog::showRefusal(const QString &text)
{
    QyxMessageBox(text, "提示", false).exec();
}

void UIImageDialog::onConfirm()
{
    // Each refusal returns before anything is stored or changed, and the dialog stays open for a
    // correction.
    if (m_width < MinSize || m_width > MaxSize)
        return showRefusal("宽度超出范围！");
    if (m_height < MinSize || m_height > MaxSize)
        return showRefusal("高度超出范围！");
    // The canvas page skips this check: its PPI is the work's own and cannot be edited there, so a
    // value outside 10 to 600 must not block the change.
    const int ppi = ppiValue();
    if (m_page != Page::CanvasSize && (ppi < MinPpi || ppi > MaxPpi))
        return showRefusal("PPI值超出范围！");

    switch (m_page) {
    case Page::NewDraft: {
        setting::Menu &menu = appSetting()->menu;
        menu.lastBuildCanvasWidth = m_width;
        menu.lastBuildCanvasHeight = m_height;
        menu.lastBuildPpi = ppi;
        menu.markChanged();
        if (Workspace *workspace = appWorkspace())
            workspace->newWork(m_name->text(), m_width, m_height, ppi);
        break;
    }
    case Page::ImageSize:
    case Page::CanvasSize: {
        // The work is taken again: it may have been closed while the page was open.
        EngineWork *work = currentWork();
        if (!work)
            return reject();
        // The third argument tells scaling from cropping. m_anchor exists on the canvas page
        // alone, so the scaling call passes 0 in its place.
        if (m_page == Page::ImageSize)
            work->changeCanvasSize(m_width, m_height, true, 0);
        else
            work->changeCanvasSize(m_width, m_height, false, m_anchor->anchor());
        break;
    }
    }
    accept();
}
