#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

/// The modal busy box. Built on the caller's stack with `go` connected to the work, then run with exec(): `go` comes
/// once, 50 ms after construction, that is shortly after the box has opened.
class WaitingDialog : public QDialog
{
    Q_OBJECT

public:
    /// With autoClose the box closes as soon as `go` has returned, after showing "完成！" for 500 ms with showDone.
    explicit WaitingDialog(const QString &text, QWidget *parent = nullptr, bool showDone = false,
                           bool autoClose = true);

    /// Shows "完成！" and closes the box ms milliseconds later.
    void finish(int ms);

    QString text() const;
    void setText(const QString &text);

    void done(int result) override;

signals:
    void go();

private:
    void start();

    QLabel *m_label;
    QTimer m_start;
    bool m_showDone;
    bool m_autoClose;
};
