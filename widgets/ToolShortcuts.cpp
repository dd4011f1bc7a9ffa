/*
 * Looks up a tool's shortcut id in the current shortcut table, turns the entry into readable text
 * and joins it to the tool's name.
 */
#include "widgets/ToolShortcuts.h"

#include "services/Shortcuts.h"

QString toolShortcutText(int shortcutId)
{
    const Shortcuts::Table &table = appShortcuts()->table();
    const auto entry = table.find(ShortcutsId(shortcutId));
    return entry == table.end() ? QString() : shortcutText(entry->second);
}

QString toolToolTip(Tool::ToolId tool)
{
    const QString keys = toolShortcutText(Tool::shortcutId(tool));
    const QString name = Tool::name(tool);
    return keys.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, keys);
}
