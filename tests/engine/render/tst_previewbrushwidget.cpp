/*
 * Renders the brush preview and checks the wave it draws, by exact colour, and the image files it
 * writes on request. The tests change m_brush directly and grab a new frame: CurrentBrushes is
 * given the address of the brush, so the preview sees each change without being told.
 * grabFramebuffer() paints at once, which makes the checks independent of the event loop except
 * where a test waits on purpose.
 */
#include "engine/BrushPkgManager.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/GlScopes.h"
#include "engine/render/PreviewBrushWidget.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

namespace {

constexpr QRgb Ink = 0xFFD02050;
constexpr QRgb Black = 0xFF000000;

QRect boundsOfColor(const QImage &image, QRgb color)
{
    // Starts as a null rectangle, which drops out of the first union, so a colour that does not
    // occur gives an empty result. Blended edge pixels do not match and are not counted.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

/// Smooth edges and the spacing of the dabs leave a pixel or two open.
bool isAbout(const QRect &actual, const QRect &expected)
{
    // Each edge may be off by two pixels either way: the result must fit into the grown rectangle
    // and hold the shrunken one.
    const QMargins slack(2, 2, 2, 2);
    const bool about = (expected + slack).contains(actual) && actual.contains(expected - slack);
    if (!about)
        qWarning() << actual << "instead of" << expected;
    return about;
}

} // namespace

class PreviewBrushWidgetTest : public QObject
{
    Q_OBJECT

    Brush m_brush;
    std::unique_ptr<PreviewBrushWidget> m_preview;

private slots:
    void init()
    {
        m_brush = plainBrush(10);
        m_brush.set_id("shown");
        m_brush.set_color(int(Ink));
        CurrentBrushes::instance().setPenBrush(0, &m_brush);
        // The preview listens to the library that exists when it is made.
        BrushPkgManager::instance();
        m_preview = std::make_unique<PreviewBrushWidget>();
        m_preview->setFixedSize(200, 60);
        m_preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_preview.get()));
    }

    void cleanup()
    {
        // The preview goes before the brush is withdrawn; after that no pointer to m_brush is left
        // in slot 0.
        m_preview.reset();
        CurrentBrushes::instance().setPenBrush(0, nullptr);
    }

    void showsOneWaveInTheBrushColor()
    {
        const QImage image = m_preview->grabFramebuffer();
        QCOMPARE(currentGl()->glGetError(), GLenum(GL_NO_ERROR));
        // The middle of the 10 pixel line swings between y = 18 and y = 42, so with half a width
        // on either side the ink takes up rows 13 to 46. The wave goes down first: its low point
        // is near x = 57, its high point near x = 142.
        QVERIFY(isAbout(boundsOfColor(image, Ink), QRect(10, 13, 180, 34)));
        QCOMPARE(image.pixel(57, 42), Ink);
        QCOMPARE(image.pixel(142, 18), Ink);
        QVERIFY(image.pixel(5, 5) != image.pixel(15, 5));

        // An eraser has no colour to show, so its wave is black whatever the brush colour is.
        m_brush.set_eraser(true);
        QCOMPARE(m_preview->grabFramebuffer().pixel(57, 42), Black);

        CurrentBrushes::instance().setPenBrush(0, nullptr);
        QVERIFY(boundsOfColor(m_preview->grabFramebuffer(), Ink).isEmpty());
    }

    void largeBrushIsReduced()
    {
        m_brush.set_width(500);
        // A strip one pixel wide through the low point. Half a dab above y = 42 is about 22; the
        // lower half would pass the bottom of the 60 pixel high widget, so only the top is
        // measured.
        const QImage middle = m_preview->grabFramebuffer().copy(57, 0, 1, 60);
        // The wave's lowest point lies at y = 42, and a dab is 39 pixels wide.
        QVERIFY(std::abs(boundsOfColor(middle, Ink).top() - 22) <= 2);
    }

    void pressureTapersTheEnds()
    {
        m_brush.set_width(20);
        m_brush.set_smallwidth(1);
        m_brush.set_supportpressure(true);
        const QImage image = m_preview->grabFramebuffer();
        image.save(TestEnvironment::artifactPath("brush-preview.png"));
        const auto thickness = [&image](int x) { return boundsOfColor(image.copy(x, 0, 1, 60), Ink).height(); };
        QVERIFY(thickness(100) >= 18);
        QVERIFY(thickness(20) < 10 && thickness(180) < 10);
    }

    void jitterIsTheSameAtEveryRepaint()
    {
        // Any random part of the stroke has to repeat from frame to frame, or the preview would
        // flicker.
        m_brush = jitteryBrush(20);
        QCOMPARE(m_preview->grabFramebuffer(), m_preview->grabFramebuffer());
    }

    void writesARequestedImageOnceItsBrushIsShown()
    {
        const QTemporaryDir folder;
        const QString path = folder.filePath("preview");
        // The request names a brush that is not shown yet, so it has to be kept until that brush
        // appears.
        emit BrushPkgManager::instance()->notifyGenPreview("other", path);
        m_preview->grabFramebuffer();
        QVERIFY(!QFile::exists(path));

        m_brush.set_id("other");
        m_brush.set_eraser(true);
        // The preview must leave the brush it draws unchanged, also while it writes the file.
        const std::string settings = m_brush.SerializeAsString();
        m_preview->grabFramebuffer();
        QVERIFY(m_brush.SerializeAsString() == settings);
        // The path has no suffix, so the format is named.
        const QImage image(path, "PNG");
        QCOMPARE(image.size(), QSize(200, 60));
        // The file is not a copy of the widget's frame: there the line covers only about y = 37 to
        // 47 in this column, and the ground is not transparent.
        QCOMPARE(image.pixel(57, 27), Black);
        QCOMPARE(qAlpha(image.pixel(57, 10)), 0);

        QVERIFY(QFile::remove(path));
        // A request is spent once its file is written, so a further frame must not write it again.
        m_preview->grabFramebuffer();
        QVERIFY(!QFile::exists(path));
        emit BrushPkgManager::instance()->notifyGenPreview("other", path);
        // The brush is already shown and no frame is grabbed here, so the request itself has to
        // cause a repaint.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 30000);
    }
};

MORVATELLE_TEST_MAIN(PreviewBrushWidgetTest)
#include "tst_previewbrushwidget.moc"
