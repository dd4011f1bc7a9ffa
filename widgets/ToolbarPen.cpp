#include "widgets/ToolbarPen.h"

#include "engine/EngineBrush.h"
#include "widgets/Tools.h"

#include <QtMath>

namespace {

constexpr int WidestBrush = 5000;

} // namespace

ToolbarPen::ToolbarPen(Tool::ToolId tool, QWidget *parent)
    : Toolbar(tool, parent)
{
    addTitle();
    m_size = addSlider(QStringLiteral("大小"), 1, WidestBrush, QStringLiteral("px"));
    m_opacity = addSlider(QStringLiteral("不透明度"), 0, 100, QStringLiteral("%"));
    m_stabilizer = addSlider(QStringLiteral("防抖"), 0, Tools::MaxStabilizerLevel);
    m_stabilizer->setValue(appTools()->stabilizerLevel());
    finish();
    setEnabled(false);

    connect(m_size, &ToolbarSlider::valueChanged, this, [this](int width) {
        if (m_brush)
            m_brush->setF("width", width);
    });
    connect(m_opacity, &ToolbarSlider::valueChanged, this, [this](int percent) {
        if (m_brush)
            m_brush->setF("alpha", percent / 100.0);
    });
    // The pen's and the eraser's bars show the one level.
    connect(m_stabilizer, &ToolbarSlider::valueChanged, this, [](int level) { appTools()->setStabilizerLevel(level); });
    connect(appTools(), &Tools::optionsChanged, this, [this] { m_stabilizer->setValue(appTools()->stabilizerLevel()); });
}

void ToolbarPen::setBrush(EngineBrush *brush)
{
    if (m_brush)
        disconnect(m_brush, nullptr, this, nullptr);
    m_brush = brush;
    setEnabled(brush != nullptr);
    if (!brush)
        return;
    connect(brush, &Params::changedF, this, [this](const QString &name) {
        if (name == "width" || name == "alpha" || name == "minWidth" || name == "maxWidth")
            showBrush();
    });
    showBrush();
}

void ToolbarPen::showBrush()
{
    const double minimum = m_brush->getF("minWidth");
    const double maximum = m_brush->getF("maxWidth");
    const int low = qMax(1, qCeil(minimum));
    m_size->setRange(low, maximum > low ? qFloor(maximum) : WidestBrush);
    m_size->setValue(qRound(m_brush->getF("width")));
    m_opacity->setValue(qRound(m_brush->getF("alpha") * 100));
}
