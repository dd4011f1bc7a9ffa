/*
 * Draws each tool's mouse cursor from an SVG in the Qt resources.
 */
#include "engine/canvas/CanvasCursors.h"

#include <QPixmap>

// The macro cannot be used inside a namespace.
static QPixmap cursorImage(const char *name)
{
    // Resources in a static library may stay unregistered without this, leaving the pixmap null.
    Q_INIT_RESOURCE(cursors);
    return QPixmap(QStringLiteral(":/rc/svgs/%1.svg").arg(QLatin1String(name)));
}

QCursor toolCursor(ToolCursor tool)
{
    switch (tool) {
    case ToolCursor::ColorPick: {
        const QPixmap image = cursorImage("xise");
        // The hot spot is near the bottom left: (5, 27) for a height of 32.
        return QCursor(image, 5, image.height() - 5);
    }
    case ToolCursor::Rotate:
        // Without a given hot spot, Qt takes the image's centre.
        return QCursor(cursorImage("xuanzhuan"));
    case ToolCursor::Bucket:
        return QCursor(cursorImage("youqitong_cursor"), 3, 2);
    case ToolCursor::ZoomIn:
        return QCursor(cursorImage("fangda"));
    case ToolCursor::ZoomOut:
        return QCursor(cursorImage("suoxiao"));
    }
    Q_UNREACHABLE();
}
