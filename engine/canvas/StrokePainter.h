#pragma once

#include "engine/protobuf/LineTypes.h"
#include "engine/render/PaintedCells.h"
#include "engine/render/PixelRect.h"

#include <QString>

#include <limits>
#include <memory>

class StrokeBuilder;
struct MemberStroke;

/// Turns the points of one DrawLine into dabs on a member's stroke canvases.
///
/// Live input and the replay both paint through this class and commit through CoreFunctionWidget::commitLine, which is
/// why a recorded line gives the very pixels that the painter saw. How the points are spread over calls changes
/// nothing. Every call needs the canvas's GL context.
class StrokePainter
{
public:
    /// The version of the stroke rules that new lines are recorded with.
    static constexpr int CurrentVersion = 6;

    /// Keeps a copy of the brush, and references to the member and the line, whose type, version and seed have to be
    /// set. User images of the brush are looked up in `imageFolder`, or in the brush library when it is null.
    StrokePainter(MemberStroke &member, const DrawLine &line, const Brush &brush, const QString &imageFolder = {});
    /// The stroke shows in the picture for as long as the painter lives.
    ~StrokePainter();
    Q_DISABLE_COPY_MOVE(StrokePainter)

    /// For a line that still grows: paints its first `count` points, none of which is its last or will change any more.
    /// Shapes wait for their end. Returns what changed.
    PixelRect paintSettled(int count);

    /// For a line that has all its points: paints on, but takes no further point once `budget` pixels of path were
    /// laid. Returns what changed.
    PixelRect paintRest(int budget = std::numeric_limits<int>::max());

    bool isComplete() const { return m_complete; }

    /// Takes what was painted out of the picture.
    void clearCanvases();

    /// The bounds of everything painted; they may reach beyond the canvas.
    const PixelRect &bounds() const { return m_bounds; }
    /// Where in those bounds the stroke canvases hold paint.
    const PaintedCells &paintedCells() const { return m_paintedCells; }
    const DrawLine &line() const { return m_line; }
    const Brush &brush() const { return m_brush; }

private:
    void feedPoint(int index, bool isLast);
    void feedShape();
    PixelRect drawNewDabs();

    MemberStroke &m_member;
    const DrawLine &m_line;
    const Brush m_brush;
    const QString m_imageFolder;
    std::unique_ptr<StrokeBuilder> m_builder;
    int m_nextPoint = 0;
    bool m_complete = false;
    PixelRect m_bounds;
    PaintedCells m_paintedCells;
};
