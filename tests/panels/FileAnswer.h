#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

/// Answers the next file dialog that comes up with a file, or cancels it for an empty one. The dialog is looked for
/// among the windows: over an open menu, or on a display without a window manager, it need not be the active modal
/// widget.
class FileAnswer
{
public:
    explicit FileAnswer(const QString &file)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, file] {
            QFileDialog *dialog = nullptr;
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *each = qobject_cast<QFileDialog *>(window); each && each->isVisible())
                    dialog = each;
            }
            if (!dialog) {
                // Done once the dialog that was answered has gone.
                if (m_answered)
                    m_poll.stop();
                return;
            }
            m_answered = true;
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            // Until the dialog has read its folder it may turn the choice down; then it is asked again.
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        m_poll.start(20);
    }

    bool answered() const { return m_answered; }

private:
    QTimer m_poll;
    bool m_answered = false;
};
