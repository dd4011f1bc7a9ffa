#include "engine/render/NavigatorMap.h"

#include "engine/render/Backgrounds.h"
#include "engine/render/CanvasView.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/NavigatorSource.h"
#include "engine/render/PictureTileCache.h"
#include "engine/render/ProgramManager.h"
#include "engine/util/ColorUtils.h"

#include <QMouseEvent>

namespace {

constexpr QRgb ClearColor = qRgb(235, 236, 237);
constexpr QRgb FrameColor = 0x99999999;
constexpr float DashLength = 15;

} // namespace

NavigatorMap::NavigatorMap(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

NavigatorMap::~NavigatorMap()
{
    makeCurrent();
    m_vao.destroy();
    doneCurrent();
}

void NavigatorMap::initializeGL()
{
    m_vao.create();
}

void NavigatorMap::paintGL()
{
    clearFramebuffer(ClearColor);
    const NavigatorSource &source = navigatorSource();
    if (!source.tiles || !source.picture)
        return;

    // The canvas composites only what its view shows; the navigator shows everything.
    if (source.completePicture && source.completePicture())
        makeCurrent();
    CanvasView *view = CanvasView::shared();
    source.tiles->refreshDirtyTiles(source.picture->textureId(), &m_vao, source.picture->width(),
                                    source.picture->height());
    const QSize pixels = size() * devicePixelRatioF();
    currentGl()->glViewport(0, 0, pixels.width(), pixels.height());
    view->setupNavigator(source.tiles->width(), source.tiles->height(), pixels.width(), pixels.height());
    drawCheckerboard(&m_vao, view->navigatorMatrix(), view->navigatorQuad(), source.paperColor);

    const BlendScope blend;
    source.tiles->drawTiles(view, true, false, &m_vao, view->navigatorZoom());
    drawViewFrame();

    m_shownRevision = source.tiles->revision();
    if (!std::exchange(m_catchingUp, false))
        QMetaObject::invokeMethod(this, &NavigatorMap::catchUpWithCanvas, Qt::QueuedConnection);
}

/// A request to repaint while hidden is dropped, and being shown again does not repaint by itself: the panel goes away
/// while another work takes the place of the one it showed.
void NavigatorMap::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    update();
}

/// A command asks both the canvas and the navigator to repaint, but the picture is composited only when the canvas
/// does, which may be second.
void NavigatorMap::catchUpWithCanvas()
{
    const PictureTileCache *tiles = navigatorSource().tiles;
    if (tiles && tiles->revision() != m_shownRevision) {
        m_catchingUp = true;
        update();
    }
}

void NavigatorMap::drawViewFrame()
{
    const CanvasView &view = *CanvasView::shared();
    const float width = view.widgetWidth();
    const float height = view.widgetHeight();
    std::vector<float> positions;
    for (const auto &[x, y] : {std::pair{0.0f, 0.0f}, {width, 0.0f}, {width, height}, {0.0f, height}}) {
        const QPointF corner = view.mapToCanvas(x, y);
        positions.insert(positions.end(), {float(corner.x()), float(corner.y()), 0});
    }

    // Inverting what lies under it keeps the frame visible on any picture.
    const BlendScope blend;
    currentGl()->glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DotLineProgram &program = ProgramManager::instance()->dotLine;
    program.bind(&m_vao);
    program.setMvpMatrix(view.navigatorMatrix())
        .setAPosition(positions)
        .setANumber(std::array<float, 4>{0, 1, 2, 3})
        .setVColor(premultipliedColorF(FrameColor))
        .setVColor2(premultipliedColorF(FrameColor))
        .setVDist(DashLength);
    currentGl()->glDrawArrays(GL_LINE_LOOP, 0, 4);
    program.release();
}

bool NavigatorMap::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_dragPosition)
            return QOpenGLWidget::event(event);
        m_dragPosition = static_cast<QMouseEvent *>(event)->pos();
        break;
    case QEvent::MouseMove:
        if (!m_dragPosition)
            return QOpenGLWidget::event(event);
        dragTo(static_cast<QMouseEvent *>(event)->pos());
        break;
    case QEvent::MouseButtonRelease:
        m_dragPosition.reset();
        break;
    default:
        return QOpenGLWidget::event(event);
    }
    event->accept();
    return true;
}

/// The frame follows the pointer, so the picture in the canvas moves the other way.
void NavigatorMap::dragTo(QPoint position)
{
    const QPointF delta = QPointF(*m_dragPosition - position) * devicePixelRatioF();
    m_dragPosition = position;
    CanvasView *view = CanvasView::shared();
    view->navigatorPan(float(view->isMirrored() ? -delta.x() : delta.x()), float(delta.y()));
    emit viewAreaChanged();
}
