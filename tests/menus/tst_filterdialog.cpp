/*
 * Drives the modal filter dialog for kinds 0 to 11 and compares its rows, its running preview and
 * the recorded history step with values worked out here. A test passes run() a callback; since
 * exec() blocks, a polling timer calls it from inside the dialog's own event loop, and the
 * callback has to get the dialog closed so that exec() can return. Expected parameters come from
 * slider positions by way of scalesOf(), valueAt() and expectedFilter(), and are compared as
 * serialized bytes with what the canvas holds. The tests share m_work, which is rebuilt for every
 * test row and reached by the dialog through the current work source of the tools. Images and undo
 * counts taken before a run are compared with those after it, because the preview has ended by
 * then.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "menus/UIFilterDialog.h"
#include "menus/UIFilterSliderItem.h"
#include "services/Setting.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "widgets/FramelessDialog.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/QyxSlider.h"
#include "widgets/Tools.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

using Message = google::protobuf::Message;
using MessagePtr = std::shared_ptr<Message>;

constexpr int TimeoutMs = 20000;

/// Runs `act` once on the first modal box of type `Box` that is on the screen.
template <typename Box>
class WhileShown
{
public:
    // Has to be constructed before the blocking exec() it watches, as the timer only fires once
    // that call runs its event loop. The connection captures `this`, but ends with the member
    // timer, so it can't outlive the object.
    explicit WhileShown(std::function<void(Box *)> act)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, act] {
            auto *box = qobject_cast<Box *>(QApplication::activeModalWidget());
            // A dialog can be the active modal widget before its window is on the screen. Waiting
            // for exposure means that `act` finds a window that is laid out, which the slider
            // widths and row positions read by the tests depend on.
            if (box && box->windowHandle() && box->windowHandle()->isExposed()) {
                // The timer stops before `act` runs, because `act` may process events itself and a
                // further tick would start it a second time. The flag is set first too, so an
                // `act` that returns early on a failed check still counts as run.
                m_poll.stop();
                m_ran = true;
                act(box);
            }
        });
        // Polls every 20 ms until a matching box turns up. If none does, the timer simply ends
        // with this object and ran() stays false.
        m_poll.start(20);
    }
    bool ran() const { return m_ran; }

private:
    QTimer m_poll;
    bool m_ran = false;
};

/// Rejects the dialog on leaving the scope unless something closed it already, so that a failed check ends the run.
auto closesAnyway(QDialog *dialog)
{
    return qScopeGuard([dialog] {
        // By this time `act` may have clicked a button that closed the dialog. The pointer is
        // still valid then, because the dialog lives on the stack of run() until exec() has
        // returned, which can't happen before `act` does.
        if (dialog->isVisible())
            dialog->reject();
    });
}

/// The rows of the dialog, top to bottom.
QList<UIFilterSliderItem *> rowsOf(QWidget *dialog)
{
    // findChildren() follows the object tree, which need not match the layout, so the rows are
    // sorted by where they appear. Tests index the result with the same numbers as scalesOf() and
    // the expected rows.
    QList<UIFilterSliderItem *> rows = dialog->findChildren<UIFilterSliderItem *>();
    std::sort(rows.begin(), rows.end(), [dialog](QWidget *a, QWidget *b) {
        // Both positions are mapped into the dialog, since y() alone is relative to a row's own
        // parent.
        return a->mapTo(dialog, QPoint()).y() < b->mapTo(dialog, QPoint()).y();
    });
    return rows;
}

// Returns the first check box with exactly this text, or null if there is none, so callers check
// the result before using it.
QCheckBox *checkBox(QWidget *dialog, const QString &text)
{
    for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// Sends one left-button event straight to the widget at half its height, with `x` in the widget's
// own coordinates. The delivery is synchronous, so the effect can be checked as soon as this
// returns.
void mouse(QWidget *widget, QEvent::Type type, int x)
{
    const QPoint at(x, widget->height() / 2);
    // Qt keeps the button that caused an event apart from the buttons held during it. A move is
    // caused by no button while the left one is held; a release is caused by the left one, which
    // is then no longer held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

/// Presses the slider at `fromX`, drags it to `toX` and lets it go there.
void dragSlider(QyxSlider *slider, int fromX, int toX)
{
    // The three events are sent in the order of a real drag. Without the release the row would
    // keep its old value and no new preview would start, as aDragPreviewsOnRelease() shows.
    mouse(slider, QEvent::MouseButtonPress, fromX);
    mouse(slider, QEvent::MouseMove, toX);
    mouse(slider, QEvent::MouseButtonRelease, toX);
}

/// What a row at `position` stands for, worked out as the row does.
float valueAt(int position, int steps, float min)
{
    // Stays in single precision and divides before adding, because the result is later compared
    // byte for byte after serialization. For example, position 1500 with 100 steps and minimum 0
    // gives 15, and position 200 with 200 steps and minimum -1 gives 0.
    return float(position) / float(steps) + min;
}

/// The steps per unit and minimum of each row of each kind, to turn slider positions into values.
struct RowScale
{
    int steps;
    float min;
};

// The entries are in the order of rowsOf(), top to bottom. Kinds 0 and 7 have no rows and get an
// empty list, as does a kind that is not listed, so the result must not be indexed for them.
QVector<RowScale> scalesOf(int kind)
{
    switch (kind) {
    case 1:
        return {{1, 0}};
    case 2:
        // With 628 steps per unit, the last hue position 3945 gives 3945 / 628 = 6.28. The third
        // row is the one that goes below zero: its positions 0 to 400 cover -1 to 1.
        return {{628, 0}, {200, 0}, {200, -1}, {200, 0}};
    case 3:
        // The minimum is added after the division, so position 0 is not the value 0 here. The
        // first row runs from 0.1 to 289 / 100 + 0.1 = 2.99, and the second from 5 to 9500 / 100 +
        // 5 = 100.
        return {{100, 0.1f}, {100, 5}};
    case 4:
        return {{100, 0}};
    case 5:
        return {{100, 0}, {100, 5}};
    case 6:
        return {{1, 0}};
    case 8:
        return {{100, 0}};
    case 9:
        return {{100, 0}};
    case 10:
        return {{10, 0}};
    case 11:
        return {{10, 0}};
    }
    return {};
}

/// The filter and its parameters that the dialog of `kind` must hand to the canvas for these values of its rows.
std::pair<int, MessagePtr> expectedFilter(int kind, const QVector<float> &v, bool hideGrid = false,
                                          bool colourGrid = false)
{
    // `v` needs one value per row of the kind, since the cases index it without checking its size.
    // The two flags matter to kind 3 alone.
    switch (kind) {
    case 0:
        return {FilterAction::BRIGHT_TO_TRANS, std::make_shared<FilterAction::NoneParams>()};
    case 1: {
        auto params = std::make_shared<FilterAction::GaussianBlurParams>();
        params->set_blursize(1);
        // The field takes a whole number, so the row's value is cut, not rounded. The spread of
        // kind 5 and the size of kind 6 are handled in the same way.
        params->set_blurstep(int(v[0]));
        return {FilterAction::GAUSSIAN_BLUR, params};
    }
    case 2: {
        auto params = std::make_shared<FilterAction::ColorElementsParams>();
        params->set_hue(v[0]);
        params->set_saturation(v[1]);
        params->set_brightness(v[2]);
        params->set_contrast(v[3]);
        return {FilterAction::ColorElements, params};
    }
    case 3: {
        auto params = std::make_shared<FilterAction::GridParams>();
        // The check box that hides the grid ends up in the getline field, while the colour box has
        // a field of its own name.
        params->set_getline(hideGrid);
        params->set_edgew(v[0]);
        params->set_griddist(v[1]);
        params->set_colorgrid(colourGrid);
        return {FilterAction::Grid, params};
    }
    case 4: {
        auto params = std::make_shared<FilterAction::GrainParams>();
        params->set_strength(v[0]);
        return {FilterAction::Grain, params};
    }
    case 5: {
        auto params = std::make_shared<FilterAction::BloomParams>();
        params->set_lighten(v[0]);
        params->set_spreadten(int(v[1]));
        return {FilterAction::Bloom, params};
    }
    case 6: {
        auto params = std::make_shared<FilterAction::MosaicParams>();
        params->set_size(int(v[0]));
        return {FilterAction::MOSAIC, params};
    }
    case 7:
        return {FilterAction::OPPOSITION, std::make_shared<FilterAction::NoneParams>()};
    case 8: {
        auto params = std::make_shared<FilterAction::SharpenParams>();
        params->set_sharpness(v[0]);
        return {FilterAction::SHARPEN, params};
    }
    case 9: {
        auto params = std::make_shared<FilterAction::DispersionParams>();
        params->set_strength(v[0]);
        // No row sets the centre, yet it has to be filled in here: the comparison covers the whole
        // serialized message, not just the strength.
        params->set_centerx(0.5f);
        params->set_centery(0.5f);
        return {FilterAction::DISPERSION, params};
    }
    case 10:
    case 11: {
        // Both kinds use the same parameter message, so only the filter type tells them apart.
        auto params = std::make_shared<FilterAction::SimpleParams>();
        params->set_strength(v[0]);
        return {kind == 10 ? FilterAction::OIL : FilterAction::EMBOSS, params};
    }
    }
    // Reached for a kind outside 0 to 11. VERIFY_PREVIEW dereferences the message, so it must not
    // be given this result.
    return {-1, nullptr};
}

/// The type and the unpacked parameters, readable in a failure message.
QString describe(int type, const google::protobuf::Any *params, const Message &shape)
{
    // New() creates an empty message of the same concrete type as `shape`, which is why one
    // function can print every parameter type. With null `params` it stays empty and only the type
    // is worth reading.
    std::unique_ptr<Message> copy(shape.New());
    if (params)
        copy->ParseFromString(params->value());
    return QString("%1 {%2}").arg(type).arg(QString::fromStdString(copy->ShortDebugString()));
}

/// A shown work with a noisy, opaque picture on its active layer, reached by the tools as the current work.
class FilterWork : public ShownWork
{
public:
    FilterWork()
    {
        // ARGB32 is not premultiplied, so the loop below can set alpha to full without touching
        // the colour bits. The later change to the premultiplied format then keeps the colours as
        // well, because alpha is 255 everywhere.
        QImage picture = noisePicture(300, 200, 5).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, picture.pixel(x, y) | 0xFF000000);
        }
        // The guard lives to the end of the constructor and so covers the write and the calls
        // after it. layerImage() and previewImage() take one before reading pixels for the same
        // reason.
        const ContextUseGuard context(canvas());
        Layer *layer = canvas()->activeLayer(0);
        writeImage(*layer->canvas(), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // The pixels were written directly into the layer's canvas, so the whole rectangle is
        // reported as changed by hand and the layers are invalidated afterwards.
        layer->setDirtyRect(layer->canvas()->rect(), true);
        canvas()->invalidateAllLayers();
    }
    Q_DISABLE_COPY_MOVE(FilterWork)

    int undoSteps() const { return int(canvas()->history()->memberHistory(0).undoList.size()); }
    QImage layerImage() const
    {
        const ContextUseGuard context(canvas());
        return premultipliedImage(*canvas()->activeLayer(0)->canvas());
    }
    // The preview is read from the stroke canvas of member 0, not from the layer's own canvas.
    // That is what lets a test see changed preview pixels while the layer is still as it was.
    QImage previewImage() const
    {
        const ContextUseGuard context(canvas());
        return premultipliedImage(*canvas()->memberStroke(0)->strokeCanvas);
    }
    /// Whether the running preview is of `type` with exactly these parameters.
    bool previews(int type, const Message &params) const
    {
        // Null when no preview runs, which counts as no match. Comparing bytes makes the match
        // exact: an edge width of 0.99 in place of 1 is a failure even though the two look alike
        // on the screen.
        const google::protobuf::Any *running = canvas()->filterPreviewParams();
        return canvas()->filterPreviewType() == type && running && running->value() == params.SerializeAsString();
    }
    QString previewText(const Message &shape) const
    {
        return describe(canvas()->filterPreviewType(), canvas()->filterPreviewParams(), shape);
    }
};

// Has to be a macro so that a failure is reported at the caller's line and returns from the
// caller. `expected` is evaluated several times, so it must have no side effects. The section()
// call keeps just the type number of describe(), turning "4 {}" into "4", before the expected
// parameters are added.
#define VERIFY_PREVIEW(work, expected)                                                                                 \
    QVERIFY2((work).previews((expected).first, *(expected).second),                                                    \
             qPrintable((work).previewText(*(expected).second) + " instead of "                                        \
                        + describe((expected).first, nullptr, *(expected).second).section(' ', 0, 0) + " {"            \
                        + QString::fromStdString((expected).second->ShortDebugString()) + "}"))

// `lastPosition` and `position` are raw slider steps, whereas `text` is the value shown with two
// decimals. The grain row, for instance, has position 1500 and text "15.00".
struct ExpectedRow
{
    QString label;
    int lastPosition;
    int position;
    QString text;
};

} // namespace

// Lets the row list be stored in a test data column and fetched again. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QVector<ExpectedRow>)

class TestFilterDialog : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Holds the work of the current test row only: init() makes it and cleanup() destroys it, so
    // no history or pixels carry over.
    std::unique_ptr<FilterWork> m_work;

    /// Runs the dialog of `kind`, doing `act` while it is open; false when `act` never ran.
    static bool run(int kind, const std::function<void(FramelessDialog *)> &act)
    {
        // Watches for FramelessDialog, not UIFilterDialog, so that a notice shown in place of the
        // filter dialog is caught too; refusals() relies on this. exec() doesn't return until
        // something closes the box, so `act` must do that on every path, failed checks included.
        WhileShown<FramelessDialog> shown(act);
        UIFilterDialog dialog;
        dialog.exec(kind);
        return shown.ran();
    }

private slots:
    void initTestCase()
    {
        startEngine(1);
        useFreshDataFolder(m_folder);
        CanvasDriver::resetTools();
    }

    // Qt calls this before every data row. Both settings are reset here because refusals() changes
    // them and does not put them back.
    void init()
    {
        appSetting()->menu.showAnimation = false;
        appSetting()->runTime.isPlayingAnimation = false;
        m_work = std::make_unique<FilterWork>();
        // The source holds a QPointer, so it yields null once the work is gone instead of a
        // dangling pointer.
        appTools()->setCurrentWorkSource([work = QPointer<EngineWork>(m_work->work())] { return work.data(); });
    }

    // The source is cleared before the work is destroyed, so nothing can ask the tools for a work
    // that is halfway through its destruction.
    void cleanup()
    {
        appTools()->setCurrentWorkSource({});
        m_work.reset();
    }

    void opensWithTheRowsOfItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVector<ExpectedRow>>("rows");
        QTest::addColumn<QVector<float>>("initial");
        // False only skips the pixel check. It is used for kinds whose starting values may leave
        // the picture as it is, such as a blur of 0, and does not assert that the pixels are
        // equal.
        QTest::addColumn<bool>("previewChangesPixels");

        QTest::newRow("brightness to transparency")
            << 0 << "亮度转透明度" << QVector<ExpectedRow>{} << QVector<float>{} << true;
        QTest::newRow("gaussian blur") << 1 << "高斯模糊" << QVector<ExpectedRow>{{"模糊度", 15, 0, "0.00"}}
                                       << QVector<float>{0} << false;
        // Three rows start in the middle of their 400 positions: 200 / 200 = 1 for the second and
        // fourth, and 200 / 200 - 1 = 0 for the third.
        QTest::newRow("colour elements") << 2 << "色相/饱和度/明度/对比度"
                                         << QVector<ExpectedRow>{{"色相", 3945, 0, "0.00"},
                                                                 {"饱和度", 400, 200, "1.00"},
                                                                 {"明度", 400, 200, "0.00"},
                                                                 {"对比度", 400, 200, "1.00"}}
                                         << QVector<float>{0, 1, 0, 1} << false;
        // Single precision holds 0.1 a little above itself: the row starts one position early and shows 0.99, while
        // the first preview takes its starting value 1.
        QTest::newRow("grid") << 3 << "网格/线稿"
                              << QVector<ExpectedRow>{{"轮廓宽度", 289, 89, "0.99"}, {"网格间距", 9500, 500, "10.00"}}
                              << QVector<float>{1, 10} << true;
        QTest::newRow("grain") << 4 << "颗粒" << QVector<ExpectedRow>{{"强度", 6000, 1500, "15.00"}}
                               << QVector<float>{15} << true;
        // The second row starts at position 0 but shows 5.00, because its minimum of 5 is added to
        // 0 / 100.
        QTest::newRow("bloom") << 5 << "发光"
                               << QVector<ExpectedRow>{{"发光度", 100, 60, "0.60"}, {"扩散度", 1500, 0, "5.00"}}
                               << QVector<float>{0.6f, 5} << true;
        QTest::newRow("mosaic") << 6 << "马赛克" << QVector<ExpectedRow>{{"大小", 60, 0, "0.00"}} << QVector<float>{0}
                                << false;
        QTest::newRow("inversion") << 7 << "反相" << QVector<ExpectedRow>{} << QVector<float>{} << true;
        QTest::newRow("sharpen") << 8 << "锐化" << QVector<ExpectedRow>{{"锐化度", 300, 0, "0.00"}} << QVector<float>{0}
                                 << false;
        QTest::newRow("dispersion") << 9 << "色散" << QVector<ExpectedRow>{{"强度", 2000, 1500, "15.00"}}
                                    << QVector<float>{15} << true;
        // This kind has 10 steps per unit, so position 25 is 2.5 and the last position 100 is 10.
        QTest::newRow("oil") << 10 << "油画" << QVector<ExpectedRow>{{"强度", 100, 25, "2.50"}} << QVector<float>{2.5f}
                             << true;
        QTest::newRow("emboss") << 11 << "浮雕" << QVector<ExpectedRow>{{"强度", 30, 0, "0.00"}} << QVector<float>{0}
                                << false;
    }

    /// The title, the rows and their starting values, and the preview that runs as soon as the dialog is open. The
    /// dialog is then cancelled, which leaves the layer as it was.
    void opensWithTheRowsOfItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QVector<ExpectedRow>, rows);
        QFETCH(QVector<float>, initial);
        QFETCH(bool, previewChangesPixels);
        FilterWork &work = *m_work;
        const QImage before = work.layerImage();
        const int steps = work.undoSteps();

        // A failed check inside the callback returns from the callback alone. The dialog is then
        // closed by the guard, run() still returns true, and the checks after it are carried out
        // as well.
        QVERIFY(run(kind, [&](FramelessDialog *dialog) {
            const auto cancel = closesAnyway(dialog);
            QCOMPARE(dialog->windowTitle(), title);
            QCOMPARE(dialog->findChild<QLabel *>("dialog-title")->text(), title);
            QVERIFY(dialog->findChild<QPushButton *>("dialog-close"));
            QVERIFY(findButton(dialog, "确定"));
            QVERIFY(findButton(dialog, "取消"));

            const QList<UIFilterSliderItem *> shown = rowsOf(dialog);
            // Has to come before the loop, which indexes `shown` by the size of the expected list.
            QCOMPARE(shown.size(), rows.size());
            for (int index = 0; index < rows.size(); ++index) {
                UIFilterSliderItem *row = shown[index];
                QCOMPARE(row->findChild<QLabel *>("lb-14-4-2")->text(), rows[index].label);
                QCOMPARE(row->slider()->minimum(), 0);
                QCOMPARE(row->slider()->maximum(), rows[index].lastPosition);
                QCOMPARE(row->slider()->value(), rows[index].position);
                QCOMPARE(row->valueBox()->text(), rows[index].text);
                QVERIFY(row->valueBox()->isReadOnly());
                QCOMPARE(row->height(), 40);
                QVERIFY(row->isVisible());
            }
            QCOMPARE(dialog->findChildren<QCheckBox *>().size(), kind == 3 ? 2 : 0);

            // Uses the separate list of starting values and not the slider positions, since the
            // two differ for the first row of kind 3.
            VERIFY_PREVIEW(work, expectedFilter(kind, initial));
            if (previewChangesPixels)
                QVERIFY(largestDifference(work.previewImage(), before) > 0);
            QVERIFY(dialog->grab().save(TestEnvironment::artifactPath(QString("filter-dialog-%1.png").arg(kind))));
        }));
        // run() has returned, so the dialog is gone. Cancelling must have ended the preview, kept
        // every pixel and added no history step.
        QVERIFY(!work->isFilterPreviewed());
        QCOMPARE(largestDifference(work.layerImage(), before), 0);
        QCOMPARE(work.undoSteps(), steps);
    }

    void okAppliesTheLastPreviewAsOneStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row"); // the row dragged, -1 for none
        QTest::addColumn<bool>("toEnd"); // to the far right, or else to the far left
        QTest::addColumn<QString>("text");

        // With row -1 nothing is dragged and `text` is not looked at; 确定 then applies the preview
        // of the starting values.
        QTest::newRow("brightness to transparency") << 0 << -1 << false << "";
        QTest::newRow("gaussian blur") << 1 << 0 << true << "15.00";
        QTest::newRow("colour elements hue") << 2 << 0 << true << "6.28";
        QTest::newRow("colour elements brightness") << 2 << 2 << false << "-1.00";
        QTest::newRow("colour elements brightness up") << 2 << 2 << true << "1.00";
        // The far right is position 289, and 289 / 100 + 0.1 = 2.99. The next row goes to the far
        // left, where 0 / 100 + 5 = 5.00.
        QTest::newRow("grid edge") << 3 << 0 << true << "2.99";
        QTest::newRow("grid distance") << 3 << 1 << false << "5.00";
        QTest::newRow("grain") << 4 << 0 << true << "60.00";
        QTest::newRow("grain untouched") << 4 << -1 << false << "";
        QTest::newRow("bloom spread") << 5 << 1 << true << "20.00";
        QTest::newRow("mosaic") << 6 << 0 << true << "60.00";
        QTest::newRow("inversion") << 7 << -1 << false << "";
        QTest::newRow("sharpen") << 8 << 0 << true << "3.00";
        QTest::newRow("dispersion") << 9 << 0 << false << "0.00";
        QTest::newRow("oil") << 10 << 0 << true << "10.00";
        QTest::newRow("emboss") << 11 << 0 << true << "3.00";
    }

    /// A release at an end of a row renders once more with the new value; 确定 writes what the preview showed into
    /// the layer as one filter step of the history, which undo takes back.
    void okAppliesTheLastPreviewAsOneStep()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(bool, toEnd);
        QFETCH(QString, text);
        FilterWork &work = *m_work;
        const QImage before = work.layerImage();
        const int steps = work.undoSteps();
        // Filled in while the dialog is open and checked after it has closed, when the preview can
        // no longer be read.
        std::pair<int, MessagePtr> expected;
        QImage previewed;

        QVERIFY(run(kind, [&](FramelessDialog *dialog) {
            // The click happens when the callback ends, so after `previewed` has been taken. It
            // also happens when a check fails, which keeps exec() from blocking forever.
            const auto ok = qScopeGuard([dialog] { buttonOf(dialog, "确定")->click(); });
            const QList<UIFilterSliderItem *> rows = rowsOf(dialog);
            const QVector<RowScale> scales = scalesOf(kind);
            QVector<float> values;
            for (int index = 0; index < rows.size(); ++index) {
                // Read before the drag, so rows that are not dragged keep their starting values in
                // the expected message.
                values << valueAt(rows[index]->slider()->value(), scales[index].steps, scales[index].min);
            }
            // The grid's edge width starts at 1, not at the 0.99 that its row shows.
            if (kind == 3)
                values[0] = 1;
            if (row >= 0) {
                QyxSlider *slider = rows[row]->slider();
                // The press is in the middle, so the drag has a distance to cover even for rows
                // that already start at the left end. Letting go at x = width() or x = 0 must land
                // exactly on the last or the first position.
                dragSlider(slider, slider->width() / 2, toEnd ? slider->width() : 0);
                QCOMPARE(slider->value(), toEnd ? slider->maximum() : 0);
                QCOMPARE(rows[row]->valueBox()->text(), text);
                // Only the dragged row is replaced. Dragging the grid distance to the left, for
                // example, expects an edge width of 1 together with a distance of 5.
                values[row] = valueAt(slider->value(), scales[row].steps, scales[row].min);
            }
            expected = expectedFilter(kind, values);
            VERIFY_PREVIEW(work, expected);
            previewed = work.previewImage();
        }));

        QVERIFY(!work->isFilterPreviewed());
        // Exactly one step is expected, although a dragged row caused a second preview before 确定.
        QCOMPARE(work.undoSteps(), steps + 1);
        const std::optional<FilterAction> recorded = unpackMessage<FilterAction>(work.lastAction());
        QVERIFY(recorded);
        QCOMPARE(int(recorded->type()), expected.first);
        QCOMPARE(QString::fromStdString(recorded->params().value()),
                 QString::fromStdString(expected.second->SerializeAsString()));
        // A largest difference of 0 means that applying gave the very pixels of the last preview.
        QCOMPARE(largestDifference(work.layerImage(), previewed), 0);
        work.settle();
        QVERIFY(work.undo());
        QCOMPARE(largestDifference(work.layerImage(), before), 0);
    }

    /// The row follows the slider only when it is let go: a drag moves the handle, and neither the box nor the
    /// preview changes until the release, which renders once with the value of the release position.
    void aDragPreviewsOnRelease()
    {
        FilterWork &work = *m_work;
        QVERIFY(run(4, [&](FramelessDialog *dialog) {
            const auto cancel = closesAnyway(dialog);
            UIFilterSliderItem *row = rowsOf(dialog).value(0);
            QyxSlider *slider = row->slider();
            // Kept so that its address can be compared during the drag: the same pointer shows
            // that the preview was not replaced, even by one with equal parameters.
            const google::protobuf::Any *first = work->filterPreviewParams();
            QVERIFY(first);

            const int handle = slider->width() / 4; // where 15 of 0 .. 60 sits
            mouse(slider, QEvent::MouseButtonPress, handle);
            // Five eighths of the width is near 6000 * 5 / 8 = 3750, or a value of 37.5. The
            // bounds of 3000 here and of 30 to 45 after the release leave room for how pixels map
            // to positions.
            mouse(slider, QEvent::MouseMove, slider->width() * 5 / 8);
            QVERIFY(slider->value() > 3000);
            QCOMPARE(row->valueBox()->text(), "15.00");
            QCOMPARE(work->filterPreviewParams(), first);
            VERIFY_PREVIEW(work, expectedFilter(4, {15}));

            mouse(slider, QEvent::MouseButtonRelease, slider->width() * 5 / 8);
            // Taken from the position the slider really reached, because the exact one depends on
            // its width in pixels. The box and the preview must then agree with this value.
            const float value = valueAt(slider->value(), 100, 0);
            QVERIFY(value > 30 && value < 45);
            QCOMPARE(row->valueBox()->text(), QString::number(double(value), 'f', 2));
            VERIFY_PREVIEW(work, expectedFilter(4, {value}));
        }));
    }

    void closingTheDialog_data()
    {
        QTest::addColumn<QString>("how");
        // Tells whether the run should leave one more history step and the previewed pixels in the
        // layer, or no trace at all.
        QTest::addColumn<bool>("applied");
        QTest::newRow("取消") << "cancel" << false;
        QTest::newRow("close button") << "close" << false;
        QTest::newRow("Esc") << "escape" << false;
        QTest::newRow("Return") << "return" << true;
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("确定") << "ok" << true;
    }

    /// Every way of closing other than 确定, Return and Enter drops the preview and leaves the layer untouched.
    void closingTheDialog()
    {
        QFETCH(QString, how);
        QFETCH(bool, applied);
        FilterWork &work = *m_work;
        const QImage before = work.layerImage();
        const int steps = work.undoSteps();
        QImage previewed;

        QVERIFY(run(8, [&](FramelessDialog *dialog) {
            const auto closes = closesAnyway(dialog);
            QyxSlider *slider = rowsOf(dialog).value(0)->slider();
            // This kind starts at 0, where the preview may look just like the layer. Dragging to
            // the end makes the two differ, so that an applied filter can be told from a dropped
            // one.
            dragSlider(slider, 0, slider->width());
            // Must be taken before the dialog is closed, as closing ends the preview.
            previewed = work.previewImage();
            if (how == "cancel")
                buttonOf(dialog, "取消")->click();
            else if (how == "close")
                dialog->findChild<QPushButton *>("dialog-close")->click();
            else if (how == "ok")
                buttonOf(dialog, "确定")->click();
            else
                QTest::keyClick(dialog, how == "escape"   ? Qt::Key_Escape
                                        : how == "return" ? Qt::Key_Return
                                                          : Qt::Key_Enter);
        }));
        // Makes sure the comparison with the layer below means something: if the preview equalled
        // the original, both outcomes would pass.
        QVERIFY(largestDifference(previewed, before) > 0);
        QVERIFY(!work->isFilterPreviewed());
        QCOMPARE(work.undoSteps(), steps + (applied ? 1 : 0));
        QCOMPARE(largestDifference(work.layerImage(), applied ? previewed : before), 0);
        if (applied)
            QCOMPARE(unpackMessage<FilterAction>(work.lastAction())->type(), FilterAction::SHARPEN);
    }

    /// Each check box previews at once with every current value; 确定 records the last combination.
    void theGridCheckBoxes()
    {
        FilterWork &work = *m_work;
        QVERIFY(run(3, [&](FramelessDialog *dialog) {
            const auto ok = qScopeGuard([dialog] { buttonOf(dialog, "确定")->click(); });
            QCheckBox *hide = checkBox(dialog, "隐藏网格");
            QCheckBox *colour = checkBox(dialog, "彩色网格");
            // Returns before either pointer is used if a check box is missing; the guard above
            // still closes the dialog.
            QVERIFY(hide && colour);
            QVERIFY(!hide->isChecked() && !colour->isChecked());
            // Checks the layout: the hiding box is left of the colour box and lies below the last
            // slider row.
            QVERIFY(hide->mapTo(dialog, QPoint()).x() < colour->mapTo(dialog, QPoint()).x());
            QVERIFY(hide->mapTo(dialog, QPoint()).y() > rowsOf(dialog).last()->mapTo(dialog, QPoint()).y());

            // Clicks near the left edge, on the box itself, because a QCheckBox does not react to
            // clicks in the empty space beyond its label.
            QTest::mouseClick(hide, Qt::LeftButton, {}, QPoint(5, hide->height() / 2));
            QVERIFY(hide->isChecked());
            // The expected edge width is 1 although the row shows 0.99: a click on a check box
            // must not read the value back from the slider.
            VERIFY_PREVIEW(work, expectedFilter(3, {1, 10}, true, false));

            QyxSlider *distance = rowsOf(dialog)[1]->slider();
            // The far right is position 9500, so the distance becomes 9500 / 100 + 5 = 100. The
            // flag set by the first click has to survive this change.
            dragSlider(distance, 0, distance->width());
            VERIFY_PREVIEW(work, expectedFilter(3, {1, 100}, true, false));

            QTest::mouseClick(colour, Qt::LeftButton, {}, QPoint(5, colour->height() / 2));
            VERIFY_PREVIEW(work, expectedFilter(3, {1, 100}, true, true));
            // The second click on this box clears it again, which leaves only the colour flag for
            // the preview and for the recorded step.
            QTest::mouseClick(hide, Qt::LeftButton, {}, QPoint(5, hide->height() / 2));
            VERIFY_PREVIEW(work, expectedFilter(3, {1, 100}, false, true));
        }));
        const std::optional<FilterAction> recorded = unpackMessage<FilterAction>(work.lastAction());
        QVERIFY(recorded);
        QCOMPARE(recorded->type(), FilterAction::Grid);
        QCOMPARE(QString::fromStdString(recorded->params().value()),
                 QString::fromStdString(expectedFilter(3, {1, 100}, false, true).second->SerializeAsString()));
    }

    /// The values live for one run only.
    void aSecondRunStartsAtTheInitialValues()
    {
        FilterWork &work = *m_work;
        QVERIFY(run(4, [&](FramelessDialog *dialog) {
            const auto closes = closesAnyway(dialog);
            QyxSlider *slider = rowsOf(dialog).value(0)->slider();
            dragSlider(slider, 0, slider->width());
            // The first run is accepted, not cancelled, so that even a value of 60 that was
            // applied must not come back in the second run.
            buttonOf(dialog, "确定")->click();
        }));
        QVERIFY(run(4, [&](FramelessDialog *dialog) {
            const auto cancel = closesAnyway(dialog);
            UIFilterSliderItem *row = rowsOf(dialog).value(0);
            QCOMPARE(row->slider()->value(), 1500);
            QCOMPARE(row->valueBox()->text(), "15.00");
            VERIFY_PREVIEW(work, expectedFilter(4, {15}));
        }));
    }

    // An empty notice means that the filter dialog itself should open. The second row shows that a
    // missing work is reported ahead of a playing animation, and the fourth that the playing flag
    // does not count while the timeline is off.
    void refusals_data()
    {
        QTest::addColumn<bool>("withWork");
        QTest::addColumn<bool>("timelineOn");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no work") << false << false << false << "当前没有打开的作品文件！";
        QTest::newRow("no work while playing") << false << true << true << "当前没有打开的作品文件！";
        QTest::newRow("animation playing") << true << true << true << "请先停止播放动画！";
        QTest::newRow("timeline off") << true << false << true << "";
        QTest::newRow("timeline stopped") << true << true << false << "";
    }

    /// Without a work, or while the open timeline plays, a notice with only 确定 comes instead of the dialog.
    void refusals()
    {
        QFETCH(bool, withWork);
        QFETCH(bool, timelineOn);
        QFETCH(bool, playing);
        QFETCH(QString, notice);
        if (!withWork)
            appTools()->setCurrentWorkSource({});
        appSetting()->menu.showAnimation = timelineOn;
        appSetting()->runTime.isPlayingAnimation = playing;
        const QImage before = m_work->layerImage();

        QString shownText;
        QString shownTitle;
        bool filterDialog = false;
        // Starts out true so that the check for a missing 取消 button can pass only if a notice was
        // really examined.
        bool withCancel = true;
        QVERIFY(run(6, [&](FramelessDialog *dialog) {
            const auto closes = closesAnyway(dialog);
            // Both the notice and the filter dialog arrive here as a FramelessDialog, so the cast
            // decides which one was opened.
            if (auto *box = qobject_cast<QyxMessageBox *>(dialog)) {
                shownText = box->findChild<QLabel *>("message-text")->text();
                shownTitle = box->windowTitle();
                withCancel = findButton(box, "取消") != nullptr;
                buttonOf(box, "确定")->click();
            } else {
                filterDialog = true;
                QVERIFY((*m_work)->isFilterPreviewed());
                dialog->reject();
            }
        }));
        QCOMPARE(shownText, notice);
        // Ties the two outcomes together: the filter dialog has to open exactly when no notice is
        // expected.
        QCOMPARE(filterDialog, notice.isEmpty());
        if (!notice.isEmpty()) {
            QCOMPARE(shownTitle, "提示");
            QVERIFY(!withCancel);
        }
        QVERIFY(!(*m_work)->isFilterPreviewed());
        QCOMPARE(largestDifference(m_work->layerImage(), before), 0);
    }

    /// A kind that names no filter opens nothing and touches no work.
    void otherKindsShowNothing()
    {
        const int steps = m_work->undoSteps();
        // Tries the values next to both ends of the valid range 0 to 11, and one far outside it.
        for (int kind : {-1, 12, 100}) {
            bool shown = false;
            // Watches for any QDialog, so a notice would be noticed as well as the filter dialog.
            // An unexpected one is rejected to let exec() return, and the check below then fails.
            WhileShown<QDialog> any([&shown](QDialog *dialog) {
                shown = true;
                dialog->reject();
            });
            UIFilterDialog dialog;
            dialog.exec(kind);
            QCoreApplication::processEvents();
            QVERIFY(!shown);
            QVERIFY(!(*m_work)->isFilterPreviewed());
        }
        QCOMPARE(m_work->undoSteps(), steps);
    }

    /// A work that goes away while the dialog is open gets nothing more, and neither does the work that is current
    /// after it: changes and 确定 then reach no work.
    void aWorkClosedWhileOpen()
    {
        // Held by a pointer of its own so that it can be destroyed in the middle of the run, while
        // m_work lives on as the other work.
        auto doomed = std::make_unique<FilterWork>();
        QPointer<EngineWork> doomedWork = doomed->work();
        EngineWork *other = m_work->work();
        // Once the first work is gone, the source hands out the other one. A dialog that asked for
        // the current work again instead of staying with the one it opened on would then change
        // m_work, which the later checks would show.
        appTools()->setCurrentWorkSource([doomedWork, other] { return doomedWork ? doomedWork.data() : other; });
        const QImage before = m_work->layerImage();
        const int steps = m_work->undoSteps();

        QVERIFY(run(4, [&](FramelessDialog *dialog) {
            const auto closes = closesAnyway(dialog);
            QVERIFY((*doomed)->isFilterPreviewed());
            // Destroys the work while its preview is still running; the null QPointer on the next
            // line confirms that the engine's work object really is gone.
            doomed.reset();
            QVERIFY(!doomedWork);
            QyxSlider *slider = rowsOf(dialog).value(0)->slider();
            dragSlider(slider, 0, slider->width());
            // The drag ends with a release, which would normally start a preview. None may appear
            // on the work that is current now.
            QVERIFY(!(*m_work)->isFilterPreviewed());
            buttonOf(dialog, "确定")->click();
        }));
        // Checked again after 确定, which must close the dialog without writing a step or a pixel to
        // the remaining work.
        QVERIFY(!(*m_work)->isFilterPreviewed());
        QCOMPARE(m_work->undoSteps(), steps);
        QCOMPARE(largestDifference(m_work->layerImage(), before), 0);
    }
};

// The class uses Q_OBJECT inside a source file, so its generated moc code is included at the very
// end, once the class is complete.
MORVATELLE_TEST_MAIN(TestFilterDialog)
#include "tst_filterdialog.moc"
