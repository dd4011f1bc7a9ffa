#include "services/WaitingMask.h"

namespace {

WaitingMask &installed()
{
    static WaitingMask mask;
    return mask;
}

} // namespace

void setAppWaitingMask(WaitingMask mask)
{
    installed() = std::move(mask);
}

void showAppWaiting(const QString &text)
{
    if (installed().show)
        installed().show(text);
}

void hideAppWaiting()
{
    if (installed().hide)
        installed().hide();
}
