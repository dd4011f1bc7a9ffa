#pragma once

#include <QMenu>

/// The program's frameless, translucent menu. Every mode but 4 draws the menu frame of the style sheet (the dynamic
/// property "pd"); mode 4 keeps presses and releases inside to itself, so working its content leaves it open.
class CustomMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CustomMenu(int mode, QWidget *parent = nullptr);
    CustomMenu(const QString &title, int mode, QWidget *parent = nullptr);

    int mode() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
    bool keepsClicks(const QMouseEvent *event) const;

    int m_mode;
};
