#pragma once

#include "widgets/Tool.h"

#include <QString>

/// The keys of a tool shortcut as the user set them, read as "B" or "Alt"; empty without keys.
QString toolShortcutText(int shortcutId);

/// The tool tip of a tool button: the name and, when there is one, the key: "画笔 (B)".
QString toolToolTip(Tool::ToolId tool);
