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

/// Shows the text over the middle of the parent, or else of the active window. It replaces the toast before it.
void showToast(const QString &text, QWidget *parent = nullptr);
