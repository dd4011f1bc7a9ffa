#include "widgets/Compositing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#ifdef MORVATELLE_WITH_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

#ifdef MORVATELLE_WITH_XCB
/// One connection of our own for the whole session, opened at the first question: a dialog opens often, and a
/// connection per dialog would cost a round of the X handshake each time. It is opened again if the server dropped it.
xcb_connection_t *queryConnection(int *screen)
{
    static xcb_connection_t *connection = nullptr;
    static int connectionScreen = 0;
    if (connection && xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    if (!connection) {
        connection = xcb_connect(nullptr, &connectionScreen);
        static const bool closedAtTheEnd = [] {
            qAddPostRoutine([] {
                if (connection)
                    xcb_disconnect(connection);
                connection = nullptr;
            });
            return true;
        }();
        Q_UNUSED(closedAtTheEnd)
    }
    *screen = connectionScreen;
    return connection;
}

/// A compositing manager owns the selection _NET_WM_CM_S<screen> of the screen it composites.
bool x11Composites()
{
    int screen = 0;
    xcb_connection_t *connection = queryConnection(&screen);
    if (xcb_connection_has_error(connection))
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void *)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, true, name.size(), name.constData()), nullptr),
        std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void *)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}
#endif

} // namespace

bool screenComposites()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == "xcb") {
#ifdef MORVATELLE_WITH_XCB
        return x11Composites();
#else
        return false;
#endif
    }
    // Wayland always composites, and so do the other desktops; off the screen nothing is seen through anyway.
    return true;
}
