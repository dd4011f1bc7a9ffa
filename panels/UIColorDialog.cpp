/*
 * Builds small modal dialogs for colour groups and colours on one shared frame. Each public call
 * sets the title, fills a layout, hands it to makeBody and then runs the dialog; results are
 * written to the caller's variables only when it is accepted. In the colour editor the wheel holds
 * the one true colour, and the number boxes and the right swatch are views of it. Each edit builds
 * a new colour from the wheel's colour and one changed component and passes it to showColor, which
 * rewrites every view.
 */
#include "panels/UIColorDialog.h"

#include "services/Setting.h"
#include "services/SmallServices.h"
#include "widgets/ColorPicker.h"
#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const char BodyStyle[] = "QLineEdit{  padding-left:10px;  background:#FFFFFF;  border:1px solid #CCCCCC;  "
                         "border-radius:4px;  font-family:SimSun;  font-size:12px;  font-weight:300;  "
                         "color:#222222;}QLabel#delete-tip{  margin:0 21px;  font-family:Microsoft YaHei;  "
                         "font-size:14px;  font-weight:400;  color:#222222;}";
// The start swatch is rounded on its left and the current one on its right, so that side by side
// without spacing they look like one piece.
const char StartSwatchStyle[] = "background:%1;border:none;border-radius:0px;border-top-left-radius:4px;"
                                "border-bottom-left-radius:4px;";
const char CurrentSwatchStyle[] = "background:%1;border:none;border-radius:0px;border-top-right-radius:4px;"
                                  "border-bottom-right-radius:4px;";

/// A percentage is cut, never rounded up past what the colour holds.
int percent(qreal share)
{
    return int(share * 100);
}
} // namespace

// The widgets of the colour editor, gathered so that showColor can reach them after createEditor
// has returned. The pointers own nothing: the widgets belong to the dialog through its layouts.
struct UIColorDialog::Editor
{
    QSpinBox *h = nullptr;
    QSpinBox *s = nullptr;
    QSpinBox *v = nullptr;
    QSpinBox *hex = nullptr;
    QSpinBox *r = nullptr;
    QSpinBox *g = nullptr;
    QSpinBox *b = nullptr;
    QSpinBox *c = nullptr;
    QSpinBox *m = nullptr;
    QSpinBox *y = nullptr;
    QSpinBox *k = nullptr;
    QPushButton *startSwatch = nullptr;
    QPushButton *currentSwatch = nullptr;
};

UIColorDialog::UIColorDialog(QWidget *parent)
    : FramelessDialog(parent)
{
}

void UIColorDialog::prepare(const QString &title)
{
    setTitle(title, true, false);
}

// Takes a layout that is already filled; setLayout gives the body ownership of it and makes its
// widgets children of the body.
QWidget *UIColorDialog::makeBody(QLayout *layout)
{
    auto *body = new CustomWidget;
    body->setStyleSheet(BodyStyle);
    body->setLayout(layout);
    setBody(body);
    setButtons("确定", "取消", false, false);
    return body;
}

bool UIColorDialog::run()
{
    exec();
    // 1 is QDialog::Accepted; any other way of closing counts as a refusal.
    return result() == 1;
}

QLayout *UIColorDialog::createGroupChoice()
{
    QHBoxLayout *row = UI::hbox(0, 12);
    row->addWidget(new QLabel("添加到"));
    m_groups = new QComboBox;
    m_groups->setView(new QListView);
    m_groups->setFixedHeight(26);
    const QList<setting::ColorGroup *> &groups = appSetting()->colorPanel.groups();
    for (int i = 0; i < groups.size(); ++i) {
        // The row carries the index in the full group list, because the skipped built-in groups
        // make the two differ. With two built-in groups before A and B, the rows 0 and 1 carry 2
        // and 3.
        if (!groups[i]->isBuiltIn())
            m_groups->addItem(groups[i]->name, i);
    }
    // In an empty combo box the index stays -1, which chosenGroup relies on.
    m_groups->setCurrentIndex(0);
    row->addWidget(m_groups, 1);
    return row;
}

int UIColorDialog::chosenGroup() const
{
    // Without a group of the user's own there is nothing to add to; -1 tells the caller so.
    return m_groups->currentIndex() < 0 ? -1 : m_groups->currentData().toInt();
}

bool UIColorDialog::execNewGroup(QString *name)
{
    prepare("新建自定义色卡");
    QHBoxLayout *layout = UI::hbox(21, 0, 21, 0, 12);
    layout->addWidget(new QLabel("名称"), 0, Qt::AlignCenter);
    auto *edit = new QLineEdit;
    edit->setFixedSize(315, 25);
    layout->addWidget(edit, 0, Qt::AlignCenter);
    makeBody(layout);
    const bool accepted = run();
    // The text is returned as typed, an empty one included.
    if (accepted && name)
        *name = edit->text();
    return accepted;
}

// Only asks the question; the group itself is left for the caller to delete.
bool UIColorDialog::execDeleteGroup(const QString &name)
{
    prepare("删除色卡");
    QHBoxLayout *layout = UI::hbox(0, 0);
    auto *tip = new QLabel(QString("确定要删除色卡《%1》吗？").arg(name));
    tip->setObjectName("delete-tip");
    layout->addWidget(tip);
    makeBody(layout);
    return run();
}

bool UIColorDialog::execAddColor(const QColor &color, int *groupIndex)
{
    prepare("添加自定义颜色");
    QHBoxLayout *layout = UI::hbox(21, 0, 21, 0, 16);
    auto *swatch = new CustomWidget;
    swatch->setFixedSize(60, 60);
    swatch->setStyleSheet(
        QString("background:%1;border-radius:4px;border:1px solid rgba(0,0,0,0.26);").arg(colorToHex(color)));
    layout->addWidget(swatch, 0, Qt::AlignCenter);
    QVBoxLayout *column = UI::vbox(0, 8);
    column->addLayout(createGroupChoice());
    layout->addLayout(column);
    makeBody(layout);
    const bool accepted = run();
    // The index may be -1 even after acceptance, when the user has no group to add to.
    if (accepted && groupIndex)
        *groupIndex = chosenGroup();
    return accepted;
}

bool UIColorDialog::execNewColor(QColor *color, int *groupIndex)
{
    prepare("添加自定义颜色");
    QVBoxLayout *layout = UI::vbox(21, 0, 21, 0, 8);
    // The colour goes in and out: its value is where the editor starts, and without one it starts
    // from black.
    layout->addLayout(createEditor(color ? *color : QColor(Qt::black)));
    layout->addLayout(createGroupChoice());
    makeBody(layout);
    const bool accepted = run();
    if (accepted) {
        // Taken from the wheel and not from the boxes, whose percentages are cut to whole numbers.
        if (color)
            *color = m_wheel->color();
        if (groupIndex)
            *groupIndex = chosenGroup();
    }
    return accepted;
}

bool UIColorDialog::pickColor(const QString &title, QColor &color)
{
    prepare(title);
    QVBoxLayout *layout = UI::vbox(21, 0, 21, 0, 8);
    layout->addLayout(createEditor(color));
    makeBody(layout);
    const bool accepted = run();
    if (accepted)
        color = m_wheel->color();
    return accepted;
}

QLayout *UIColorDialog::createEditor(const QColor &color)
{
    // Has to exist before showColor runs, which writes through it.
    m_editor = std::make_shared<Editor>();
    Editor &e = *m_editor;

    QHBoxLayout *outer = UI::hbox(0, 0, 0, 10, 0);
    m_wheel = new ColorPicker;
    m_wheel->setFixedSize(175, 175);
    outer->addWidget(m_wheel);

    const auto makeBox = [](int maximum, int width) {
        auto *box = new QSpinBox;
        box->setRange(0, maximum);
        box->setFixedSize(width, 20);
        box->setAlignment(Qt::AlignCenter);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        UI::blockWheel(box);
        return box;
    };
    const auto makeLabel = [](const QString &text, bool fixedWidth) {
        auto *label = new QLabel(text);
        if (fixedWidth)
            label->setFixedWidth(15);
        return label;
    };
    // A row of column 1: left aligned, with a stretch after the box unless told otherwise.
    const auto leftRow = [&](const QString &text, QSpinBox *box, bool fixedWidth, bool stretch) {
        QHBoxLayout *row = UI::hbox(0, 6);
        row->addWidget(makeLabel(text, fixedWidth), 0, Qt::AlignLeft);
        row->addWidget(box, 0, Qt::AlignLeft);
        if (stretch)
            row->addStretch();
        return row;
    };
    const auto rightRow = [&](const QString &text, QSpinBox *box) {
        QHBoxLayout *row = UI::hbox(0, 6);
        row->addWidget(makeLabel(text, true), 0, Qt::AlignRight);
        row->addWidget(box, 0, Qt::AlignRight);
        return row;
    };

    // The hue is an angle, so it ends at 359, as 360 would be 0 again. Saturation, value and the
    // CMYK parts are entered in percent.
    e.h = makeBox(359, 35);
    e.s = makeBox(100, 35);
    e.v = makeBox(100, 35);
    // Six hexadecimal digits in the program's font.
    e.hex = makeBox(0xFFFFFF, 68);
    e.hex->setDisplayIntegerBase(16);
    e.r = makeBox(255, 35);
    e.g = makeBox(255, 35);
    e.b = makeBox(255, 35);
    e.c = makeBox(100, 35);
    e.m = makeBox(100, 35);
    e.y = makeBox(100, 35);
    e.k = makeBox(100, 35);

    QVBoxLayout *column1 = UI::vbox(20, 0, 0, 10, 6);
    column1->addLayout(leftRow("H", e.h, true, true));
    column1->addLayout(leftRow("S", e.s, true, true));
    column1->addLayout(leftRow("V", e.v, true, true));
    column1->addSpacing(10);
    column1->addLayout(leftRow("#", e.hex, false, false));
    column1->addStretch();

    QHBoxLayout *swatches = UI::hbox(0, 0);
    e.startSwatch = new QPushButton;
    e.currentSwatch = new QPushButton;
    for (QPushButton *swatch : {e.startSwatch, e.currentSwatch})
        swatch->setFixedSize(30, 30);
    swatches->addStretch();
    swatches->addWidget(e.startSwatch);
    swatches->addWidget(e.currentSwatch);
    swatches->addStretch();
    column1->addLayout(swatches);
    outer->addLayout(column1);

    outer->addStretch();

    QVBoxLayout *column2 = UI::vbox(20, 0, 0, 10, 6);
    column2->addLayout(rightRow("R", e.r));
    column2->addLayout(rightRow("G", e.g));
    column2->addLayout(rightRow("B", e.b));
    column2->addLayout(rightRow("C", e.c));
    column2->addLayout(rightRow("M", e.m));
    column2->addLayout(rightRow("Y", e.y));
    column2->addLayout(rightRow("K", e.k));
    outer->addLayout(column2);

    // Comes after all boxes and both swatches are made, since it writes to each of them, and
    // before the connections, so that filling in the start colour triggers no reaction.
    showColor(color);
    // Set once and not touched by showColor, so a click on this swatch brings back the colour the
    // dialog opened with.
    e.startSwatch->setProperty("color", uint(color.rgb()));
    e.startSwatch->setStyleSheet(QString(StartSwatchStyle).arg(colorToHex(color)));

    connect(m_wheel, &ColorPicker::colorChanged, this, [this](const QColor &c) { showColor(c); });
    for (QPushButton *swatch : {e.startSwatch, e.currentSwatch}) {
        connect(swatch, &QPushButton::clicked, this,
                [this, swatch] { showColor(QColor::fromRgb(QRgb(swatch->property("color").toUInt()))); });
    }

    // Every component a box does not set comes from the colour the wheel holds.
    const auto react = [this](QSpinBox *box, auto &&colourOf) {
        connect(box, &QSpinBox::textChanged, this, [this, box, colourOf] {
            // showColor fills the boxes itself, and each changed box reports back here. Without
            // this test a value of 0.505, shown as 50, would come back as 0.50 and alter the
            // colour.
            if (!m_updating)
                showColor(colourOf(m_wheel->color(), box->value()));
        });
    };
    // Here the other two parts are passed as whole numbers from 0 to 255; the percent boxes use
    // fractions, so that 40 in the S box becomes 0.4.
    react(e.h, [](const QColor &w, int v) { return QColor::fromHsv(v, w.hsvSaturation(), w.value(), 255); });
    react(e.s, [](const QColor &w, int v) { return QColor::fromHsvF(w.hsvHueF(), v / 100.0, w.valueF(), 1); });
    react(e.v, [](const QColor &w, int v) { return QColor::fromHsvF(w.hsvHueF(), w.hsvSaturationF(), v / 100.0, 1); });
    // The number has no alpha byte, but fromRgb ignores alpha and gives an opaque colour: FF8000
    // becomes red 255, green 128, blue 0.
    react(e.hex, [](const QColor &, int v) { return QColor::fromRgb(QRgb(v)); });
    react(e.r, [](const QColor &w, int v) { return QColor(v, w.green(), w.blue(), 255); });
    react(e.g, [](const QColor &w, int v) { return QColor(w.red(), v, w.blue(), 255); });
    react(e.b, [](const QColor &w, int v) { return QColor(w.red(), w.green(), v, 255); });
    // Only the edited part comes from its box. Taking the others from their boxes would lose what
    // lies behind the whole percent.
    react(e.m,
          [](const QColor &w, int v) { return QColor::fromCmykF(w.cyanF(), v / 100.0, w.yellowF(), w.blackF(), 1); });
    react(e.y,
          [](const QColor &w, int v) { return QColor::fromCmykF(w.cyanF(), w.magentaF(), v / 100.0, w.blackF(), 1); });
    react(e.k,
          [](const QColor &w, int v) { return QColor::fromCmykF(w.cyanF(), w.magentaF(), w.yellowF(), v / 100.0, 1); });
    // Cyan waits for the end of the edit.
    connect(e.c, &QSpinBox::editingFinished, this, [this] {
        if (m_updating)
            return;
        const QColor w = m_wheel->color();
        showColor(QColor::fromCmykF(m_editor->c->value() / 100.0, w.magentaF(), w.yellowF(), w.blackF(), 1));
    });
    return outer;
}

// The single place where the editor's state changes. It needs the wheel and the Editor from
// createEditor; a wheel colour of 255, 128, 0 is shown as H 30, S 100, V 100 and C 0, M 49, Y 100,
// K 0.
void UIColorDialog::showColor(const QColor &colour)
{
    Editor &e = *m_editor;
    // Stays set until the last box is filled, because setValue sends its signals at once.
    m_updating = true;
    m_wheel->setColor(colour);
    // Read back so that the boxes show what the wheel really holds, not what it was asked to show.
    const QColor c = m_wheel->color();
    // A grey has no hue and reports -1, which is shown as 0.
    e.h->setValue(qMax(0, c.hsvHue()));
    e.s->setValue(percent(c.hsvSaturationF()));
    e.v->setValue(percent(c.valueF()));
    // rgb() carries an alpha byte of FF. Without the mask FFFF8000 would become a negative int,
    // and the box would limit it to 0.
    e.hex->setValue(int(c.rgb() & 0xFFFFFF));
    e.r->setValue(c.red());
    e.g->setValue(c.green());
    e.b->setValue(c.blue());
    e.c->setValue(percent(c.cyanF()));
    e.m->setValue(percent(c.magentaF()));
    e.y->setValue(percent(c.yellowF()));
    e.k->setValue(percent(c.blackF()));
    // Stored as a plain number for the click handler, which reads the colour of either swatch in
    // the same way.
    e.currentSwatch->setProperty("color", uint(c.rgb()));
    e.currentSwatch->setStyleSheet(QString(CurrentSwatchStyle).arg(colorToHex(c)));
    m_updating = false;
}
