/*
 * Draws the same seeded strokes twice, through LayerCanvas and through SeparateStreams, and
 * demands identical pixels. SeparateStreams takes the present fragment shader, swaps its input
 * block for separate inputs, builds a program for each combination of three switches, and sends
 * every visible dab as four plain vertices. The two ways share the placer, the brush pictures and
 * the colour rules, so a difference points to how the dabs reach the renderer. The table varies
 * diameters, brush kinds and paths that leave the canvas. When a row fails, both images are saved
 * for comparison.
 */
#include "engine/render/BrushImages.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DabPlacer.h"
#include "engine/render/GlScopes.h"
#include "engine/render/LayerCanvas.h"
#include "engine/render/Program.h"
#include "engine/render/StrokeBuilder.h"
#include "engine/render/TextureCache.h"
#include "engine/storage/EncryptedFile.h"
#include "engine/util/ColorUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>

#include <cmath>

namespace {

constexpr int Width = 192;
constexpr int Height = 160;

// How dabs went to the renderer before they shared one stream and the interpolated slots: four streams of floats per
// corner, and the per-dab values in flat slots. Kept here to hold the pixels of the present way to it.
const char *const SeparateVertexShader = R"(uniform mat4 mvpMatrix;

in vec3 inPosition; // x, y and the flow
in vec2 inTexcoord;
in float inTexOffset;
in float halfLineWidth;

out vec2 dabPosition; // pixels from the dab's centre, along its own axes
out vec2 canvasPosition;
flat out float flow;
flat out float radius;
flat out vec2 grainOffset;

void main()
{
    dabPosition = (inTexcoord * 2.0 - 1.0) * halfLineWidth;
    canvasPosition = inPosition.xy;
    flow = inPosition.z;
    radius = halfLineWidth;
    // One random number has to spread over both axes.
    grainOffset = fract(inTexOffset * vec2(1.0, 61.0));
    gl_Position = mvpMatrix * vec4(inPosition.xy, 0.0, 1.0);
}
)";

// These declarations must match the outputs of the vertex shader above in name, type and flat
// qualifier, or the programs do not link.
const char *const SeparateInputs = R"(in vec2 dabPosition;
in vec2 canvasPosition;
flat in float flow;
flat in float radius;
flat in vec2 grainOffset;
)";

// This must repeat the input block of brush.fsh letter for letter, comments and line breaks
// included, because it is searched for as plain bytes. The macros give the shared values the names
// that the separate inputs carry, so the rest of the shader fits both.
const QByteArray SharedInputs = R"(in vec4 dabShape;
in vec4 grainPlace;
#define dabPosition dabShape.xy // pixels from the dab's centre, along its own axes
#define flow dabShape.z
#define radius dabShape.w
#define canvasPosition grainPlace.xy
#define grainOffset grainPlace.zw
)";

// The order fixes the bits of a variant: useShape is 1, useTex is 2 and hollow is 4. The choice of
// a program in draw relies on it.
const QByteArrayList Switches{"useShape", "useTex", "hollow"};

/// The former way of drawing a builder's dabs, as the canvas did it, with the brush shader's present colour rules.
class SeparateStreams
{
public:
    explicit SeparateStreams(const QString &folder)
    {
        QByteArray fragment = readEncryptedFile(":/engine/resource/shader/brush.fsh", true, true);
        // replace does nothing when the block is not found, and the shader would then keep its
        // shared inputs. Remembering the result here lets isReady report an edited block plainly.
        m_sourcesFound = fragment.contains(SharedInputs);
        fragment.replace(SharedInputs, SeparateInputs);
        const QString vertexPath = folder + "/separate.vsh";
        const QString fragmentPath = folder + "/separate.fsh";
        for (const auto &[path, source] :
             {std::pair(vertexPath, QByteArray(SeparateVertexShader)), std::pair(fragmentPath, fragment)}) {
            QFile file(path);
            // The sources are enciphered before they are written, in keeping with how brush.fsh
            // itself is stored. After a failure the condition stops early, and a file is closed at
            // the end of its turn, before the programs are built from it.
            m_sourcesFound = m_sourcesFound && file.open(QIODevice::WriteOnly) && file.write(encipherBytes(source)) > 0;
        }
        // Three switches make eight programs, stored so that the index is the pattern of switch
        // bits.
        for (unsigned bits = 0; bits < 8; ++bits) {
            m_variants.push_back(std::make_unique<QOpenGLShaderProgram>());
            buildShaderProgram(m_variants.back().get(), vertexPath, fragmentPath, Switches, bits);
        }
        m_vao.create();
    }

    bool isReady() const
    {
        // A variant that does not link would paint nothing or wrongly, so the test asks this
        // before it draws.
        return m_sourcesFound
               && std::all_of(m_variants.begin(), m_variants.end(), [](const auto &v) { return v->isLinked(); });
    }

    /// Returns the number of dabs drawn.
    int draw(LayerCanvas &canvas, StrokeBuilder &builder, const Brush &brush, const QString &imageFolder)
    {
        std::vector<float> positions, texCoords, halfSizes, texOffsets;
        std::vector<unsigned> indices;
        const PixelRect area{0, 0, canvas.width(), canvas.height()};
        DabPlacer placer(builder, brush);
        while (const std::optional<Dab> dab = placer.next()) {
            // The dab is skipped after the placer made it, so its random draws are used up and the
            // dabs that follow stay the same as on a larger canvas.
            if (!dab->bounds().intersects(area))
                continue;
            // halfSizes holds one entry per vertex, so its size is the next free vertex number.
            // For the third dab that is 8, and its triangles are 8, 9, 10 and 10, 9, 11.
            const auto first = unsigned(halfSizes.size());
            indices.insert(indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
            for (const QPointF &corner : dab->corners)
                positions.insert(positions.end(), {float(corner.x()), float(corner.y()), dab->flow});
            // The corners come in the order of the dab's own list: left top, left bottom, right
            // top, right bottom, before any turn. Texture coordinates and positions have to agree
            // on it.
            texCoords.insert(texCoords.end(), {0, 0, 0, 1, 1, 0, 1, 1});
            const float halfSize = float(dab->size * 0.5);
            halfSizes.insert(halfSizes.end(), {halfSize, halfSize, halfSize, halfSize});
            texOffsets.insert(texOffsets.end(), 4, dab->textureOffset);
        }
        // Without a visible dab there is nothing to set up, and the component count further down
        // would divide by zero.
        if (indices.empty())
            return 0;

        const GLuint shape = textureOf(brush.useshape(), brush.masktexpath(), BrushImageRole::Shape, imageFolder);
        const GLuint grain = textureOf(brush.usetex(), brush.texpath(), BrushImageRole::Texture, imageFolder);
        // A picture that was not found has texture 0 and selects the variant without it, just like
        // a brush that uses none. A shape with a hollow tip but no grain gives 1 | 4 = 5.
        QOpenGLShaderProgram &program =
            *m_variants[(shape != 0 ? 1 : 0) | (grain != 0 ? 2 : 0) | (brush.hollowval() > 0 ? 4 : 0)];

        QOpenGLExtraFunctions *gl = currentGl();
        const TargetScope scope(canvas.texture(), canvas.width(), canvas.height());
        const BlendScope blend;
        // For a transmitting brush the alpha becomes the larger of the old and the new one, so
        // overlapping dabs do not build up. GL_MAX ignores the blend factors.
        gl->glBlendEquationSeparate(GL_FUNC_ADD, brush.transmit() ? GL_MAX : GL_FUNC_ADD);
        // Hollow strokes add up their colour channels in full, while the alpha is still laid over
        // what is there.
        if (std::abs(brush.hollowval()) > 0.00001f)
            gl->glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        m_vao.bind();
        program.bind();
        const std::array<float, 4> color = premultipliedColorF(brush.color());
        program.setUniformValue("mvpMatrix", CanvasView::projectionForSize(canvas.width(), canvas.height()));
        program.setUniformValue("brushColor", color[0], color[1], color[2], color[3]);
        program.setUniformValue("roundness", brush.roundness() * 0.5f);
        program.setUniformValue("hardness", brush.hardness());
        program.setUniformValue("isSquare", GLint(brush.square()));
        program.setUniformValue("pixelPen", GLint(isPixelPen(brush)));
        program.setUniformValue("hollowVal", brush.hollowval());
        program.setUniformValue("reverseShape", GLint(brush.reverseshape()));
        program.setUniformValue("shapeColor", GLint(brush.shapecolor()));
        program.setUniformValue("rgbToAlpha", GLint(brush.rgbtoalpha().value()));
        program.setUniformValue("reverseTex", GLint(brush.reversetex()));
        program.setUniformValue("texWidth", 512.0f);
        program.setUniformValue("texScale", brush.texscale());
        program.setUniformValue("contrast", float(brush.contrast()));
        program.setUniformValue("depth", float(brush.depth()));
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, grain);
        // A sampler takes the number of the texture unit, not the texture's name: 0 for the grain
        // and 1 for the shape.
        program.setUniformValue("baseImage", 0);
        gl->glActiveTexture(GL_TEXTURE1);
        gl->glBindTexture(GL_TEXTURE_2D, shape);
        program.setUniformValue("shapeTex", 1);

        // One buffer for each of the four streams and a fifth for the indices.
        GLuint buffers[5];
        gl->glGenBuffers(5, buffers);
        const std::pair<const char *, const std::vector<float> *> streams[] = {{"inPosition", &positions},
                                                                               {"inTexcoord", &texCoords},
                                                                               {"inTexOffset", &texOffsets},
                                                                               {"halfLineWidth", &halfSizes}};
        std::vector<GLint> enabled;
        for (int i = 0; i < 4; ++i) {
            const GLint location = program.attributeLocation(streams[i].first);
            // The linker drops an attribute that a variant does not use and reports -1 for it.
            // Converted to unsigned, that would be an invalid index, so the stream is left out.
            if (location < 0)
                continue;
            const std::vector<float> &floats = *streams[i].second;
            gl->glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(floats.size() * sizeof(float)), floats.data(), GL_STREAM_DRAW);
            // The number of components follows from the sizes: two dabs have 8 vertices and 24
            // position floats, which makes 3 per vertex. It comes to 2 for the texture coordinates
            // and 1 for the other two.
            gl->glVertexAttribPointer(GLuint(location), int(floats.size() / halfSizes.size()), GL_FLOAT, GL_FALSE, 0,
                                      nullptr);
            gl->glEnableVertexAttribArray(GLuint(location));
            enabled.push_back(location);
        }
        // The binding of the index buffer belongs to the vertex array object, so it is set while
        // that object is bound and undone before it is released.
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[4]);
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned)), indices.data(),
                         GL_STATIC_DRAW);
        gl->glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);

        for (const GLint location : enabled)
            gl->glDisableVertexAttribArray(GLuint(location));
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glDeleteBuffers(5, buffers);
        // Going from unit 1 down to unit 0 leaves unit 0 active at the end.
        for (const GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
            gl->glActiveTexture(unit);
            gl->glBindTexture(GL_TEXTURE_2D, 0);
        }
        program.release();
        m_vao.release();
        // Four entries belong to a dab. Dabs outside the canvas are not counted.
        return int(halfSizes.size()) / 4;
    }

private:
    // Gives 0 both for a picture the brush does not use and for one that cannot be resolved, which
    // draw treats alike.
    static GLuint textureOf(bool used, const std::string &reference, BrushImageRole role, const QString &folder)
    {
        if (!used)
            return 0;
        const BrushImageFile file = resolveBrushImage(QString::fromStdString(reference), role, folder);
        return file.path.isEmpty() ? 0 : TextureCache::instance()->textureFor(file.path, false, file.isEnciphered());
    }

    bool m_sourcesFound = false;
    // Shader programs are QObjects and can be neither copied nor moved, so the vector holds
    // pointers to them.
    std::vector<std::unique_ptr<QOpenGLShaderProgram>> m_variants;
    QOpenGLVertexArrayObject m_vao;
};

/// The bench's brush: soft, half flow, every dab turned at random.
Brush turningBrush(float diameter)
{
    Brush brush = plainBrush(diameter);
    brush.set_spacing(0.3f);
    brush.set_hardness(0.5f);
    brush.set_brushflow(0.5f);
    brush.set_dynamicbrushflow(0.2f);
    brush.set_dynamicrot(180);
    return brush;
}

// Works on its own copy, so a row of the table can adjust a ready made brush within one
// expression.
Brush changed(Brush brush, const std::function<void(Brush &)> &change)
{
    change(brush);
    return brush;
}

/// Shaped by a picture of four quarters: black, red, white and clear.
Brush quartered(Brush brush)
{
    brush.set_useshape(true);
    brush.set_masktexpath("quarters");
    return brush;
}

// Any pixel that is not fully zero counts, so the faintest trace of paint is enough.
bool hasPaint(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

// Needed for the test table, whose columns pass a Brush through QVariant.
Q_DECLARE_METATYPE(Brush)

class TestDabSubmission : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Width, Height};
    // Holds the brush pictures and also the two shader files that SeparateStreams writes,
    // overwritten for each row.
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QImage quarters(128, 128, QImage::Format_ARGB32);
        quarters.fill(Qt::transparent);
        QPainter painter(&quarters);
        painter.fillRect(0, 0, 64, 64, Qt::black);
        painter.fillRect(64, 0, 64, 64, Qt::red);
        painter.fillRect(0, 64, 64, 64, Qt::white);
        // The painter has to let go of the image before it is saved.
        painter.end();
        QVERIFY(quarters.save(m_folder.filePath("quarters"), "PNG"));
        QVERIFY(noisePicture(128, 128).convertToFormat(QImage::Format_RGB32).save(m_folder.filePath("paper"), "PNG"));
    }

    void dabsPaintAsTheyDidWithSeparateStreams_data()
    {
        QTest::addColumn<Brush>("brush");
        QTest::addColumn<int>("seed");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<int>("waves");
        QTest::addColumn<int>("leastDabs");

        // Sub-pixel starts, and waves that leave the canvas on every side.
        const QRectF inside(10.37, 12.61, Width - 21.2, Height - 25.9);
        // The area runs from -9.71 to 199.59 across and from -7.13 to 168.32 down, past all four
        // edges of the 192 by 160 canvas. Dabs there are cut by an edge or left out as a whole.
        const QRectF beyond(-9.71, -7.13, Width + 17.3, Height + 15.45);
        // The seed follows from the diameter, 15 for 1.5 px, so these rows do not share their
        // random numbers. The last value, 0, asks for no particular number of dabs.
        for (const float diameter : {1.0f, 1.5f, 2.0f, 3.0f, 4.6f, 8.0f, 13.3f, 24.0f, 40.5f, 64.0f})
            QTest::addRow("turning %g px", diameter)
                << turningBrush(diameter) << int(diameter * 10) << inside << 2 << 0;
        // More dabs than the canvas sends in one batch.
        QTest::newRow("many 2 px dabs") << changed(turningBrush(2), [](Brush &b) { b.set_spacing(0.05f); }) << 4
                                        << inside << 12 << 2100;
        for (const float diameter : {1.0f, 8.0f, 64.0f})
            QTest::addRow("turning %g px beyond the edges", diameter)
                << turningBrush(diameter) << 3 << beyond << 2 << 0;
        for (const float diameter : {2.5f, 9.0f, 31.0f})
            QTest::addRow("jittery %g px", diameter) << jitteryBrush(diameter) << 5 << inside << 2 << 0;
        QTest::newRow("hard, narrow, turned") << changed(plainBrush(12), [](Brush &b) {
            b.set_roundness(0.2f);
            b.set_rotation(37);
        }) << 7 << inside << 2 << 0;
        QTest::newRow("flat, turning with the stroke")
            << changed(jitteryBrush(18), [](Brush &b) { b.set_roundness(0.05f); }) << 8 << beyond << 2 << 0;
        QTest::newRow("soft") << changed(turningBrush(20), [](Brush &b) { b.set_hardness(0); }) << 9 << inside << 2
                              << 0;
        QTest::newRow("square") << changed(turningBrush(10), [](Brush &b) { b.set_square(true); }) << 10 << inside << 2
                                << 0;
        QTest::newRow("pixel pen") << changed(plainBrush(3), [](Brush &b) { b.set_pixelpen(true); }) << 11 << inside
                                   << 2 << 0;
        // This row takes the hollow variant and the adding blend, where a dab's share is not
        // covered by the next and a small deviation would pile up.
        QTest::newRow("hollow") << changed(turningBrush(22), [](Brush &b) { b.set_hollowval(0.3f); }) << 12 << inside
                                << 2 << 0;
        QTest::newRow("transmit") << changed(jitteryBrush(16), [](Brush &b) { b.set_transmit(true); }) << 13 << inside
                                  << 2 << 0;
        // SeparateStreams does not look at the eraser flag, so the row also holds drawDabs to
        // laying an eraser's dabs like any other paint.
        QTest::newRow("eraser") << changed(jitteryBrush(14), [](Brush &b) { b.set_eraser(true); }) << 14 << inside << 2
                                << 0;
        QTest::newRow("coloured") << changed(jitteryBrush(12), [](Brush &b) { b.set_color(int(0x80C04020)); }) << 15
                                  << inside << 2 << 0;
        QTest::newRow("shape") << quartered(jitteryBrush(20)) << 16 << inside << 2 << 0;
        QTest::newRow("shape's colour, light parts clear, reversed") << changed(
            quartered(turningBrush(26)), [](Brush &b) {
                b.set_shapecolor(true);
                b.mutable_rgbtoalpha()->set_value(true);
                b.set_reverseshape(true);
            }) << 17 << inside << 2 << 0;
        // A picture of 128 pixels is squeezed into 3, where a slight shift in the interpolated
        // position could pick other texels.
        QTest::newRow("small shape") << quartered(turningBrush(3)) << 18 << inside << 2 << 0;
        QTest::newRow("grain") << changed(jitteryBrush(24), [](Brush &b) {
            b.set_usetex(true);
            b.set_texpath("paper");
            b.set_texscale(0.3f);
            b.set_depth(40);
            b.set_contrast(30);
        }) << 19 << beyond << 2 << 0;
        // Uses all three switches at once, variant 1 | 2 | 4 = 7, with grain and shape bound
        // together.
        QTest::newRow("grain reversed, hollow shape") << changed(quartered(turningBrush(30)), [](Brush &b) {
            b.set_usetex(true);
            b.set_texpath("paper");
            b.set_reversetex(true);
            b.set_contrast(-50);
            b.set_hollowval(0.25f);
        }) << 20 << inside << 2 << 0;
    }

    void dabsPaintAsTheyDidWithSeparateStreams()
    {
        QFETCH(Brush, brush);
        QFETCH(int, seed);
        QFETCH(QRectF, area);
        QFETCH(int, waves);
        QFETCH(int, leastDabs);

        SeparateStreams separate(m_folder.path());
        // Without working programs the comparison would fail pixel by pixel and hide the real
        // cause.
        QVERIFY(separate.isReady());

        StrokeBuilder builder;
        const auto drawn = m_fixture.makeCanvas();
        const auto expected = m_fixture.makeCanvas();
        // A second pass over the first makes the dabs land on paint as well as on a clear canvas.
        for (int pass = 0; pass < 2; ++pass) {
            layWave(builder, seed + pass, area, waves + pass, 25 * waves);
            drawn->drawDabs(builder, brush, m_folder.path());
            // Drawing uses up the stroke and its random numbers, so the same wave is laid again
            // with the same seed. Otherwise the second way would start where the first one
            // stopped.
            layWave(builder, seed + pass, area, waves + pass, 25 * waves);
            const int dabs = separate.draw(*expected, builder, brush, m_folder.path());
            // The count comes from the separate way and is checked in both passes, so the row
            // meant to exceed a batch cannot quietly shrink below it.
            QVERIFY2(dabs >= leastDabs, qPrintable(QString("only %1 dabs").arg(dabs)));
        }

        const QImage image = premultipliedImage(*drawn);
        QVERIFY(!image.isNull());
        // Something was painted, or the comparison proves nothing.
        QVERIFY(hasPaint(image));
        const QImage separateImage = premultipliedImage(*expected);
        int differing = 0;
        int largest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y);
                const QRgb b = separateImage.pixel(x, y);
                if (a == b)
                    continue;
                ++differing;
                // Compares the four channels one by one, the shift binding tighter than the mask.
                // For 0x80402010 and 0x80402210 the second lowest byte differs by 2, and the
                // largest such step goes into the message.
                for (const int shift : {0, 8, 16, 24})
                    largest = std::max(largest, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
            }
        }
        if (differing > 0) {
            // The images are written before the check below, because a failing QVERIFY2 leaves the
            // function at once.
            image.save(TestEnvironment::artifactPath("dabsubmission-new.png"));
            separateImage.save(TestEnvironment::artifactPath("dabsubmission-separate.png"));
        }
        // No tolerance is given: one pixel that is off by one step in one channel fails the row.
        QVERIFY2(differing == 0, qPrintable(QString("%1 pixels differ, by up to %2 in a channel from those drawn "
                                                    "through separate streams")
                                                .arg(differing)
                                                .arg(largest)));
    }
};

MORVATELLE_TEST_MAIN(TestDabSubmission)
#include "tst_dabsubmission.moc"
