#pragma once

#include <QObject>

/// The tools that the user can pick, under the ids that shortcuts, menus and panels name them by.
namespace Tool {
Q_NAMESPACE

enum ToolId : int {
    NoTool = 0,
    Pan = 1,
    Pen = 2,
    LeafPen = 3,
    Selection = 4,
    Bucket = 5,
    Eraser = 6,
    ColorPick = 7,
    Shape = 8,
    Text = 9,
    RotateCanvas = 10,
    Magnifier = 11,
    /// Free transform of the current layer; the layer menu starts it, it has no button.
    FreeTransform = 13,
};
Q_ENUM_NS(ToolId)

/// What the shape tool draws.
enum ShapeKind : int {
    Rectangle = 0,
    Line = 1,
    Ellipse = 2,
};
Q_ENUM_NS(ShapeKind)

/// Whether the id names a tool.
bool isTool(int id);

/// The tools of the tool strip, top first.
const QList<ToolId> &stripTools();

/// The name the user sees, e.g. "画笔"; empty for an id without one.
QString name(ToolId tool);
/// The icon of the tool's button; empty for a tool without one.
QString iconPath(ToolId tool);
/// The keyboard shortcut that picks the tool: 250 to 259, or 0 for a tool without one.
int shortcutId(ToolId tool);
/// The strip's tool that the shortcut picks; NoTool for any other shortcut.
ToolId forShortcut(int shortcut);

} // namespace Tool
