#pragma once

#include "engine/render/RandomGenerator.h"

#include <QPointF>

#include <vector>

/// A sample of a stroke, in canvas pixels, with a pressure from 0 to 100.
struct StrokePoint
{
    float x = 0;
    float y = 0;
    float pressure = 0;
};

/// Lays samples one pixel apart along a stroke's path, and carries everything that drawing the stroke has to remember
/// between two draws. The arithmetic, its precision included, is part of what a recorded stroke means.
///
/// A stroke is reset(), setSeed(), setStartPoint() and then any number of addPoint() and addCurve(), with draws in
/// between wherever the caller likes. A segment that is not finite, or longer than any pointer can travel, is ignored.
///
/// A curve's samples are laid when they are first looked at (count(), points(), pointAt(), directionAt() or a further
/// sample), all waiting curves together; so even a const builder is read from one thread at a time.
class StrokeBuilder
{
public:
    static constexpr double Spacing = 1.0;
    static constexpr float FullPressure = 100;

    enum Stage {
        PreviewStage = 0, ///< a shape is being dragged: its two corners are only remembered
        FinalStage = 1, ///< samples are laid
    };

    /// How far the samples have been drawn. Written by the dab placer and the leaf pen's fill.
    struct Progress
    {
        int drawn = 0; ///< the sample that got the latest dab; the next draw starts there
        double dabInterval = 0; ///< the distance from that dab to the next
        double dabCarry = 0; ///< how far that sample lies beyond the place where its dab was due
        int filled = 0; ///< the latest sample that is a corner of the filled polygon
    };

    /// Forgets the samples and the progress, but neither the last position nor the generator's state.
    void reset();
    /// No sample follows any more; a dab that waits for the stroke's next sample is drawn now.
    void finish() { m_finished = true; }
    bool isFinished() const { return m_finished; }
    /// Seeds the generator; with `useTextureOffset` its first number becomes the stroke's texture offset.
    void setSeed(int seed, bool useTextureOffset);
    /// Rewinds the progress, so that the same samples are drawn again.
    void restart(bool reseed);

    void setStartPoint(float x, float y, float pressure, int stage = FinalStage);
    /// A straight segment. The start itself gets no sample, except that a segment without length is one sample.
    void addPoint(float x, float y, float pressure = FullPressure);
    /// A quadratic curve; `version` is the stroke's DrawLine.ver.
    void addCurve(float controlX, float controlY, float endX, float endY, float pressure, int version);
    /// The line, rectangle or ellipse from the start point to (x, y); `lineType` is a DrawLine.LineType.
    void addShapePoint(int brushVersion, int lineType, int stage, float x, float y);
    void appendPoint(float x, float y, float pressure)
    {
        layPendingCurves();
        m_points.push_back({x, y, pressure});
    }

    int count() const
    {
        layPendingCurves();
        return int(m_points.size());
    }
    const std::vector<StrokePoint> &points() const
    {
        layPendingCurves();
        return m_points;
    }
    /// Null outside the samples.
    const StrokePoint *pointAt(int index) const;
    /// Where the stroke heads at a sample, in radians: from the sample before, and for the first one towards the
    /// second; 0 for a stroke of one sample. Samples laid later change only the first sample's answer, which is why
    /// a dab that turns with the stroke waits for the second sample.
    double directionAt(int index) const;
    /// The distance from the newest sample to the end of the path.
    double carry() const { return m_carry; }

    int seed() const { return m_seed; }
    float nextFloat() { return m_random.nextFloat(); }
    float textureOffset() const { return m_textureOffset; }

    Progress &progress() { return m_progress; }
    const Progress &progress() const { return m_progress; }

    // The shape being dragged, while stage() is PreviewStage.
    int stage() const { return m_stage; }
    int lineType() const { return m_lineType; }
    QPointF anchor() const { return m_anchor; }
    QPointF shapeEnd() const { return m_shapeEnd; }

private:
    /// A curve whose samples are still to be laid. Each sample of a curve depends on the one before, and a curve on its
    /// own waits for every square root and division in turn; the samples of several curves are worked out side by
    /// side instead, when somebody first looks at them.
    struct PendingCurve
    {
        float startX, controlX, endX;
        float startY, controlY, endY;
        float startPressure, endPressure;
        int version;
        double length;
        double firstDistance; ///< where its first sample lies along it
        int samples; ///< at most; a curve that stops at its end may lay fewer
        int laid; ///< how many it laid
        size_t offset; ///< where its first sample goes among the samples
    };

    void layPendingCurves() const
    {
        if (!m_pendingCurves.empty())
            layCurves();
    }
    void layCurves() const;
    template <int Lanes>
    static void walkCurves(std::vector<PendingCurve> &curves, std::vector<StrokePoint> &points);
    bool endsAt(float x, float y) const;
    void addStraight(const StrokePoint &to);
    void addRectangle(float x, float y);
    void addEllipse(float x, float y, int brushVersion);

    mutable std::vector<StrokePoint> m_points;
    mutable std::vector<PendingCurve> m_pendingCurves;
    StrokePoint m_last;
    double m_carry = 0;
    bool m_finished = false;
    Progress m_progress;

    int m_seed = 0;
    RandomGenerator m_random;
    float m_textureOffset = 0;

    int m_stage = FinalStage;
    int m_lineType = 0;
    QPointF m_anchor;
    QPointF m_shapeEnd;
};
