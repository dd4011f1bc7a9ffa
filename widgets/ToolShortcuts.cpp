#include "widgets/ToolShortcuts.h"

int toolShortcutId(Tool::ToolId tool)
{
    switch (tool) {
    case Tool::Pen: return 250;
    case Tool::Eraser: return 251;
    case Tool::LeafPen: return 252;
    case Tool::Selection: return 253;
    case Tool::Bucket: return 254;
    case Tool::ColorPick: return 255;
    case Tool::Shape: return 256;
    case Tool::Text: return 257;
    case Tool::RotateCanvas: return 258;
    case Tool::Magnifier: return 259;
    default: return 0;
    }
}

// The default keys. This is the one place that reads a tool's keys, so the user's own table takes over here.
QString toolShortcutText(int shortcutId)
{
    switch (shortcutId) {
    case 250: return QStringLiteral("B");
    case 251: return QStringLiteral("E");
    case 252: return QStringLiteral("D");
    case 253: return QStringLiteral("L");
    case 254: return QStringLiteral("G");
    case 255: return QStringLiteral("Alt");
    case 256: return QStringLiteral("U");
    case 257: return QStringLiteral("T");
    case 258: return QStringLiteral("R");
    case 259: return QStringLiteral("Z");
    default: return {};
    }
}

QString toolToolTip(Tool::ToolId tool)
{
    const QString keys = toolShortcutText(toolShortcutId(tool));
    const QString name = Tool::name(tool);
    return keys.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, keys);
}
