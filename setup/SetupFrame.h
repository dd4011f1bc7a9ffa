#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;

/// The frameless window of the installer and of the uninstaller: dragged by any free spot, painted with the light
/// blue fade and a thin border.
class SetupFrame : public QWidget
{
    Q_OBJECT

public:
    explicit SetupFrame(QWidget *parent = nullptr);

    /// Replaces the message box, for a caller that answers notices itself.
    void setNoticeHandler(std::function<void(const QString &)> handler) { m_notice = std::move(handler); }

protected:
    /// Tells the user something, in a message box unless a handler was set.
    void notice(const QString &text);
    /// The product's name as the windows' logo.
    static QLabel *makeLogo();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_dragStart;
    std::function<void(const QString &)> m_notice;
};
