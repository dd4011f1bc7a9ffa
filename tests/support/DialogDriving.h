#pragma once

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>
#include <QWindow>

#include <functional>
#include <memory>

/// Acts on the next modal window of the kind once it is up, since exec() returns to the test only after it closed.
/// Modal windows of other kinds in between (busy boxes) are passed over.
class ModalAnswer
{
public:
    template <typename Box>
    static std::unique_ptr<ModalAnswer> on(std::function<void(Box *)> act)
    {
        auto answer = std::make_unique<ModalAnswer>();
        ModalAnswer *self = answer.get();
        QObject::connect(&answer->m_poll, &QTimer::timeout, [self, act] {
            auto *box = qobject_cast<Box *>(QApplication::activeModalWidget());
            // A click lands only once the box is laid out on the screen.
            if (box && box->windowHandle() && box->windowHandle()->isExposed()) {
                self->m_poll.stop();
                if (auto *text = static_cast<QWidget *>(box)->findChild<QLabel *>("message-text"))
                    self->m_seen = text->text();
                act(box);
            }
        });
        answer->m_poll.start(20);
        return answer;
    }

    bool answered() const { return !m_poll.isActive(); }
    /// The question or notice that a message box showed.
    QString text() const { return m_seen; }

private:
    QTimer m_poll;
    QString m_seen;
};

/// The push button of a window or dialog that reads `text`; null when it has none.
inline QPushButton *findButton(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/// The row of one of the program's menus that shows the text; null when it has none.
inline QAction *menuRow(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (auto *row = qobject_cast<QWidgetAction *>(action); row && row->defaultWidget()) {
            if (const auto *label = row->defaultWidget()->findChild<QLabel *>("text"); label && label->text() == text)
                return action;
        }
    }
    return nullptr;
}

/// The push button that reads `text`; ends the test when there is none.
inline QPushButton *buttonOf(QWidget *parent, const QString &text)
{
    QPushButton *button = findButton(parent, text);
    if (!button)
        qFatal("No button reads %s", qPrintable(text));
    return button;
}

/// Runs `exec` (the dialog's modal loop) and does the action once the dialog is on the screen. A dialog that the
/// action left open is ended with 42; `stayedOpen` says whether it did.
template <typename Dialog>
int runModal(Dialog &dialog, const std::function<int()> &exec, const std::function<void(Dialog &)> &action,
             bool *stayedOpen = nullptr)
{
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        action(dialog);
        const bool open = dialog.isVisible();
        if (stayedOpen)
            *stayedOpen = open;
        if (open)
            dialog.done(42);
    });
    return exec();
}
