#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>

/// Acts on the next window of the kind that comes up, once and again until it has gone: a dialog that turns the
/// action down (a file dialog before it has read its folder) is asked again. The window is looked for among the
/// top-level windows, since over an open menu, or on a display without a window manager, it need not be the active
/// modal widget.
template <typename Window>
class WindowAnswer
{
public:
    explicit WindowAnswer(std::function<void(Window *)> act)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, act] {
            Window *window = nullptr;
            for (QWidget *each : QApplication::topLevelWidgets()) {
                if (auto *typed = qobject_cast<Window *>(each); typed && typed->isVisible())
                    window = typed;
            }
            if (!window) {
                if (m_answered)
                    m_poll.stop();
                return;
            }
            // Acting on a window that has taken the last answer but not yet gone would answer it twice.
            if (m_last == window && ++m_waited < RetryTicks)
                return;
            m_last = window;
            m_waited = 0;
            m_answered = true;
            act(window);
        });
        m_poll.start(20);
    }

    bool answered() const { return m_answered; }

private:
    static constexpr int RetryTicks = 10;

    QTimer m_poll;
    bool m_answered = false;
    QPointer<Window> m_last;
    int m_waited = 0;
};

/// Answers the next file dialog with the file, or cancels it for an empty one.
class FileAnswer : public WindowAnswer<QFileDialog>
{
public:
    explicit FileAnswer(const QString &file)
        : WindowAnswer<QFileDialog>([file](QFileDialog *dialog) {
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            // selectFile() leaves a focused name field as it is, and whether the field has the focus yet depends
            // on when the window manager gave it: type the path into the field, as a user would.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (!name)
                qFatal("The file chooser has no name field");
            name->setText(file);
            QMetaObject::invokeMethod(dialog, "accept");
        })
    {
    }
};
