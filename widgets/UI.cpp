/*
 * Supplies the shared style sheet, box layouts with explicit margins and spacing, and one event
 * filter that stops wheel events for the widgets registered with it.
 */
#include "widgets/UI.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

namespace {
template <typename Box>
Box *makeBox(int left, int top, int right, int bottom, int spacing, QWidget *parent)
{
    // With a null parent the layout belongs to nobody until the caller puts it into a widget or
    // another layout.
    auto *box = new Box(parent);
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(spacing);
    return box;
}
} // namespace

UI::UI()
{
    // The cast gives null without an application or with one that has no widgets; the object is
    // then made without applying a style.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        applyStyle(application);
}

UI *UI::instance()
{
    static UI *const ui = new UI;
    return ui;
}

UI *appUI()
{
    return UI::instance();
}

QVBoxLayout *UI::vbox(int margin, int spacing, QWidget *parent)
{
    return makeBox<QVBoxLayout>(margin, margin, margin, margin, spacing, parent);
}

QVBoxLayout *UI::vbox(int left, int top, int right, int bottom, int spacing, QWidget *parent)
{
    return makeBox<QVBoxLayout>(left, top, right, bottom, spacing, parent);
}

QHBoxLayout *UI::hbox(int margin, int spacing, QWidget *parent)
{
    return makeBox<QHBoxLayout>(margin, margin, margin, margin, spacing, parent);
}

QHBoxLayout *UI::hbox(int left, int top, int right, int bottom, int spacing, QWidget *parent)
{
    return makeBox<QHBoxLayout>(left, top, right, bottom, spacing, parent);
}

void UI::blockWheel(QObject *object)
{
    // All blocked objects share the one instance as filter; the first call may create it and so
    // apply the style sheet.
    if (object)
        object->installEventFilter(instance());
}

bool UI::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        // Swallowed whole: an ignored wheel event would travel on to the parent and scroll it.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString UI::styleSheet()
{
    QFile file(":/rc/qss/app.qss");
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("The application style sheet is missing: %s", qPrintable(file.errorString()));
        // applyStyle then sets an empty sheet, and the application runs on with its default look.
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

void UI::applyStyle(QApplication *application)
{
    if (!application)
        return;
    application->setStyleSheet(styleSheet());
    application->setWindowIcon(QIcon(":/rc/svgs/logo.svg"));
}
