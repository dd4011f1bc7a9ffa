/*
 * Draws with each kind of shader program into small canvases and compares the pixels with
 * formulas, QPainter results or single probes. canvasOf() and textureOf() upload input pictures,
 * quad() binds a program with its geometry, and drawn() runs a lambda that sets the inputs, draws,
 * releases the program and reads the canvas back. The programs are shared instances that keep
 * their uniforms from one draw to the next, so a test has to set whatever it depends on. After
 * each test cleanup() drops the uploaded canvases and looks for OpenGL state left behind.
 */
#include "engine/render/FilterProgramSet.h"
#include "engine/render/GlScopes.h"
#include "engine/render/ProgramManager.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QPainter>
#include <QRegularExpression>
#include <QVector4D>

#include <tuple>

namespace {

constexpr int Size = 64;
constexpr Program::Color Red{1, 0, 0, 1};
constexpr Program::Color Blue{0, 0, 1, 1};

// The pictures are premultiplied and pixel() returns the stored values unchanged, so the result is
// premultiplied too, with channels from 0 to 1.
QVector4D colorAt(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return QVector4D(qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)) / 255;
}

// Builds the expected picture pixel by pixel. The formula has to return premultiplied colours
// between 0 and 1: qRgba() keeps only the low eight bits of a channel, so a larger value would
// wrap round rather than stop at 255.
template <typename Formula>
QImage computed(Formula formula)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QVector4D color = formula(x, y) * 255;
            image.setPixel(x, y, qRgba(qRound(color.x()), qRound(color.y()), qRound(color.z()), qRound(color.w())));
        }
    }
    return image;
}

// Lets QPainter act as the independent reference for blending. The opacity multiplies all four
// channels of the upper picture, as premultiplied colours require; `lower` is a copy, so the
// caller's picture stays as it is.
QImage composed(QImage lower, const QImage &upper, QPainter::CompositionMode mode, float opacity = 1)
{
    QPainter painter(&lower);
    painter.setCompositionMode(mode);
    painter.drawImage(0, 0, computed([&](int x, int y) { return colorAt(upper, x, y) * opacity; }));
    return lower;
}

// A program built from any two files, with the inputs that quad() sets, so that a failed program
// can be used like a good one.
struct BrokenProgram : Program
{
    BrokenProgram(const char *vertexFile, const char *fragmentFile)
        : Program(vertexFile, fragmentFile, 0)
    {
    }

    PROGRAM_QUAD_INPUTS;
};

} // namespace

class TestPrograms : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Size, Size};
    // Members are set up in the order of declaration, so the fixture with its OpenGL context
    // exists before the programs are fetched. m_canvases comes last and is therefore destroyed
    // while the context is still there.
    ProgramManager &m_programs = *ProgramManager::instance();
    const QImage m_lower = noisePicture(Size, Size, 1);
    const QImage m_upper = noisePicture(Size, Size, 2);
    const QImage m_dabs = noisePicture(Size, Size, 3);
    std::vector<std::unique_ptr<LayerCanvas>> m_canvases;

    LayerCanvas &canvasOf(const QImage &image)
    {
        // The vector holds pointers, so a returned reference stays valid when more canvases are
        // added. It ends when cleanup() clears the vector, and so do the texture names taken from
        // it.
        LayerCanvas &canvas = *m_canvases.emplace_back(m_fixture.makeCanvas());
        canvas.resize(image.width(), image.height());
        writeImage(canvas, image);
        return canvas;
    }

    GLuint textureOf(const QImage &image) { return canvasOf(image).texture(); }

    /// Binds the program for a quad over the whole canvas.
    template <typename Shader>
    Shader &quad(Shader &shader)
    {
        shader.bind(m_fixture.context.vao());
        return shader.setMvpMatrix(m_fixture.view.viewMatrix())
            .setInPosition(m_fixture.view.quadVertices())
            .setInTexcoord(CanvasView::defaultTexCoords());
    }

    /// Draws what `prepare` binds into an empty canvas. Textures have to be made beforehand.
    template <typename Prepare>
    QImage drawn(Prepare prepare, QSize size = {Size, Size}, GLenum primitive = GL_TRIANGLES, int vertices = 6)
    {
        // The lambda has to return the program by reference, because the same object is released
        // after the draw. The read-back waits until the target scope has ended. The final
        // conversion gives the format of the expected pictures, since QImage only treats images of
        // the same format as equal.
        const auto target = m_fixture.makeCanvas();
        target->resize(size.width(), size.height());
        {
            const TargetScope scope(*target->target());
            Program &program = prepare();
            currentGl()->glDrawArrays(primitive, 0, vertices);
            program.release();
        }
        return premultipliedImage(*target).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    BlitProgram &blit(const LayerCanvas &source)
    {
        // States the plain copy in full, so that options set by an earlier blit do not leak into
        // this one. Callers chain further setters, and the last value set before the draw counts.
        return quad(m_programs.blit)
            .setSrcImage(source.texture())
            .setSrcImgSize(source.width(), source.height())
            .setOpacity(1)
            .setBlitType(BlitProgram::Copy)
            .setUseBotColor(false)
            .setNeedAA(false);
    }

    BlitProgram &smoothBlit(const LayerCanvas &source, bool onScreen)
    {
        // `onScreen` selects between the two smooth modes: with false a reduced picture is
        // averaged, with true an enlarged one keeps hard pixel edges.
        return blit(source).setNeedAA(true).setScal(1).setHighQuality(onScreen).setNeedBorderAA(false);
    }

private slots:
    void cleanup()
    {
        // Goes first, so that the state check sees what the programs left behind and not canvases
        // of the test.
        m_canvases.clear();
        QCOMPARE(glStateFaults(), QStringList());
    }

    void everyProgramLinks()
    {
        const ProgramManager &d = m_programs;
        const FilterProgramSet &f = *FilterProgramSet::instance();
        // A new program has to be added here and also to the tuples of the next test, which list
        // the same classes.
        const Program *const all[] = {&d.brush,          &d.background,
                                      &d.blit,           &d.mergeCanvas,
                                      &d.controller,     &d.dotLine,
                                      &d.blitWithCanvas, &d.blitWithEraserCanvas,
                                      &d.color,          &d.mergeEraserCanvas,
                                      &d.stencil,        &d.selection,
                                      &d.brushCircle,    &d.pickColor,
                                      &d.brushCross,     &f.gaussian,
                                      &f.opposition,     &f.mosaic,
                                      &f.sharpen,        &f.grid,
                                      &f.colorElements,  &f.grain,
                                      &f.luminance,      &f.brightToTrans,
                                      &f.dispersion,     &f.oil,
                                      &f.emboss};
        // The loop variable is a reference into the array, so its distance from the start is the
        // index, which is shown on failure.
        for (const Program *const &program : all)
            QVERIFY2(program->isLinked(), QByteArray::number(int(&program - all)));
    }

    // A shader that compiles with a complaint still links, so what the compiler says is checked too.
    void everyProgramBuildsWithoutAComplaint()
    {
        // Static because a lambda converts to the plain function pointer that Qt asks for only if
        // it captures nothing. It outlives the test, hence the clearing.
        static QStringList complaints;
        complaints.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
                if (text.contains("failed!") || text.startsWith("QOpenGLShader"))
                    complaints << text;
            });
        {
            // The shared programs were compiled before the handler was in place, so a fresh set is
            // built here only to hear the compiler. The instances are destroyed at the end of the
            // block.
            const std::tuple<BrushProgram, BgShader, BlitProgram, MergeCanvasProgram, ControllerProgram, DotLineProgram,
                             BlitWithCanvasProgram, BlitWithEraserCanvasProgram, ColorProgram, MergeEraserCanvasProgram,
                             StencilProgram, SelectionProgram, BrushCircleProgram, PickColorProgram, BrushCrossProgram>
                drawing;
            const std::tuple<GaussianShader, OppositionShader, MosaicShader, SharpenShader, GridShader,
                             ColorElementsShader, GrainShader, LuminanceShader, BrightToTransShader, DispersionShader,
                             OilShader, EmbossShader>
                filters;
        }
        // Put back before the comparison, so that a failure is reported through the usual handler.
        qInstallMessageHandler(previous);
        QCOMPARE(complaints, QStringList());
    }

    void aBrokenProgramIsReportedAndHarmless()
    {
        const auto check = [this](const char *vertexFile, const char *fragmentFile, const char *message) {
            // The message is required, not just tolerated: Qt Test fails the test if it does not
            // arrive.
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(message));
            BrokenProgram program(vertexFile, fragmentFile);
            QVERIFY(!program.isLinked());
            // Binding, setting inputs and releasing must work without a linked program and leave
            // no state behind, which cleanup() checks.
            quad(program).release();
        };
        check("none.vsh", "color.fsh", "^Vertex shaderProgram addShaderFromSourceFile failed!.*none.vsh");
        check("blit.vsh", "none.fsh", "^Fragment shaderProgram addShaderFromSourceFile failed!.*none.fsh");
        // Here the failure comes only at the linking step, after the two cases in which a file
        // cannot be loaded.
        check("color.vsh", "color.glsl", "^shaderProgram link failed!");
    }

    void vertexBuffersGrowByDoubling()
    {
        ColorProgram program;
        const std::vector<float> data(2001);
        // Counts and capacities are in floats of four bytes. 501 no longer fits into 500 and
        // doubles it to 1000; 2001 needs two doublings, by way of 2000 to 4000. A single float
        // afterwards leaves the buffer at 4000, so it does not shrink.
        for (const auto &[count, capacity] : {std::pair{500, 500}, {501, 1000}, {2001, 4000}, {1, 4000}}) {
            program.updateVbo(0, count, data.data());
            GLint bytes = 0;
            // Asks about the buffer bound at the moment, and so relies on updateVbo() leaving its
            // buffer bound until release().
            currentGl()->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
            QCOMPARE(bytes, capacity * 4);
        }
        // This program has one buffer, so the indexes on either side of 0 have to be reported and
        // ignored.
        for (const int index : {-1, 1}) {
            QTest::ignoreMessage(QtDebugMsg, "index out of vbos size");
            program.updateVbo(index, 1, data.data());
        }
        program.release();
    }

    void releaseLeavesNothingEnabled()
    {
        const GLuint texture = textureOf(m_lower);
        // A program with one more vertex input than quad() sets, so that release() has several to
        // switch off.
        quad(m_programs.brushCross).setBrushTexCoord(CanvasView::defaultTexCoords()).setBrushTex(texture).release();
        // The enabled flags are part of the vertex array object, so the same one has to be bound
        // again to read them.
        const QOpenGLVertexArrayObject::Binder binder(m_fixture.context.vao());
        for (GLuint attribute = 0; attribute < 4; ++attribute) {
            GLint enabled = 0;
            currentGl()->glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            QVERIFY(!enabled);
        }
    }

    void copiesExactlyAtAnySize()
    {
        // Long, thin pictures, where a small rounding error in the texture coordinate would fetch
        // the neighbouring pixel. At equal size all three ways of copying have to be exact, the
        // smooth ones included. The quad is given in units of the 64 x 64 view but fills a target
        // of any size.
        for (const QSize size : {QSize(8191, 5), QSize(3, 5003)}) {
            const QImage image = noisePicture(size.width(), size.height());
            const LayerCanvas &source = canvasOf(image);
            QCOMPARE(drawn(
                         [&]() -> auto & { return blit(source); }, size),
                     image);
            QCOMPARE(drawn(
                         [&]() -> auto & { return smoothBlit(source, false); }, size),
                     image);
            QCOMPARE(drawn(
                         [&]() -> auto & { return smoothBlit(source, true); }, size),
                     image);
        }
    }

    void blitOptions()
    {
        const LayerCanvas &source = canvasOf(m_lower);
        // At opacity 0.5 half of the picture lies over the bottom colour, which the shader mixes
        // in itself; the target is empty.
        const QImage faded =
            drawn([&]() -> auto & { return blit(source).setOpacity(0.5).setUseBotColor(true).setBotColor(Blue); });
        const QImage blue = computed([](int, int) { return QVector4D(0, 0, 1, 1); });
        QVERIFY(largestDifference(faded, composed(blue, m_lower, QPainter::CompositionMode_SourceOver, 0.5)) <= 1);

        const QImage straight = drawn([&]() -> auto & { return blit(source).setBlitType(BlitProgram::Unpremultiply); });
        // Converted to straight alpha, then only relabelled as premultiplied. The bytes stay the
        // same, and the comparison sees the straight values without converting them back.
        QImage expected = m_lower.convertToFormat(QImage::Format_ARGB32);
        expected.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(largestDifference(straight, expected) <= 1);

        const LayerCanvas &file = canvasOf(straight);
        // The way back is exact although the first step rounds: that error is at most half a step,
        // and multiplying by an alpha of at most 1 cannot enlarge it.
        QCOMPARE(drawn([&]() -> auto & { return blit(file).setBlitType(BlitProgram::Premultiply); }), m_lower);
    }

    void aReducedCopyAveragesEveryPixel()
    {
        const LayerCanvas &source = canvasOf(m_lower);
        // At an eighth of the size each target pixel stands for 8 x 8 = 64 source pixels. A single
        // linear lookup reads only four of them and would miss the average by far more than the
        // tolerance on a noise picture.
        for (const int size : {Size / 2, Size / 8}) {
            const QImage reduced = drawn([&]() -> auto & { return smoothBlit(source, false); }, {size, size});
            QVERIFY(largestDifference(reduced, m_lower.scaled(size, size, {}, Qt::SmoothTransformation)) <= 2);
        }
    }

    void theScreenShowsCrispPixels()
    {
        const LayerCanvas &source = canvasOf(m_lower);
        // Without a mode argument scaled() repeats the nearest pixel, so the expected picture
        // consists of hard blocks of 4 x 4.
        const QSize enlarged(Size * 4, Size * 4);
        QVERIFY(largestDifference(drawn(
                                      [&]() -> auto & { return smoothBlit(source, true); }, enlarged),
                                  m_lower.scaled(enlarged))
                <= 1);

        // Half a pixel of shift puts every screen pixel on the border between two picture pixels.
        // The result must still be one of the two and not their mean. Column 0 is left out because
        // the shifted quad covers only half of it.
        QMatrix4x4 between = m_fixture.view.viewMatrix();
        between.translate(0.5, 0);
        const QImage shifted = drawn([&]() -> auto & { return smoothBlit(source, true).setMvpMatrix(between); });
        QCOMPARE(shifted.copy(1, 0, Size - 1, Size), m_lower.copy(1, 0, Size - 1, Size));
    }

    void onlyATurnedBorderIsSmoothed()
    {
        const QImage red = computed([](int, int) { return QVector4D(1, 0, 0, 1); });
        const LayerCanvas &source = canvasOf(red);
        // The corners replace those set by quad(). Border smoothing is switched on for the upright
        // quad as well, which must come out untouched.
        const auto bordered = [&](const Quad &corners) {
            return drawn([&]() -> auto & {
                return smoothBlit(source, true).setNeedBorderAA(true).setBorderAAColor(Blue).setInPosition(corners);
            });
        };
        QCOMPARE(bordered(m_fixture.view.quadVertices()), red);

        // The corners run top left, bottom left, top right, bottom right. The upper edge falls
        // from y = 2 to y = 10, so the strip searched below contains it from x = 12 to 59. Neither
        // red nor an empty pixel has blue in it, so a range of blue levels can only come from a
        // gradual border.
        const QImage turned = bordered(CanvasView::quadFromCorners(10, 2, 2, 54, 62, 10, 54, 62));
        QSet<int> shades;
        for (int x = 12; x < 60; ++x) {
            for (int y = 0; y < 14; ++y)
                shades << qBlue(turned.pixel(x, y));
        }
        QVERIFY(shades.size() > 8);
        QCOMPARE(turned.pixel(32, 32), 0xFFFF0000);
    }

    void strokes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"plain", "lock alpha", "hollow", "shape colour", "eraser"})
            QTest::newRow(kind) << kind;
    }

    /// The commit follows the formula, and both ways of showing the stroke beforehand give the very same pixels.
    void strokes()
    {
        QFETCH(QString, kind);
        const bool locked = kind == "lock alpha";
        const bool hollow = kind == "hollow";
        const bool coloured = kind == "shape colour";
        const bool eraser = kind == "eraser";
        // Coverage of 0.6 in the eight leftmost columns and none elsewhere, so both the overlap of
        // dabs and outline and the dabs alone are tested.
        const QImage outline = computed([](int x, int) { return QVector4D(0, 0, 0, x < 8 ? 0.6f : 0); });
        const GLuint layer = textureOf(m_lower);
        const GLuint dabs = textureOf(m_dabs);
        const GLuint edge = textureOf(outline);
        const GLuint nothing = textureOf(computed([](int, int) { return QVector4D(); }));

        // The part shared by all stroke shaders, erasers included; ink() adds what only painting
        // needs.
        const auto stroke = [&](auto &shader) -> auto &
        {
            return quad(shader).setAaTex(edge).setUseAaTex(true).setBrushOpacity(0.7f);
        };
        const auto ink = [&](auto &shader) -> auto &
        {
            // The colour is premultiplied: straight it is (1, 0.5, 0) at alpha 0.8, the values
            // that the expected formula uses.
            return stroke(shader)
                .setColor({0.8f, 0.4f, 0, 0.8f})
                .setIsHollow(hollow)
                .setShapeColor(coloured)
                .setUseShape(true);
        };
        // Blend mode 1 is multiply, and the destination is empty. Multiplying onto nothing gives
        // the source itself, so StrokedLayerIntoLayer has to return just the stroked layer.
        const auto merge = [&](int type) -> auto &
        {
            return ink(m_programs.mergeCanvas)
                .setMergeType(type)
                .setSrcLayerTex(layer)
                .setCanvasTex(dabs)
                .setSrcLockAlpha(locked)
                .setEraser(eraser)
                .setDstLayerTex(nothing)
                .setSrcLayerOpacity(1)
                .setDstLockAlpha(false)
                .setBlendMode(1);
        };
        const auto preview = [&](auto &shader) -> Program & {
            return shader.setMTex(layer).setMask(dabs).setOpacity(1).setIsColorMask(false).setUseClipMask(false);
        };

        const QImage committed = drawn([&]() -> Program & {
            if (eraser)
                return stroke(m_programs.mergeEraserCanvas).setMTex(layer).setMask(dabs);
            return merge(MergeCanvasProgram::StrokeIntoLayer);
        });
        const QImage expected = computed([&](int x, int y) {
            const QVector4D below = colorAt(m_lower, x, y);
            const QVector4D dab = colorAt(m_dabs, x, y);
            // Dabs and outline do not add up: the stronger one counts. A dab alpha of 0.2 under an
            // outline of 0.6 gives 0.7 * 0.6 = 0.42, and an eraser then leaves 0.58 of the layer.
            // In a hollow stroke the dab's red channel takes away from its coverage.
            const float coverage = 0.7f * std::max(dab.w() * (hollow ? 1 - dab.x() : 1), colorAt(outline, x, y).w());
            if (eraser)
                return below * (1 - coverage);
            // The dabs are premultiplied, so their colour is divided by alpha first;
            // toVector3DAffine() returns zero where alpha is 0.
            const QVector3D rgb = coloured ? dab.toVector3DAffine() : QVector3D(1, 0.5, 0);
            const QVector4D paint = QVector4D(rgb, 1) * 0.8f * coverage;
            // With locked alpha the paint is scaled by the alpha below. For paint 0.3 on a layer
            // of 0.5 the sum is 0.15 + 0.5 * 0.7 = 0.5, so the layer's alpha stays what it was.
            return paint * (locked ? below.w() : 1) + below * (1 - paint.w());
        });
        QVERIFY(largestDifference(committed, expected) <= 1);

        // Compared without tolerance: any difference would show as a jump in the picture when a
        // stroke is committed.
        QCOMPARE(drawn([&]() -> Program & {
                     return eraser ? preview(stroke(m_programs.blitWithEraserCanvas))
                                   : preview(ink(m_programs.blitWithCanvas).setIsLockAlpha(locked));
                 }),
                 committed);
        QCOMPARE(drawn([&]() -> auto & { return merge(MergeCanvasProgram::StrokedLayerIntoLayer); }), committed);
    }

    void mergesLayers()
    {
        const GLuint upper = textureOf(m_upper);
        const GLuint lower = textureOf(m_lower);
        // The upper layer has opacity 0.8 throughout, the same value that differs() gives to
        // QPainter.
        const auto merged = [&](int blendMode, int version, float lowerOpacity, bool locked) {
            return drawn([&]() -> auto & {
                return quad(m_programs.mergeCanvas)
                    .setMergeType(MergeCanvasProgram::LayerIntoLayer)
                    .setSrcLayerTex(upper)
                    .setSrcLayerOpacity(0.8f)
                    .setDstLayerTex(lower)
                    .setDstLayerOpacity(lowerOpacity)
                    .setDstLockAlpha(locked)
                    .setBlendMode(blendMode)
                    .setVersion(version);
            });
        };
        const auto differs = [&](const QImage &actual, const QImage &below, QPainter::CompositionMode mode) {
            return largestDifference(actual, composed(below, m_upper, mode, 0.8f)) > 2;
        };
        QVERIFY(!differs(merged(0, 1, 1, false), m_lower, QPainter::CompositionMode_SourceOver));
        QVERIFY(!differs(merged(1, 1, 1, false), m_lower, QPainter::CompositionMode_Multiply));
        QVERIFY(!differs(merged(2, 1, 1, false), m_lower, QPainter::CompositionMode_Screen));

        // Blend mode 3 adds the colours but caps them at the resulting alpha, as a premultiplied
        // colour cannot exceed it. Alphas of 0.8 and 0.5 give 1.3 - 0.4 = 0.9, so channels of 0.6
        // and 0.5 end at 0.9 and not at 1.1.
        const QImage added = computed([&](int x, int y) {
            const QVector4D src = colorAt(m_upper, x, y) * 0.8f;
            const QVector4D dst = colorAt(m_lower, x, y);
            const QVector4D sum = src + dst;
            const float alpha = sum.w() - src.w() * dst.w();
            return QVector4D(std::min(sum.x(), alpha), std::min(sum.y(), alpha), std::min(sum.z(), alpha), alpha);
        });
        QVERIFY(largestDifference(merged(3, 1, 1, false), added) <= 1);

        // The lower layer's opacity goes into the pixels only where the layer loses the setting.
        const QImage faded = computed([&](int x, int y) { return colorAt(m_lower, x, y) * 0.5; });
        // The same lower opacity of 0.5 is passed three times. Only the first call, with version 1
        // and no lock, fades the pixels; with version 0 or with locked alpha the lower layer
        // enters at full strength. SourceAtop stands for the lock, since it keeps the alpha of the
        // lower layer.
        QVERIFY(!differs(merged(0, 1, 0.5, false), faded, QPainter::CompositionMode_SourceOver));
        QVERIFY(!differs(merged(0, 0, 0.5, false), m_lower, QPainter::CompositionMode_SourceOver));
        QVERIFY(!differs(merged(0, 1, 0.5, true), m_lower, QPainter::CompositionMode_SourceAtop));
    }

    void splitsALayerByAMask()
    {
        const GLuint layer = textureOf(m_lower);
        const GLuint mask = textureOf(m_upper);
        // The two parts complement each other: where the mask has alpha 0.25, one gets a quarter
        // of the layer's pixel and the other three quarters.
        for (const bool covered : {true, false}) {
            const QImage part = drawn([&]() -> auto & {
                return quad(m_programs.selection).setTex(layer).setTexMask(mask).setIsSel(covered);
            });
            const auto mode =
                covered ? QPainter::CompositionMode_DestinationIn : QPainter::CompositionMode_DestinationOut;
            QVERIFY(largestDifference(part, composed(m_lower, m_upper, mode)) <= 1);
        }
    }

    void fillsByWinding()
    {
        // A five-pointed star: its middle is wound twice, the gaps between its points are covered and uncovered again.
        const std::vector<float> star{32, 2, 0, 50, 60, 0, 2, 24, 0, 62, 24, 0, 14, 60, 0};
        // The lambda ends the additive blending before the second pass. Within it the three
        // triangles of the fan add up their windings. (20, 20) lies in the first two, which turn
        // opposite ways and cancel out; (32, 34) lies in the first and third, which turn the same
        // way and give two.
        const GLuint counts = [&] {
            const BlendScope adding(GL_ONE, GL_ONE);
            return textureOf(drawn(
                [&]() -> auto & {
                    return quad(m_programs.stencil).setInPosition(star).setMType(StencilProgram::CountWindings);
                },
                {Size, Size}, GL_TRIANGLE_FAN, 5));
        }();
        const QImage fill = drawn([&]() -> auto & {
            return quad(m_programs.stencil).setTex(counts).setMType(StencilProgram::Resolve);
        });
        // The middle, wound twice, must be filled like the singly wound point at (12, 26). An
        // even-odd rule would leave a hole there.
        QCOMPARE(fill.pixel(32, 34), 0xFF000000);
        QCOMPARE(fill.pixel(12, 26), 0xFF000000);
        QCOMPARE(fill.pixel(20, 20), 0u);
    }

    void drawsTheBackground()
    {
        const auto background = [&](bool visible) {
            return drawn([&]() -> auto & {
                m_programs.background.bind(m_fixture.context.vao());
                return m_programs.background.setMvpMatrix(m_fixture.view.viewMatrix())
                    .setInPosition(m_fixture.view.quadVertices())
                    .setColor(Red)
                    .setBgVisible(visible)
                    .setUnitSize(20);
            });
        };
        QCOMPARE(background(true).pixel(30, 30), 0xFFFF0000);
        // The squares have sides of 20 pixels: the step from column 19 to 20 changes the shade,
        // and going up 20 rows from 63 to 43 changes it back.
        const QImage checker = background(false);
        QCOMPARE(checker.pixel(19, 63), 0xFFFFFFFF);
        QCOMPARE(checker.pixel(20, 63), 0xFFCCCCCC);
        QCOMPARE(checker.pixel(20, 43), 0xFFFFFFFF);
    }

    void cursorsStandOutFromThePicture()
    {
        // Black on the left, transparent on the right.
        const GLuint picture = textureOf(computed([](int x, int) { return QVector4D(0, 0, 0, x < Size / 2); }));
        const auto cursor = [&](auto &shader) -> auto &
        {
            // The shader reads the picture beneath to choose a contrasting shade, but draws into
            // an empty canvas, so only the cursor itself shows up in the result.
            return quad(shader).setBrushTex(picture).setBrushTexCoord(CanvasView::defaultTexCoords());
        };
        const QImage circle =
            drawn([&]() -> auto & { return cursor(m_programs.brushCircle).setRoundness(0.5).setBrushWidth(Size); });
        // All three probes lie in the middle row. The ring is light at the left end over black and
        // dark at the right end over transparency; three pixels further in there is nothing, so
        // the ring is thin and unfilled.
        QVERIFY(qRed(circle.pixel(1, 32)) > 100);
        QVERIFY(qAlpha(circle.pixel(62, 32)) > 100 && qRed(circle.pixel(62, 32)) == 0);
        QCOMPARE(circle.pixel(4, 32), 0u);

        // The whole picture is mapped onto 7 x 7 pixels, whose row 3 is the horizontal arm. Its
        // left end lies over black and turns white, its right end turns black, and (2, 2) belongs
        // to neither arm.
        const QImage cross = drawn([&]() -> auto & { return cursor(m_programs.brushCross).setCrossSize(7); }, {7, 7});
        QCOMPARE(cross.pixel(0, 3), 0xFFFFFFFF);
        QCOMPARE(cross.pixel(6, 3), 0xFF000000);
        QCOMPARE(cross.pixel(2, 2), 0u);
    }

    void thePickerShowsBothColours()
    {
        const QImage ring = drawn([&]() -> auto & {
            return quad(m_programs.pickColor).setPickSize(Size / 2).setCircW(10).setOldColor(Red).setNewColor(Blue);
        });
        // Measured from the centre, (32, 5) and (32, 58) are about 27 pixels away, within a ring
        // from 22 to 32. (32, 12) is about 20 away, in the hole, and (2, 2) about 42, outside. The
        // new colour fills the upper half, the old one the lower.
        QCOMPARE(ring.pixel(32, 5), 0xFF0000FF);
        QCOMPARE(ring.pixel(32, 58), 0xFFFF0000);
        QCOMPARE(ring.pixel(32, 12), 0u);
        QCOMPARE(ring.pixel(2, 2), 0u);
    }

    void handlesShowTheirImageAndThePress()
    {
        std::vector<QImage> images;
        std::vector<GLuint> textures;
        // Each image has its own seed, so a handle that picks the wrong texture cannot pass.
        for (quint32 kind = 0; kind < 5; ++kind)
            textures.push_back(textureOf(images.emplace_back(noisePicture(Size, Size, kind))));
        const auto handle = [&](int kind, int pressIndex) {
            return drawn([&]() -> auto & {
                // All five textures are bound at once, and the type given with the six vertices
                // picks one. The point index 7 is compared with the pressed index: -1 matches none
                // and leaves the image exact, 7 marks the handle as pressed and changes it
                // clearly.
                return quad(m_programs.controller)
                    .setScaTex(textures[0])
                    .setVscaTex(textures[1])
                    .setHscaTex(textures[2])
                    .setRotTex(textures[3])
                    .setCommonTex(textures[4])
                    .setATexType(std::vector<float>(6, kind))
                    .setAPtIndex(std::vector<float>(6, 7))
                    .setPressIndex(pressIndex);
            });
        };
        for (int kind = 0; kind < 5; ++kind)
            QCOMPARE(handle(kind, -1), images[kind]);
        QVERIFY(largestDifference(handle(0, 7), images[0]) > 50);
    }

    void dashesAlternate()
    {
        const QImage line = drawn(
            [&]() -> auto & {
                // The line runs at y = 10.5, through the pixel centres of row 10. The number goes
                // from 0 to 64 along it and so gives the distance in pixels, which changes the
                // colour every 15: red up to 15, blue up to 30, then red again. The probes sit at
                // 13.5, 16.5 and 31.5, close to those changes.
                m_programs.dotLine.bind(m_fixture.context.vao());
                return m_programs.dotLine.setMvpMatrix(m_fixture.view.viewMatrix())
                    .setAPosition(std::vector<float>{0, 10.5, 0, Size, 10.5, 0})
                    .setANumber(std::vector<float>{0, Size})
                    .setVColor(Red)
                    .setVColor2(Blue)
                    .setVDist(15);
            },
            {Size, Size}, GL_LINES, 2);
        QCOMPARE(line.pixel(13, 10), 0xFFFF0000);
        QCOMPARE(line.pixel(16, 10), 0xFF0000FF);
        QCOMPARE(line.pixel(31, 10), 0xFFFF0000);
    }
};

MORVATELLE_TEST_MAIN(TestPrograms)
#include "tst_programs.moc"
