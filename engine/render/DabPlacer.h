#pragma once

#include "engine/render/PixelRect.h"

#include <QPointF>

#include <array>
#include <optional>

class Brush;
class StrokeBuilder;
struct StrokePoint;

/// One imprint of the brush.
struct Dab
{
    /// Top left, bottom left, top right and bottom right of the dab's square, after it has been turned.
    std::array<QPointF, 4> corners;
    double size = 0;
    float flow = 0;
    /// Does not show: a stroke's opacity is applied to the stroke as a whole.
    float opacity = 0;
    float textureOffset = 0;

    PixelRect bounds() const;
};

/// Whether the brush draws hard squares on a grid of its own size.
bool isPixelPen(const Brush &brush);

/// Decides where the dabs of a builder's new samples fall and what they look like. Needs no GL.
///
/// A recorded stroke is only its points and a seed, so the order of the random draws, the rules of each brush version
/// and the arithmetic are all part of the file format. Everything that has to last is kept in the builder: the dabs do
/// not depend on how many placers a stroke passes through.
class DabPlacer
{
public:
    DabPlacer(StrokeBuilder &builder, const Brush &brush, float sizeScale = 1);

    /// None once the samples are used up.
    std::optional<Dab> next();

private:
    Dab makeDab(const StrokePoint &sample);
    std::array<QPointF, 4> cornersOf(QPointF center, double size, double angle) const;
    double jitteredWidth(double pressure);
    double limitedWidth(double width) const;
    float jitteredFraction(float light, float full, float jitter, double pressure);
    double jitteredAngle();
    float textureOffset();
    double jitteredInterval(double size);

    StrokeBuilder &m_builder;
    const Brush &m_brush;
    const float m_sizeScale;
    const bool m_pixelPen;
    float m_width;
    float m_smallWidth;
    float m_smallFlow;

    int m_index;
    /// From the place where the latest dab was due to the sample at m_index.
    double m_travelled;
};
