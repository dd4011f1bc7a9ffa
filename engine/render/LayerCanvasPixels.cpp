/*
 * Carries pixels between a canvas's texture and memory: whole, by rectangle, scaled down or as an
 * image. Rectangles count rows from the top while GL and the buffers count from the bottom, so
 * reads and writes pass through the same conversions at the head of the file. Plain reads end in
 * `readTarget`, which copies the stored bytes. Scaled and rendered reads first draw through
 * `drawStraightAlpha` into another surface and read that one back.
 */
#include "engine/render/CanvasView.h"
#include "engine/render/DrawingPrograms.h"
#include "engine/render/GlScopes.h"
#include "engine/render/LayerCanvas.h"

#include <limits>

namespace {

constexpr int BytesPerPixel = 4;
/// A QByteArray keeps its header within the same 2 GiB.
constexpr qint64 LargestBuffer = std::numeric_limits<int>::max() - 64;

// Turns a GL rectangle, whose y counts up from the lower edge, into one counted from the top. With
// a texture 100 high, y 10 and height 20 give bottom 90 and top 70.
PixelRect fromGl(int x, int y, int width, int height, int textureHeight)
{
    const double bottom = double(textureHeight) - y;
    return PixelRect::truncated(x, bottom - height, double(x) + width, bottom);
}

/// Where `part` begins in the buffer of `whole`.
qint64 offsetOf(const PixelRect &part, const PixelRect &whole)
{
    // The buffer starts with the bottom row, so the rows to skip are those below `part`. For a
    // `whole` 10 wide with bottom 10, a part with left 2 and bottom 7 starts at (3 * 10 + 2) * 4 =
    // 128.
    return (qint64(whole.bottom - part.bottom) * whole.width() + (part.left - whole.left)) * BytesPerPixel;
}

// Fails before touching `buffer` when the rectangle is empty, too large or the target cannot be
// used. Otherwise the buffer has the full size of `rect`, and what lies outside the target reads
// as zeros.
bool readTarget(const RenderTarget &target, const PixelRect &rect, PixelBuffer &buffer)
{
    const TargetScope scope(target);
    if (rect.isEmpty() || rect.byteCount() > LargestBuffer || !scope.isComplete())
        return false;

    buffer.resize(int(rect.byteCount()));
    const PixelRect inside = rect.intersected(target.rect());
    if (inside != rect)
        buffer.fill(0);
    if (inside.isEmpty())
        return true;

    QOpenGLExtraFunctions *gl = currentGl();
    // Rows of the clipped part are spaced as in the full rectangle. This is context state, so it
    // must go back to 0 or later reads would be spaced wrongly too.
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, rect.width());
    gl->glReadPixels(inside.left, target.height() - inside.bottom, inside.width(), inside.height(), GL_RGBA,
                     GL_UNSIGNED_BYTE, buffer.data() + offsetOf(inside, rect));
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

PixelBuffer readTarget(const RenderTarget &target, const PixelRect &rect)
{
    PixelBuffer buffer;
    readTarget(target, rect, buffer);
    return buffer;
}

} // namespace

// The buffer must match the size of the rectangle exactly, the part beyond the canvas included.
// That part is skipped during the upload, and a rectangle wholly outside still counts as written.
bool LayerCanvas::writePixels(const PixelBuffer &pixels, std::optional<PixelRect> rect)
{
    const PixelRect area = rect.value_or(this->rect());
    if (!m_target || pixels.size() != area.byteCount())
        return false;
    if (area.isEmpty())
        return true;

    const PixelRect inside = area.intersected(this->rect());
    if (area == this->rect()) {
        m_target->replacePixels(pixels.constData());
    } else if (!inside.isEmpty()) {
        QOpenGLExtraFunctions *gl = currentGl();
        const BoundTexture bound(texture());
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, area.width());
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, inside.left, height() - inside.bottom, inside.width(), inside.height(),
                            GL_RGBA, GL_UNSIGNED_BYTE, pixels.constData() + offsetOf(inside, area));
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    addDirty(area, true);
    return true;
}

bool LayerCanvas::writePixelsGl(const PixelBuffer &pixels, int x, int y, int width, int height)
{
    return writePixels(pixels, fromGl(x, y, width, height, this->height()));
}

PixelBuffer LayerCanvas::readPixels(std::optional<PixelRect> rect) const
{
    PixelBuffer buffer;
    readPixelsInto(buffer, rect);
    return buffer;
}

PixelBuffer LayerCanvas::readPixelsGl(int x, int y, int width, int height) const
{
    return readPixels(fromGl(x, y, width, height, this->height()));
}

bool LayerCanvas::readPixelsInto(PixelBuffer &buffer, std::optional<PixelRect> rect) const
{
    return m_target && readTarget(*m_target, rect.value_or(this->rect()), buffer);
}

QSize LayerCanvas::scaledSize(int width, bool ofDirty) const
{
    const PixelRect area = ofDirty ? dirtyRect() : rect();
    if (area.isEmpty())
        return {1, 1};
    // Keeps the proportions: 400 by 300 at width 100 gives height 75. A flat 4000 by 10 would give
    // 0 and is raised to 1.
    return QSize(width, int(qint64(area.height()) * width / area.width())).expandedTo({1, 1});
}

PixelBuffer LayerCanvas::readPixelsScaled(QSize size, ReadArea area) const
{
    if (!m_target || size.isEmpty())
        return {};

    const RenderTarget scaled(size.width(), size.height());
    const int sourceWidth = area == ReadArea::Dirty ? dirtyRect().width() : width();
    // An empty dirty rectangle has width 0; skipping the draw also avoids dividing by it.
    if (sourceWidth > 0) {
        const TargetScope scope(scaled);
        drawStraightAlpha(area, true, float(size.width()) / sourceWidth);
    }
    return readTarget(scaled, scaled.rect());
}

QImage LayerCanvas::readImageScaled(QSize size, ReadArea area) const
{
    const PixelBuffer pixels = readPixelsScaled(size, area);
    if (pixels.isEmpty())
        return {};

    QImage image(size, QImage::Format_RGBA8888);
    const int rowBytes = size.width() * BytesPerPixel;
    // The image starts at the top and the buffer at the bottom, so with three rows image row 0
    // takes buffer row 2.
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(pixels.constData() + (size.height() - 1 - y) * rowBytes, rowBytes, image.scanLine(y));
    return image;
}

QImage LayerCanvas::toImage(int width, bool ofDirty) const
{
    return readImageScaled(scaledSize(width, ofDirty), ofDirty ? ReadArea::Dirty : ReadArea::Frame);
}

PixelBuffer LayerCanvas::readRendered(const PixelRect &rect, LayerCanvas &scratch) const
{
    if (!m_target || !scratch.m_target)
        return {};

    const TargetScope scope(*scratch.m_target);
    scope.clear();
    drawStraightAlpha(ReadArea::Frame, false, 1);
    return scratch.readPixelsGl(rect.left, rect.top, rect.width(), rect.height());
}

// Replaces what the target holds instead of blending, so the unpremultiplied colours arrive
// unchanged. `Whole` maps the full canvas without the view; the other areas go through the view's
// matrix and differ only in the part of the texture they sample.
void LayerCanvas::drawStraightAlpha(ReadArea area, bool smooth, float scale) const
{
    BlitOptions options;
    options.blendKind = BlendKind::Replace;
    options.blitType = BlitProgram::Unpremultiply;
    options.needAA = smooth;
    options.scal = scale;

    if (area == ReadArea::Whole) {
        blit(projection(), CanvasView::quadFor(rect()), CanvasView::defaultTexCoords(), options);
        return;
    }
    blit(m_view->viewMatrix(), m_view->insetQuad(),
         area == ReadArea::Dirty ? CanvasView::texCoordsFor(dirtyRect(), width(), height()) : m_view->insetTexCoords(),
         options);
}

// Finds the smallest rectangle around pixels of non-zero alpha, searching only the dirty
// rectangle. As a side effect, the canvas's dirty rectangle becomes the whole canvas if it was
// empty or `wholeTexture` is set.
PixelRect opaqueBounds(LayerCanvas &canvas, bool wholeTexture)
{
    if (wholeTexture || canvas.dirtyRect().isEmpty())
        canvas.setDirty(canvas.rect(), false);

    const PixelRect region = canvas.dirtyRect();
    const PixelBuffer pixels = canvas.readPixels(region);
    if (pixels.isEmpty())
        return {};

    PixelRect bounds;
    const char *row = pixels.constData();
    // Buffer rows run upwards, so `bottom` falls as `row` advances. In a row 5 wide with paint in
    // columns 1 and 3, `first` stops at 1 and `end` at 4; a clear row ends with both equal, a
    // rectangle of no width.
    for (int bottom = region.bottom; bottom > region.top; --bottom, row += region.width() * BytesPerPixel) {
        const auto isClear = [row](int column) { return row[column * BytesPerPixel + 3] == 0; };
        int first = 0;
        int end = region.width();
        while (first < end && isClear(first))
            ++first;
        while (first < end && isClear(end - 1))
            --end;
        bounds = bounds.united({region.left + first, bottom - 1, region.left + end, bottom});
    }
    return bounds;
}
