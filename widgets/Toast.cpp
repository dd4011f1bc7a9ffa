/*
 * Shows a message as a translucent rounded label whose whole life is one opacity animation, the
 * end of which deletes the widget. installToastWindow hands showToastWindow to the toast service
 * as its presenter. That function keeps a single toast at a time and centres it over a widget or
 * the screen.
 */
#include "widgets/Toast.h"

#include "services/Toast.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
constexpr int FadeMs = 200;
constexpr int StayMs = 2000;
constexpr qreal CornerRadius = 6;
} // namespace

Toast::Toast(const QString &text, QWidget *parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet("color:#FFFFFF;font-size:14px;");
    setContentsMargins(20, 10, 20, 10);
    setTextFormat(Qt::PlainText);
    setText(text);
    adjustSize();

    // 200 + 2000 + 200 = 2400 ms, so the opacity reaches 1 at 200/2400 (about 0.083) and starts to
    // fall at 2200/2400 (about 0.917).
    constexpr int totalMs = FadeMs + StayMs + FadeMs;
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(totalMs);
    fade->setStartValue(0.0);
    fade->setKeyValueAt(qreal(FadeMs) / totalMs, 1.0);
    fade->setKeyValueAt(qreal(FadeMs + StayMs) / totalMs, 1.0);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    fade->start();
}

void Toast::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLabel opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 180));
        painter.drawRoundedRect(rect(), CornerRadius, CornerRadius);
    }
    QLabel::paintEvent(event);
}

namespace {

void showToastWindow(const QString &text, QWidget *parent)
{
    // Becomes null when a toast deletes itself, so the delete below meets either a living toast or
    // null.
    static QPointer<Toast> current;
    delete current;
    current = new Toast(text, parent);

    const QWidget *over = parent ? parent : QApplication::activeWindow();
    const QPoint centre =
        over ? over->mapToGlobal(over->rect().center()) : QApplication::primaryScreen()->availableGeometry().center();
    // The constructor has already run adjustSize, so rect() has its final size here.
    current->move(centre - current->rect().center());
    current->show();
}

} // namespace

void installToastWindow()
{
    setToastPresenter(showToastWindow);
}
