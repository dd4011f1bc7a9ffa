/*
 * Three small bars that work alike: each starts from the state in appTools(), writes the user's
 * choice back there, and reads it again on optionsChanged, so a change made elsewhere shows too.
 */
#include "widgets/ToolbarChoices.h"

#include "widgets/Tools.h"

#include "widgets/RadioGroup.h"
#include "widgets/SwitchButton.h"

ToolbarShape::ToolbarShape(QWidget *parent)
    : Toolbar(Tool::Shape, parent)
{
    addTitle();
    // In the order of Tool::ShapeKind.
    m_kinds = addChoice({QStringLiteral("矩形"), QStringLiteral("直线"), QStringLiteral("椭圆")},
                        appTools()->shapeKind(), [](int kind) { appTools()->setShapeKind(Tool::ShapeKind(kind)); });
    finish();
    // The button index is the ShapeKind value itself, e.g. 2 for Ellipse, so it needs no mapping.
    connect(appTools(), &Tools::optionsChanged, this, [this] { m_kinds->setCurrent(appTools()->shapeKind()); });
}

ToolbarRotate::ToolbarRotate(QWidget *parent)
    : Toolbar(Tool::RotateCanvas, parent)
{
    addTitle();
    m_snap = addSwitch(QStringLiteral("以15°旋转"), appTools()->rotationSnaps(),
                       [](bool snaps) { appTools()->setRotationSnaps(snaps); });
    finish();
    // An equal state is ignored by setOn, which keeps this from echoing the user's own click.
    connect(appTools(), &Tools::optionsChanged, this, [this] { m_snap->setOn(appTools()->rotationSnaps()); });
}

ToolbarMagnifier::ToolbarMagnifier(QWidget *parent)
    : Toolbar(Tool::Magnifier, parent)
{
    addTitle();
    // Index 0 means in and 1 means out, here, in the callback and in the handler below.
    m_directions = addChoice({QStringLiteral("放大"), QStringLiteral("缩小")}, appTools()->magnifierZoomsIn() ? 0 : 1,
                             [](int direction) { appTools()->setMagnifierZoomIn(direction == 0); });
    finish();
    connect(appTools(), &Tools::optionsChanged, this,
            [this] { m_directions->setCurrent(appTools()->magnifierZoomsIn() ? 0 : 1); });
}
