/*
 * Builds a dialog window that draws its own frame. The constructor lays out a hidden title bar and
 * a gap in one vertical layout; setTitle fills and shows the bar, setBody inserts below the gap,
 * and setButtons appends a footer. Whether there is a shadow is settled once, at construction, and
 * both the layout's margin and the painting follow from it. Return is routed through the focused
 * button or the OK button, and activation also brings up the main window shared by the dialogs.
 */
#include "widgets/FramelessDialog.h"

#include "widgets/Compositing.h"
#include "widgets/DragableWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<QWidget> &theMainWindow()
{
    // The QPointer becomes null when the window is destroyed, so dialogs that outlive it find no
    // main window instead of a dangling one.
    static QPointer<QWidget> window;
    return window;
}

constexpr int Width = 560;
constexpr int NarrowWidth = 420;
constexpr int TitleHeight = 40;
constexpr int BodyGap = 18;
constexpr int BodyIndex = 2; // after the title bar and the gap below it
constexpr int BorderWidth = 1;
const QColor BorderColor(0xAA, 0xAA, 0xAA);
} // namespace

FramelessDialog::FramelessDialog(QWidget *parent)
    : FramelessDialog(true, parent)
{
}

FramelessDialog::FramelessDialog(bool raiseWithMainWindow, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_ownWidth(Width)
    , m_raiseWithMainWindow(raiseWithMainWindow)
    , m_shadow(screenComposites())
{
    appUI();
    // Without a compositing manager the translucent shadow would come out as a thick black frame.
    if (m_shadow)
        setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(Width);

    // edgeWidth reads m_shadow, which the initialiser list has already set.
    m_content = UI::vbox(edgeWidth(), 0, this);
    m_titleBar = new DragableWidget;
    m_titleBar->setObjectName("dialog-title-bar");
    m_titleBar->setFixedHeight(TitleHeight);
    m_titleBar->setTarget(this);
    // Even hidden, the bar keeps index 0 in the layout, so BodyIndex holds for dialogs without a
    // title.
    m_titleBar->hide();
    m_content->addWidget(m_titleBar);
    m_content->addSpacing(BodyGap);
}

void FramelessDialog::setMainWindow(QWidget *window)
{
    theMainWindow() = window;
}

QWidget *FramelessDialog::mainWindow()
{
    return theMainWindow();
}

void FramelessDialog::setTitle(const QString &title, bool centred, bool closable)
{
    setWindowTitle(title);
    // A widget takes a new layout only once the old one is gone. Deleting the layout leaves its
    // widgets alive, so the label and the button are deleted on their own, which lets setTitle be
    // called again.
    delete m_titleBar->layout();
    delete m_titleLabel;
    delete m_closeButton;
    m_closeButton = nullptr;

    QHBoxLayout *row = UI::hbox(20, 0, 10, 0, 0, m_titleBar);
    m_titleLabel = new QLabel(title);
    m_titleLabel->setObjectName("dialog-title");
    if (centred)
        row->addStretch(1);
    row->addWidget(m_titleLabel);
    row->addStretch(1);
    if (closable) {
        m_closeButton = new QPushButton;
        m_closeButton->setObjectName("dialog-close");
        m_closeButton->setIcon(QIcon(":/rc/svgs/guanbi.svg"));
        m_closeButton->setIconSize(QSize(24, 24));
        m_closeButton->setFixedSize(28, 28);
        m_closeButton->setFocusPolicy(Qt::NoFocus);
        m_closeButton->setCursor(Qt::PointingHandCursor);
        connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(m_closeButton);
    } else if (centred) {
        // Keeps the title in the middle of the dialog rather than of the space left of the margin.
        row->setContentsMargins(10, 0, 10, 0);
    }
    m_titleBar->show();
    // Only a width that is still the dialog's own is changed. Without a close button 560 becomes
    // 420, but a subclass that fixed 700 keeps it, because 700 differs from m_ownWidth.
    if (minimumWidth() == m_ownWidth && maximumWidth() == m_ownWidth) {
        m_ownWidth = closable ? Width : NarrowWidth;
        setFixedWidth(m_ownWidth);
    }
}

void FramelessDialog::setButtons(const QString &okText, const QString &cancelText, bool okManual, bool cancelManual)
{
    // Made once; a later call adds its buttons to the same row. The leading stretch pushes them to
    // the right.
    if (!m_footer) {
        m_footer = UI::hbox(0, 18, 24, 20, 14);
        m_footer->addStretch(1);
        m_content->addLayout(m_footer);
    }
    if (!cancelText.isEmpty()) {
        auto *cancel = new QPushButton(cancelText);
        cancel->setObjectName("cancel");
        cancel->setFixedSize(65, 25);
        cancel->setCursor(Qt::PointingHandCursor);
        if (!cancelManual)
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        m_footer->addWidget(cancel);
        setCancelButton(cancel);
    }
    if (!okText.isEmpty()) {
        auto *ok = new QPushButton(okText);
        ok->setObjectName("ok");
        ok->setFixedSize(65, 25);
        ok->setCursor(Qt::PointingHandCursor);
        if (!okManual)
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        m_footer->addWidget(ok);
        // Comes after addWidget, which makes the button a child of the dialog, so that the focus
        // set here belongs to this dialog.
        setOkButton(ok);
    }
}

void FramelessDialog::setBody(QWidget *body)
{
    // Inserting at a fixed index puts the body above a footer that already exists, so setBody and
    // setButtons can be called in either order.
    m_content->insertWidget(BodyIndex, body, 1);
}

void FramelessDialog::setBodyLayout(QLayout *layout)
{
    m_content->insertLayout(BodyIndex, layout, 1);
}

void FramelessDialog::ignoreKeys(bool escape, bool enter)
{
    m_ignoreEscape = escape;
    m_ignoreEnter = enter;
}

QVBoxLayout *FramelessDialog::contentLayout() const
{
    return m_content;
}

QHBoxLayout *FramelessDialog::footerLayout() const
{
    return m_footer;
}

QPushButton *FramelessDialog::okButton() const
{
    return m_okButton;
}

QPushButton *FramelessDialog::cancelButton() const
{
    return m_cancelButton;
}

void FramelessDialog::setOkButton(QPushButton *button)
{
    m_okButton = button;
    if (button)
        button->setFocus();
}

void FramelessDialog::setCancelButton(QPushButton *button)
{
    m_cancelButton = button;
}

bool FramelessDialog::hasShadow() const
{
    return m_shadow;
}

int FramelessDialog::edgeWidth() const
{
    return m_shadow ? ShadowWidth : BorderWidth;
}

void FramelessDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Accepted even when the key is switched off; otherwise it would travel on to a parent
        // widget.
        event->accept();
        if (!m_ignoreEscape)
            reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_ignoreEnter)
            return;
        // The focused button wins over OK, so Return on a focused cancel button cancels. A
        // disabled one is passed over.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled()) {
            button->click();
            return;
        }
        // A dialog whose OK checks its input before it accepts is confirmed through that button, so that Return
        // never closes it with the checks skipped.
        if (m_okButton && m_okButton->isVisible()) {
            // With OK visible but disabled, Return does nothing rather than falling through to
            // accept().
            if (m_okButton->isEnabled())
                m_okButton->click();
            return;
        }
        accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void FramelessDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isMaximized()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    if (!m_shadow) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(BorderColor);
        // With a one-pixel pen drawRect covers one pixel more to the right and below than the
        // rectangle's size, so it is shrunk by one to keep the border inside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const QRect face = rect().adjusted(ShadowWidth, ShadowWidth, -ShadowWidth, -ShadowWidth);
    painter.fillRect(face, Qt::white);
    // Nine rings of shadow fade out from the border.
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring < ShadowWidth; ++ring) {
        // The opacity falls from 9 % at ring 1 (alpha 23) to 1 % at ring 9 (alpha 3).
        painter.setPen(QColor(0, 0, 0, qRound(255 * (0.10 - 0.01 * ring))));
        painter.drawRect(face.adjusted(-ring, -ring, ring - 1, ring - 1));
    }
    painter.setPen(BorderColor);
    painter.drawRect(face.adjusted(0, 0, -1, -1));
}

bool FramelessDialog::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_raiseWithMainWindow) {
        QWidget *window = mainWindow();
        if (window && window != this && window->isVisible()) {
            // The order matters: the dialog is raised last, so it ends up above the main window.
            window->raise();
            raise();
        }
    }
    return QDialog::event(event);
}
