#include "widgets/Tool.h"

#include <QList>
#include <QString>

namespace Tool {

bool isTool(int id)
{
    return (id >= Pan && id <= Magnifier) || id == FreeTransform;
}

const QList<ToolId> &stripTools()
{
    static const QList<ToolId> tools{Pen,       Eraser, LeafPen, Selection,    Bucket,
                                     ColorPick, Shape,  Text,    RotateCanvas, Magnifier};
    return tools;
}

QString name(ToolId tool)
{
    switch (tool) {
    case Pan:
        return QStringLiteral("移动画布");
    case Pen:
        return QStringLiteral("画笔");
    case LeafPen:
        return QStringLiteral("柳叶笔");
    case Selection:
        return QStringLiteral("选区");
    case Bucket:
        return QStringLiteral("油漆桶");
    case Eraser:
        return QStringLiteral("橡皮");
    case ColorPick:
        return QStringLiteral("吸管工具");
    case Shape:
        return QStringLiteral("形状工具");
    case Text:
        return QStringLiteral("文字");
    case RotateCanvas:
        return QStringLiteral("旋转画布");
    case Magnifier:
        return QStringLiteral("放大镜");
    case FreeTransform:
        return QStringLiteral("自由变换");
    case NoTool:
        break;
    }
    return {};
}

} // namespace Tool
