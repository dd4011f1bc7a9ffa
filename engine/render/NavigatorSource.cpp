/*
 * Keeps one shared record, built on first use; clearing restores its defaults.
 */
#include "engine/render/NavigatorSource.h"

NavigatorSource &navigatorSource()
{
    static NavigatorSource source;
    return source;
}

void clearNavigatorSource()
{
    navigatorSource() = {};
}
