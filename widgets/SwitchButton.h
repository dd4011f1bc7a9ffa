#pragma once

#include <QPushButton>

/// An on/off picture button that a press toggles.
class SwitchButton : public QPushButton
{
    Q_OBJECT

public:
    explicit SwitchButton(bool on = false, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    /// Announces only a change of state.
    void setOn(bool on);

signals:
    void statusChanged(bool open);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showState();

    bool m_on;
};
