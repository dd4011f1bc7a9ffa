#pragma once

#include <QPoint>
#include <QWidget>

/// The frameless window of the installer and of the uninstaller: dragged by any free spot, painted with the light
/// blue fade and a thin border.
class SetupFrame : public QWidget
{
    Q_OBJECT

public:
    explicit SetupFrame(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_dragStart;
};
