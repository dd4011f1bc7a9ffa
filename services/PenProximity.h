#pragma once

#include <QObject>

/// Whether a pen hovers over or touches the tablet. Its driver then sends mouse events too, which must not paint. The
/// application object reports the tablet's proximity events here; the canvas reads the flag and listens.
class PenProximity : public QObject
{
    Q_OBJECT

public:
    static PenProximity *instance();

    static bool isNear();
    void setNear(bool near);

signals:
    void changed(bool near);

private:
    bool m_near = false;
};
