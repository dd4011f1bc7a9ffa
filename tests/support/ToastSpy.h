#pragma once

#include "services/Toast.h"

#include <QStringList>

/// Collects the text of every toast shown while it lives, in place of the toast window.
class ToastSpy
{
public:
    ToastSpy();
    ~ToastSpy();
    ToastSpy(const ToastSpy &) = delete;
    ToastSpy &operator=(const ToastSpy &) = delete;

    /// The texts shown since the last call, oldest first.
    QStringList take();

private:
    QStringList m_texts;
    ToastPresenter m_before;
};
