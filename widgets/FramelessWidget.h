#pragma once

#include <QMainWindow>

/// The base of the program's top-level windows.
class FramelessWidget : public QMainWindow
{
    Q_OBJECT

public:
    explicit FramelessWidget(QWidget *parent = nullptr);

    void setContentWidget(QWidget *widget);

    /// Covers the window with a mask that shows the text and keeps the pointer from what lies beneath.
    void showWaiting(const QString &text);
    void hideWaiting();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_waitingMask = nullptr;
};
