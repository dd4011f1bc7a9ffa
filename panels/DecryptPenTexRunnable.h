#pragma once

#include <QPointer>
#include <QRunnable>
#include <QString>

class QAbstractButton;

/// Loads an enciphered built-in brush picture for a button's icon on the thread pool. The picture reaches the button
/// on the GUI thread, and only while the button exists and still waits for this picture: a later request for the same
/// button, or an icon set directly through setIconNow(), makes an earlier result stale.
class DecryptPenTexRunnable : public QRunnable
{
public:
    DecryptPenTexRunnable(QAbstractButton *button, const QString &path);
    ~DecryptPenTexRunnable() override;

    void run() override;

    /// Queues the loading of `path` for the button's icon.
    static void start(QAbstractButton *button, const QString &path);
    /// Gives the button the icon of a plain file at once, in place of any picture still on its way.
    static void setIconNow(QAbstractButton *button, const QString &path);

private:
    QPointer<QAbstractButton> m_button;
    QString m_path;
    quint64 m_request;
};
