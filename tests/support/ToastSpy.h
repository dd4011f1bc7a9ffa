#pragma once

#include <QObject>
#include <QStringList>

/// Collects the text of every toast shown while it lives.
class ToastSpy : public QObject
{
public:
    ToastSpy();

    /// The texts shown since the last call, oldest first.
    QStringList take();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList m_texts;
};
