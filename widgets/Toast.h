#pragma once

#include <QLabel>

/// A short rounded message that fades in, stays for two seconds, fades out and deletes itself.
class Toast : public QLabel
{
    Q_OBJECT

public:
    explicit Toast(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// Makes showToast() show a Toast over the middle of the parent, or else of the active window, each replacing the one
/// before it.
void installToastWindow();
