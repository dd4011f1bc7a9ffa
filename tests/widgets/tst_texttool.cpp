/*
 * Takes the text tool from its option bar to ink on the layer. A click on the canvas opens a line
 * edit there; Return or a click beside it turns the text into a picture that is being placed, and
 * the confirm button then writes it to the layer and the history. The strip, the bars and the work
 * meet in the shared registry appTools(), so TextWork registers itself there, and init() sets the
 * registry back before each test.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/Layer.h"
#include "engine/util/ImageUtils.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "widgets/ToolStrip.h"
#include "widgets/ToolbarText.h"
#include "widgets/ToolbarTransform.h"
#include "widgets/Tools.h"

#include <QApplication>
#include <QFontComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Only the expectations use it. TextWork passes no size on, so the value has to match the size
// that ShownWork opens with.
constexpr QSize CanvasSize{300, 200};

/// A work on the screen that the tool registry, and so the option bars, reach as the current one.
class TextWork : public ShownWork
{
public:
    TextWork()
    {
        // The result of work() is taken once and copied into the lambda. The destructor clears the
        // source before the base class goes, so the registry is not left with a work that is gone.
        appTools()->setCurrentWorkSource([work = work()] { return work; });
    }
    ~TextWork() { appTools()->setCurrentWorkSource({}); }
    // A copy would clear the registry's source on its own destruction while the first object still
    // needs it.
    Q_DISABLE_COPY_MOVE(TextWork)

    QImage layerImage() const
    {
        // Held until the pixels are read, since the return expression is evaluated before the
        // guard is destroyed.
        const ContextUseGuard context(canvas());
        return premultipliedImage(*canvas()->activeLayer(0)->canvas());
    }
    /// A press and a release at one canvas position, as a click of the mouse.
    void click(QPointF position)
    {
        sendMouse(QEvent::MouseButtonPress, toWidget(position));
        sendMouse(QEvent::MouseButtonRelease, toWidget(position));
    }
};

/// The pixels with any ink.
QRect inkBounds(const QImage &picture)
{
    // Starts as a null rectangle, which uniting replaces, so a picture without ink gives an empty
    // result. Ink at (2, 3) and (5, 3) alone gives x 2, y 3, width 4, height 1.
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

void saveArtifact(QWidget *widget, const QString &name)
{
    QVERIFY(widget->grab().save(TestEnvironment::artifactPath(name)));
}

} // namespace

class TestTextTool : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // What the chooser set in initTestCase() answers; a test sets it before it clicks the colour
    // button.
    QColor m_offered;

private slots:
    void initTestCase()
    {
        startEngine(1);
        // Takes the place of a dialog that would wait for a user. Any other title gets false and
        // no colour.
        ToolbarText::setColorChooser([this](QWidget *, const QString &title, QColor &color) {
            if (title != QStringLiteral("选择颜色"))
                return false;
            color = m_offered;
            return true;
        });
    }

    // The chooser is set for the class as a whole and holds this object, so it is dropped before
    // the object goes.
    void cleanupTestCase() { ToolbarText::setColorChooser({}); }

    void init()
    {
        useFreshDataFolder(m_folder);
        CanvasDriver::resetTools();
        appTools()->setCurrentWorkSource({});
        // switchTool() refuses the tool already in use. A test that ended on the text tool would
        // otherwise make the next switch to it fail.
        appTools()->switchTool(Tool::Pen);
    }

    void theToolHasABarWithFontSizeAndColour()
    {
        TextWork work;
        ToolStrip strip;
        ToolbarStack bars;
        strip.button(Tool::Text)->click();
        QCOMPARE(appTools()->currentTool(), Tool::Text);
        auto *bar = qobject_cast<ToolbarText *>(bars.currentToolbar());
        QVERIFY(bar);
        QVERIFY(bar->familyBox()->count() > 0);
        QVERIFY(!bar->familyBox()->currentFont().family().isEmpty());
        m_offered = QColor(0x20, 0x80, 0xE0);
        bar->colorButton()->click();
        QCOMPARE(bar->color(), m_offered);
        bars.resize(900, Toolbar::Height);
        saveArtifact(&bars, "texttool-bar.png");
    }

    void enterPlacesTheTextInTheChosenColour_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QColor>("color");
        QTest::newRow("small red") << 40 << QColor(Qt::red);
        QTest::newRow("large blue, reduced to the canvas") << 300 << QColor(Qt::blue);
    }

    void enterPlacesTheTextInTheChosenColour()
    {
        QFETCH(int, pixelSize);
        QFETCH(QColor, color);
        TextWork work;
        ToolStrip strip;
        ToolbarStack bars;
        strip.button(Tool::Text)->click();
        auto *bar = qobject_cast<ToolbarText *>(bars.currentToolbar());
        QVERIFY(bar);
        bar->sizeBox()->setValue(pixelSize);
        m_offered = color;
        bar->colorButton()->click();

        // The press paints nothing, it opens a box.
        const auto mark = work->historyMark();
        work.click({60, 80});
        work.drawFrame();
        // An equal mark means that the click recorded no step in the history.
        QCOMPARE(work->historyMark(), mark);
        QVERIFY(inkBounds(work.layerImage()).isEmpty());
        QLineEdit *box = bar->textBox();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), static_cast<QWidget *>(work.canvas()));
        QTest::keyClicks(box, QStringLiteral("Hi "));
        // Chinese comes through the input method.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("文字"));
        QApplication::sendEvent(box, &typed);
        QCOMPARE(box->text(), QStringLiteral("Hi 文字"));
        if (pixelSize == 40)
            saveArtifact(work.canvas(), "texttool-box.png");

        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!bar->textBox());
        // Return closes the box but commits nothing yet: the text is a running transform, and the
        // bar for placing a picture takes over until it is confirmed.
        QVERIFY(work->transformRuns());
        QCOMPARE(bars.currentToolbar(), bars.placePictureBar());
        bars.placePictureBar()->confirmButton()->click();
        work.settle();
        QVERIFY(!work->transformRuns());
        QVERIFY(work->historyMark() != mark);
        QCOMPARE(appTools()->currentTool(), Tool::Text);
        // The same bar object returns, so the size set on it is still the one that renderText()
        // uses below.
        QCOMPARE(bars.currentToolbar(), bar);

        const QImage layer = work.layerImage();
        const QRect ink = inkBounds(layer);
        QVERIFY(!ink.isEmpty());
        QVERIFY(QRect(QPoint(), CanvasSize).contains(ink));
        // A text that fits keeps its size; a larger one is reduced to the canvas.
        const QSize rendered = bar->renderText(QStringLiteral("Hi 文字")).size();
        if (rendered.width() <= CanvasSize.width() && rendered.height() <= CanvasSize.height())
            QVERIFY(qAbs(ink.width() - rendered.width()) <= 2 && qAbs(ink.height() - rendered.height()) <= 2);
        else
            QVERIFY(ink.width() < rendered.width() && ink.width() > CanvasSize.width() / 2);
        // Inside the letters the text is the chosen colour, fully opaque.
        int solid = 0;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                if (const QRgb pixel = layer.pixel(x, y); qAlpha(pixel) == 255) {
                    // Pixels with an alpha below 255, such as smoothed edges, are passed over, as
                    // their colour need not be exact.
                    ++solid;
                    QCOMPARE(QColor(pixel), color);
                }
        // Without this the loop would pass on a layer with no opaque pixel at all.
        QVERIFY(solid > 20);
        if (pixelSize == 40) {
            work.drawFrame();
            saveArtifact(work.canvas(), "texttool-placed.png");
        }
    }

    void howTheBoxEnds_data()
    {
        QTest::addColumn<QString>("ending");
        // True means that a transform starts, not that ink arrives on the layer.
        QTest::addColumn<bool>("placed");
        QTest::newRow("escape abandons") << "escape" << false;
        QTest::newRow("a tool switch abandons") << "switch" << false;
        QTest::newRow("a click beside it places") << "click" << true;
    }

    void howTheBoxEnds()
    {
        QFETCH(QString, ending);
        QFETCH(bool, placed);
        TextWork work;
        ToolbarStack bars;
        QVERIFY(appTools()->switchTool(Tool::Text));
        auto *bar = qobject_cast<ToolbarText *>(bars.currentToolbar());
        QVERIFY(bar);
        const auto mark = work->historyMark();
        work.click({100, 100});
        QVERIFY(bar->textBox());
        QTest::keyClicks(bar->textBox(), QStringLiteral("gone"));
        if (ending == "escape")
            QTest::keyClick(bar->textBox(), Qt::Key_Escape);
        else if (ending == "switch")
            QVERIFY(appTools()->switchTool(Tool::Pan));
        else
            work.click({250, 180});
        QVERIFY(!bar->textBox());
        QCOMPARE(work->transformRuns(), placed);
        work.settle();
        // Holds for the placed case too: its transform is still unconfirmed, so neither history
        // nor layer has changed.
        QCOMPARE(work->historyMark(), mark);
        QVERIFY(inkBounds(work.layerImage()).isEmpty());
    }

    void aTextPictureIsTrimmedToItsInk()
    {
        ToolbarText bar;
        bar.sizeBox()->setValue(50);
        const QImage picture = bar.renderText(QStringLiteral("I"));
        QVERIFY(!picture.isNull());
        // Ink touches all four edges, so the picture has no empty border.
        QCOMPARE(inkBounds(picture), picture.rect());
        QVERIFY(bar.renderText(QStringLiteral("   ")).isNull());
    }
};

MORVATELLE_TEST_MAIN(TestTextTool)
#include "tst_texttool.moc"
