#pragma once

/// Whether the screen composites windows, so that a translucent window edge shows what lies behind it. Without a
/// compositing manager (a plain X11 window manager, or none) the translucent parts of a window come out black.
bool screenComposites();
