/*
 * Lets the user type text in a line edit laid over the canvas and hands the result to the work as
 * a picture. A click announced by the tool registry opens the box; the font, size and colour
 * controls refit it while it is open. Return or a further click commits it, which renders the text
 * and places it. Escape, a switch of tool or a transform signal drops it. Both ways out go through
 * abandonBox, so at most one box is open at a time.
 */
#include "widgets/ToolbarText.h"

#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "widgets/Tools.h"

#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

constexpr int MinPixelSize = 8;
constexpr int MaxPixelSize = 500;
constexpr int DefaultPixelSize = 36;
constexpr int ControlHeight = 26;

// One chooser serves all bars. As a local static it is made on first use, so setColorChooser may
// run before any bar exists.
ToolbarText::ColorChooser &colorChooser()
{
    static ToolbarText::ColorChooser chooser;
    return chooser;
}

QLabel *label(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName("lb-12-3-6");
    return label;
}

// Finds the smallest rectangle that holds every pixel with some alpha. It reads whole QRgb values,
// so the picture must have 32 bits per pixel. Ink in columns 2 to 4 of row 3 alone gives a
// rectangle at (2, 3), 3 wide and 1 high, as both corners count as inside.
QRect inkRect(const QImage &picture)
{
    // The bounds start inside out, so the first inked pixel sets all four; right stays -1 only
    // when no pixel has ink.
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void ToolbarText::setColorChooser(ColorChooser chooser)
{
    colorChooser() = std::move(chooser);
}

ToolbarText::ToolbarText(QWidget *parent)
    : Toolbar(Tool::Text, parent)
    , m_family(new QFontComboBox)
    , m_size(new QSpinBox)
    , m_colorButton(new QPushButton)
{
    addTitle();
    row()->addWidget(label(QStringLiteral("字体")));
    m_family->setFixedHeight(ControlHeight);
    m_family->setFixedWidth(180);
    m_family->setEditable(false);
    row()->addWidget(m_family);

    row()->addWidget(label(QStringLiteral("字号")));
    m_size->setRange(MinPixelSize, MaxPixelSize);
    m_size->setValue(DefaultPixelSize);
    m_size->setSuffix(QStringLiteral(" px"));
    m_size->setFixedHeight(ControlHeight);
    row()->addWidget(m_size);

    row()->addWidget(label(QStringLiteral("颜色")));
    m_colorButton->setObjectName("btn-text-color");
    m_colorButton->setFixedSize(ControlHeight, ControlHeight);
    m_colorButton->setFocusPolicy(Qt::NoFocus);
    connect(m_colorButton, &QPushButton::clicked, this, &ToolbarText::chooseColor);
    row()->addWidget(m_colorButton);
    // Paints the button in the initial colour; the fitBox call inside does nothing yet, as no box
    // is open.
    setColor(m_color);
    finish();

    // The box shows what will be placed.
    connect(m_family, &QFontComboBox::currentFontChanged, this, &ToolbarText::fitBox);
    connect(m_size, qOverload<int>(&QSpinBox::valueChanged), this, &ToolbarText::fitBox);
    connect(appTools(), &Tools::textRequested, this, &ToolbarText::onTextRequested);
    connect(appTools(), &Tools::switched, this, &ToolbarText::abandonBox);
    // Another work became current, or a transform began.
    connect(appTools(), &Tools::transformRunning, this, &ToolbarText::abandonBox);
}

ToolbarText::~ToolbarText()
{
    // The box is a child of the canvas, not of the bar, so the bar has to delete it. If the canvas
    // went first and took the box along, the QPointer is null and the delete does nothing.
    delete m_box;
}

void ToolbarText::setColor(const QColor &color)
{
    m_color = color;
    m_colorButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:1px solid #CCCCCC;border-radius:4px;}").arg(color.name()));
    fitBox();
}

void ToolbarText::chooseColor()
{
    // The chooser works on a copy, so m_color keeps its value when the dialog is cancelled.
    QColor color = m_color;
    if (colorChooser() && colorChooser()(window(), QStringLiteral("选择颜色"), color))
        setColor(color);
    // Typing can go on in the open box after the dialog, whatever the answer was.
    if (m_box)
        m_box->setFocus();
}

QFont ToolbarText::textFont() const
{
    QFont font(m_family->currentFont().family());
    font.setPixelSize(m_size->value());
    return font;
}

QImage ToolbarText::renderText(const QString &text) const
{
    QPainterPath path;
    path.addText(0, 0, textFont(), text);
    const QRectF ink = path.boundingRect();
    if (path.isEmpty() || ink.isEmpty())
        return {};
    // A pixel of margin around the outlines keeps the antialiased edges; the picture is then cut to what got ink.
    const QRect area = ink.toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before inkRect reads the pixels.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // The path has its baseline at y = 0, so most of it has negative coordinates. Ink from
        // (1.5, -20.2) to (30.4, 4.1) gives an area at (0, -22) of 32 by 28 pixels, and this shift
        // brings its corner to the picture's origin.
        painter.translate(-area.topLeft());
        painter.fillPath(path, m_color);
    }
    const QRect kept = inkRect(picture);
    return kept.isEmpty() ? QImage() : picture.copy(kept);
}

void ToolbarText::onTextRequested(QPoint position)
{
    if (appTools()->currentTool() != Tool::Text)
        return;
    // A click beside an open box ends it, as the user means to leave it.
    if (m_box) {
        commitBox();
        return;
    }
    if (EngineWork *work = appTools()->currentWork(); work && work->canvas())
        openBox(work, position);
}

void ToolbarText::openBox(EngineWork *work, QPoint position)
{
    // The work is remembered with the box, so that the text goes to the work it was typed over
    // even if another one is current by then.
    m_boxWork = work;
    m_box = new QLineEdit(work->canvas());
    m_box->setObjectName("text-box");
    m_box->setFrame(false);
    // The filter catches Escape, for which QLineEdit has no signal.
    m_box->installEventFilter(this);
    connect(m_box, &QLineEdit::returnPressed, this, &ToolbarText::commitBox);
    connect(m_box, &QLineEdit::textChanged, this, &ToolbarText::fitBox);
    m_box->move(position);
    fitBox();
    m_box->show();
    m_box->setFocus();
}

void ToolbarText::fitBox()
{
    if (!m_box)
        return;
    const QFont font = textFont();
    m_box->setFont(font);
    m_box->setStyleSheet(QStringLiteral("QLineEdit#text-box{background:rgba(255,255,255,160);border:1px dashed "
                                        "#4A90E2;padding:0 2px;color:%1;}")
                             .arg(m_color.name()));
    const QFontMetrics metrics(font);
    // The spare two characters and 8 pixels leave room for the cursor and keep an empty box
    // visible. Text 50 pixels wide with an average character of 7 gives 50 + 14 + 8 = 72.
    const int width = metrics.horizontalAdvance(m_box->text()) + metrics.averageCharWidth() * 2 + 8;
    m_box->resize(width, metrics.height() + 6);
}

void ToolbarText::commitBox()
{
    if (!m_box)
        return;
    // Text and work are read first, because abandonBox clears both members. The box is closed
    // before the picture is placed, so a transform signal raised by the placing finds no box to
    // abandon.
    const QString text = m_box->text();
    const QPointer<EngineWork> work = m_boxWork;
    abandonBox();
    const QImage picture = renderText(text);
    // Empty text or text of blanks renders to a null picture and places nothing.
    if (work && !picture.isNull())
        work->placeTextImage(picture);
}

void ToolbarText::abandonBox()
{
    if (!m_box)
        return;
    // The box goes later: this may run inside its own key or return handling.
    QLineEdit *box = m_box;
    // Clearing the members first makes a nested call return at the guard above; cutting the filter
    // and the connections keeps the hidden box silent until the event loop deletes it.
    m_box = nullptr;
    m_boxWork = nullptr;
    box->removeEventFilter(this);
    box->disconnect(this);
    box->hide();
    box->deleteLater();
}

bool ToolbarText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        abandonBox();
        // The key is consumed here, so neither the line edit nor its parents see this Escape.
        return true;
    }
    return Toolbar::eventFilter(watched, event);
}
