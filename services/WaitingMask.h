#pragma once

#include <QString>

#include <functional>

/// The main window's waiting mask, as far as the engine shows it while it rebuilds a draft. The main window installs
/// its own at construction; without one both calls do nothing.
struct WaitingMask
{
    std::function<void(const QString &text)> show;
    std::function<void()> hide;
};

void setAppWaitingMask(WaitingMask mask);
void showAppWaiting(const QString &text);
void hideAppWaiting();
