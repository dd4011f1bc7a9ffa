#include "widgets/ToolShortcuts.h"

#include "services/Shortcuts.h"

int toolShortcutId(Tool::ToolId tool)
{
    switch (tool) {
    case Tool::Pen:
        return int(ShortcutsId::ToolBrush);
    case Tool::Eraser:
        return int(ShortcutsId::ToolEraser);
    case Tool::LeafPen:
        return int(ShortcutsId::ToolWillowPen);
    case Tool::Selection:
        return int(ShortcutsId::ToolSelection);
    case Tool::Bucket:
        return int(ShortcutsId::ToolBucket);
    case Tool::ColorPick:
        return int(ShortcutsId::ToolColorPicker);
    case Tool::Shape:
        return int(ShortcutsId::ToolShape);
    case Tool::Text:
        return int(ShortcutsId::ToolText);
    case Tool::RotateCanvas:
        return int(ShortcutsId::ToolRotate);
    case Tool::Magnifier:
        return int(ShortcutsId::ToolZoom);
    default:
        return 0;
    }
}

QString toolShortcutText(int shortcutId)
{
    const Shortcuts::Table &table = appShortcuts()->table();
    const auto entry = table.find(ShortcutsId(shortcutId));
    return entry == table.end() ? QString() : shortcutText(entry->second);
}

QString toolToolTip(Tool::ToolId tool)
{
    const QString keys = toolShortcutText(toolShortcutId(tool));
    const QString name = Tool::name(tool);
    return keys.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, keys);
}
