#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Shows a short message that fades out by itself, over the parent or else over the active window. The engine calls
/// it without a parent.
void showToast(const QString &text, QWidget *parent = nullptr);

/// What showToast() does. The application installs the toast window at start; until then, and in programs without a
/// user interface, a toast is only a debug line.
using ToastPresenter = std::function<void(const QString &text, QWidget *parent)>;

/// Returns the presenter that was installed before, so that a test can put it back.
ToastPresenter setToastPresenter(ToastPresenter presenter);
