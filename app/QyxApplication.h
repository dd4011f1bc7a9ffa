#pragma once

#include <QApplication>

class QyxApplication : public QApplication
{
    Q_OBJECT

public:
    QyxApplication(int &argc, char **argv);

    /// Null when the process runs under another application class.
    static QyxApplication *instance();

    /// Whether a pen hovers over or touches the tablet. Its driver then sends mouse events too, which must not paint.
    static bool isPenNear();

signals:
    void sendTabletDevice(bool near);

protected:
    bool event(QEvent *event) override;
};
