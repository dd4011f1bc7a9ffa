/*
 * Answers what a tool is called, which icon it has and which shortcut picks it, all from one
 * static table searched by id. The strip's order is a separate list, and the way back from
 * shortcut to tool walks that list and asks the table about each entry. An id without a row gives
 * an empty string or 0.
 */
#include "widgets/Tool.h"

#include "services/Shortcuts.h"

#include <QList>
#include <QString>

namespace Tool {

bool isTool(int id)
{
    // The ids have a gap: 1 to 11 and 13 are tools, while 0 and 12 are not.
    return (id >= Pan && id <= Magnifier) || id == FreeTransform;
}

const QList<ToolId> &stripTools()
{
    // This order is the one on screen and differs from the order of the ids.
    static const QList<ToolId> tools{Pen,       Eraser, LeafPen, Selection,    Bucket,
                                     ColorPick, Shape,  Text,    RotateCanvas, Magnifier};
    return tools;
}

namespace {

/// What the user sees of each tool, and the key that picks it.
struct Facts
{
    ToolId tool;
    const char *name;
    const char *icon;
    ShortcutsId shortcut;
};

const Facts *factsOf(ToolId tool)
{
    // A null icon and shortcut 0 mark the tools that have no button in the strip.
    static const Facts all[] = {
        {Pan, "移动画布", nullptr, ShortcutsId(0)},
        {Pen, "画笔", ":/rc/svgs/tool_pen.svg", ShortcutsId::ToolBrush},
        {LeafPen, "柳叶笔", ":/rc/svgs/tool_leafpen.svg", ShortcutsId::ToolWillowPen},
        {Selection, "选区", ":/rc/svgs/tool_selection.svg", ShortcutsId::ToolSelection},
        {Bucket, "油漆桶", ":/rc/svgs/tool_bucket.svg", ShortcutsId::ToolBucket},
        {Eraser, "橡皮", ":/rc/svgs/tool_eraser.svg", ShortcutsId::ToolEraser},
        {ColorPick, "吸管工具", ":/rc/svgs/tool_colorpick.svg", ShortcutsId::ToolColorPicker},
        {Shape, "形状工具", ":/rc/svgs/tool_shape.svg", ShortcutsId::ToolShape},
        {Text, "文字", ":/rc/svgs/tool_text.svg", ShortcutsId::ToolText},
        {RotateCanvas, "旋转画布", ":/rc/svgs/tool_rotate.svg", ShortcutsId::ToolRotate},
        {Magnifier, "放大镜", ":/rc/svgs/tool_magnifier.svg", ShortcutsId::ToolZoom},
        {FreeTransform, "自由变换", nullptr, ShortcutsId(0)},
    };
    for (const Facts &facts : all) {
        if (facts.tool == tool)
            return &facts;
    }
    return nullptr;
}

} // namespace

QString name(ToolId tool)
{
    const Facts *facts = factsOf(tool);
    return facts ? QString::fromUtf8(facts->name) : QString();
}

QString iconPath(ToolId tool)
{
    const Facts *facts = factsOf(tool);
    // Pan has a row but a null icon, so both the row and its icon are checked.
    return facts && facts->icon ? QString::fromLatin1(facts->icon) : QString();
}

int shortcutId(ToolId tool)
{
    const Facts *facts = factsOf(tool);
    return facts ? int(facts->shortcut) : 0;
}

ToolId forShortcut(int shortcut)
{
    for (const ToolId tool : stripTools()) {
        // Shortcut 0 cannot find Pan or FreeTransform, which carry it in the table, because
        // neither is in the strip.
        if (shortcutId(tool) == shortcut)
            return tool;
    }
    return NoTool;
}

} // namespace Tool
