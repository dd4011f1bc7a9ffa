/*
 * Shows two colours that live in the application's settings, not in the widget, and lets a click
 * choose which one is on top. Painting and hit testing both take their geometry from swatchRect,
 * so they stay in step. Press and release work as a pair: the press arms the switch and the
 * release carries it out.
 */
#include "widgets/ForeBackColorSwitchButton.h"

#include "services/Setting.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
ForeBack other(ForeBack which)
{
    return which == ForeBack::Fore ? ForeBack::Back : ForeBack::Fore;
}
} // namespace

ForeBackColorSwitchButton::ForeBackColorSwitchButton(QWidget *parent)
    : QWidget(parent)
{
    // The signal names the type without its class, as code beside this widget does.
    static const int registered = qRegisterMetaType<ForeBack>("ForeBack");
    Q_UNUSED(registered)
    setFixedSize(Side, Side);
    setCursor(Qt::PointingHandCursor);
    // Repaints when other code changes the colours and announces it through the settings.
    connect(&appSetting()->colorPanel, &setting::ColorPanel::changed, this, qOverload<>(&QWidget::update));
}

QColor ForeBackColorSwitchButton::color(ForeBack which) const
{
    const setting::ColorPanel &panel = appSetting()->colorPanel;
    return which == Fore ? panel.color1 : panel.color2;
}

void ForeBackColorSwitchButton::setColor(ForeBack which, const QColor &color)
{
    setting::ColorPanel &panel = appSetting()->colorPanel;
    (which == Fore ? panel.color1 : panel.color2) = color;
    emit panel.changed();
    panel.markChanged();
    update();
}

QRect ForeBackColorSwitchButton::swatchRect(ForeBack which) const
{
    // The foreground covers pixels 2 to 25 in both directions and the background 14 to 37, so they
    // share a square of 12 pixels.
    const int margin = 2;
    return which == ForeBack::Fore
               ? QRect(margin, margin, SwatchSide, SwatchSide)
               : QRect(Side - margin - SwatchSide, Side - margin - SwatchSide, SwatchSide, SwatchSide);
}

void ForeBackColorSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The swatch beneath first, then the one on top over it.
    for (const ForeBack which : {other(m_current), m_current}) {
        // The half pixel puts the one-pixel outline on pixel centres, which keeps its straight
        // sides sharp under antialiasing.
        const QRectF box = QRectF(swatchRect(which)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 2));
        painter.setBrush(color(which));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(QPen(QColor(0xC8, 0xC8, 0xCA), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 3, 3);
    }
}

void ForeBackColorSwitchButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->pos();
    // The shared square counts as the top swatch. With the foreground on top, (30, 30) arms the
    // switch but (20, 20) does not.
    m_pressedBeneath = swatchRect(other(m_current)).contains(point) && !swatchRect(m_current).contains(point);
}

void ForeBackColorSwitchButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedBeneath)
        return;
    m_pressedBeneath = false;
    const ForeBack beneath = other(m_current);
    const QPoint point = event->pos();
    if (!swatchRect(beneath).contains(point) || swatchRect(m_current).contains(point))
        return;
    // Set before the signal, so a receiver that calls current() already gets the new swatch.
    m_current = beneath;
    update();
    emit changed(m_current, color(m_current));
}
