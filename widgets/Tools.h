#pragma once

#include "widgets/Tool.h"

#include <QObject>
#include <QPointer>

#include <functional>

class EngineWork;

/// The tool registry: which tool is current, and the choices that decide what it does in a work. It hands the tool to
/// the current work whenever either changes. GUI thread only.
class Tools : public QObject
{
    Q_OBJECT

public:
    /// Answers the work that the user paints in, or null when none is open.
    using WorkSource = std::function<EngineWork *()>;

    static constexpr int MaxStabilizerLevel = 15;

    Tools();

    /// The work area sets this; until then no work is reached.
    void setCurrentWorkSource(WorkSource source);
    EngineWork *currentWork() const;

    Tool::ToolId currentTool() const { return m_current; }
    /// False when the tool is already current, when the id names no tool, or when the current work cannot take the
    /// tool up (a free transform of a layer without pixels); the current tool then stays.
    bool switchTool(int toolId);

    /// Set while the current work paints in a room.
    bool isTeamMode() const { return m_teamMode; }
    void setTeamMode(bool team) { m_teamMode = team; }

    /// The EngineWork::Tool that the tool stands for with the present choices.
    int engineTool(Tool::ToolId tool) const;
    /// Takes the current tool up in the current work again, e.g. after another work became current. When the work
    /// refuses it, the pen becomes current.
    void applyToCurrentWork();

    Tool::ShapeKind shapeKind() const { return m_shapeKind; }
    void setShapeKind(Tool::ShapeKind kind);
    bool magnifierZoomsIn() const { return m_magnifierZoomsIn; }
    void setMagnifierZoomIn(bool zoomIn);
    /// The canvas turns in steps of 15 degrees.
    bool rotationSnaps() const { return m_rotationSnaps; }
    void setRotationSnaps(bool snaps);
    /// The leaf pen takes away from the layer instead of adding to it. Every work that becomes current gets it.
    bool leafPenSubtracts() const { return m_leafPenSubtracts; }
    void setLeafPenSubtract(bool subtract);
    /// How strongly strokes are smoothed, 0 (off) to 15; it holds for every tool and every work.
    int stabilizerLevel() const { return m_stabilizerLevel; }
    void setStabilizerLevel(int level);

public slots:
    /// For the work area's change of the current work; a work that was just made or opened starts with the pen.
    void onCurrentWorkChanged(bool isNew);

signals:
    void switched(Tool::ToolId tool);
    /// One of the choices above changed.
    void optionsChanged();
    /// A transform began or ended in the current work, or another work became current; `picture` while a picture or
    /// text is being placed.
    void transformRunning(bool runs, bool picture);
    /// The text tool was clicked in the current work, at this position of its canvas widget.
    void textRequested(QPoint position);

private:
    void applyChoice(Tool::ToolId affected);
    /// Listens to the transforms of the current work alone.
    void followCurrentWork();
    /// The free transform ends with its transform: the tool that the user had before it is current again.
    void onWorkTransformRunning(bool runs, bool picture);
    bool takeUp(EngineWork &work, Tool::ToolId tool, bool askFirst);
    /// When the work refuses the current tool, the pen becomes current; switched tells of that, or with `announce`.
    void takeUpCurrentOrPen(EngineWork &work, bool announce);

    WorkSource m_workSource;
    QPointer<EngineWork> m_followed;
    QMetaObject::Connection m_transformConnection;
    QMetaObject::Connection m_textConnection;
    Tool::ToolId m_current = Tool::NoTool;
    /// What the free transform took over from.
    Tool::ToolId m_beforeTransform = Tool::Pen;
    /// Set while a switch runs, which may end a transform on its way.
    bool m_switching = false;
    bool m_teamMode = false;
    Tool::ShapeKind m_shapeKind = Tool::Rectangle;
    bool m_magnifierZoomsIn = true;
    bool m_rotationSnaps = false;
    bool m_leafPenSubtracts = false;
    int m_stabilizerLevel = 0;
};

/// Made on first use and kept until the process ends.
Tools *appTools();
