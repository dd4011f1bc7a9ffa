/*
 * Drives a set of custom controls and checks their state, their signals and, in one test, the
 * pixels they paint. The tests build a control, record its signals with QSignalSpy and act on it
 * through setters, simulated mouse events or changed parameters. Much of the checking is about
 * whether a step emits or stays silent, so spies are emptied between steps. Two things are shared
 * beyond a single widget: the application settings behind the foreground and background swatches,
 * and the download hook of ImageWidget. Tests that touch these depend on their order or have to
 * put the state back.
 */
#include "engine/Params.h"
#include "engine/storage/EncryptedFile.h"
#include "services/Setting.h"
#include "tests/support/TestMain.h"
#include "widgets/AnchorWidget.h"
#include "widgets/ColorPicker.h"
#include "widgets/CustomWidget.h"
#include "widgets/FlowLayout.h"
#include "widgets/ForeBackColorSwitchButton.h"
#include "widgets/ImageSelector.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxSlider.h"
#include "widgets/RadioGroup.h"
#include "widgets/SwitchButton.h"
#include "widgets/UISliderItem.h"

#include <QBuffer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtMath>

#include <cmath>

namespace {
/// A picker that is handed its file instead of asking the user.
class GivenImageSelector : public ImageSelector
{
public:
    // Path returned in place of the user's choice; left empty, it plays the part of a cancelled
    // dialog.
    QString given;

protected:
    QString askForFile() override { return given; }
};

// Turns the recorded signals into the list of their first arguments and empties the spy, so that
// the next call sees just what was emitted since. A signal without arguments must not be passed
// in, because first() needs a non-empty list. Comparing the whole list checks the number of
// emissions as well as their values.
QList<int> firstInts(QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values.append(call.first().toInt());
    spy.clear();
    return values;
}
} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    // Without the "none" choice the group still starts with nothing current (-1), but once a
    // button has been checked the user can move the choice and not clear it. Indices follow the
    // order of addButton, so first, second and third are 0, 1 and 2.
    void radioGroupKeepsOneCurrentButton()
    {
        RadioGroup group(nullptr, false);
        QPushButton first, second, third;
        // addButton returns the group, which is what allows the chain. The fourth argument is the
        // text shown while the button is checked: "a" turns into "A" and back again below.
        group.addButton(&first, "a", QString(), "A")->addButton(&second, "b")->addButton(&third, "c");
        QCOMPARE(group.current(), -1);
        QVERIFY(!first.isChecked() && !second.isChecked() && !third.isChecked());
        QSignalSpy checked(&group, &RadioGroup::oneChecked);

        first.click();
        QCOMPARE(firstInts(checked), QList<int>{0});
        QCOMPARE(first.text(), QString("A"));
        third.click();
        QCOMPARE(firstInts(checked), QList<int>{2});
        QVERIFY(!first.isChecked() && third.isChecked());
        QCOMPARE(first.text(), QString("a"));

        // The user cannot uncheck the current button.
        third.click();
        QVERIFY(third.isChecked());
        QCOMPARE(group.current(), 2);
        QVERIFY(checked.isEmpty());

        // Setting the current one again says nothing; another one is reported.
        group.setCurrent(2);
        QVERIFY(checked.isEmpty());
        group.setCurrent(1);
        QCOMPARE(firstInts(checked), QList<int>{1});
        QVERIFY(second.isChecked() && !third.isChecked());

        // Out of range unchecks everything and is kept as the current index.
        group.setCurrent(7);
        QVERIFY(!first.isChecked() && !second.isChecked() && !third.isChecked());
        QCOMPARE(group.current(), 7);
        QVERIFY(checked.isEmpty());
        // Index 1 was current before the 7, yet it is reported here, because the comparison is
        // made with the stored 7 and not with the last valid button.
        group.setCurrent(1);
        QCOMPARE(firstInts(checked), QList<int>{1});
    }

    // With the "none" choice a click on the current button clears it and the index falls back to
    // -1. The clearing itself emits nothing: the spy holds a single 1 after two clicks, the one
    // from checking the button again.
    void radioGroupWithNoneLetsTheUserUncheck()
    {
        RadioGroup group(nullptr, true);
        QPushButton first, second;
        // The spy has to exist before the buttons are added, because adding the second one with
        // its last argument true checks it at once and emits its index.
        QSignalSpy checked(&group, &RadioGroup::oneChecked);
        group.addButton(&first, "a")->addButton(&second, "b", QString(), QString(), QString(), true);
        QCOMPARE(firstInts(checked), QList<int>{1});
        QVERIFY(second.isChecked());

        second.click();
        QVERIFY(!second.isChecked());
        QCOMPARE(group.current(), -1);
        second.click();
        QCOMPARE(firstInts(checked), QList<int>{1});
        // A button checked by its owner becomes the current one as well.
        first.setChecked(true);
        QCOMPARE(firstInts(checked), QList<int>{0});
        QVERIFY(!second.isChecked());
    }

    // statusChanged must fire for a real change of state alone: of the three setOn calls (false,
    // true, true) on a button that starts off, just the middle one counts.
    void switchButtonAnnouncesOnlyChanges()
    {
        SwitchButton button(false);
        QCOMPARE(button.size(), QSize(36, 24));
        QSignalSpy status(&button, &SwitchButton::statusChanged);
        button.setOn(false);
        QVERIFY(status.isEmpty());
        button.setOn(true);
        button.setOn(true);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.takeFirst().first().toBool(), true);

        // The press by itself toggles the switch; no release is sent. The right button is ignored.
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(!button.isOn());
        QCOMPARE(status.takeFirst().first().toBool(), false);
        QTest::mousePress(&button, Qt::RightButton);
        QVERIFY(status.isEmpty());
    }

    // The second argument of setValue decides whether a change is announced, but the value is
    // clamped to the range either way. The announced number is the clamped one, so 250 in a range
    // of 0 to 100 is reported as 100.
    void sliderClampsAndNotifiesOnlyWhenAsked()
    {
        QyxSlider slider;
        QCOMPARE(slider.minimum(), 0);
        QCOMPARE(slider.maximum(), 100);
        QSignalSpy changed(&slider, &QyxSlider::valueChanged);

        slider.setValue(40, false);
        QCOMPARE(slider.value(), 40);
        QVERIFY(changed.isEmpty());
        slider.setValue(250, true);
        QCOMPARE(slider.value(), 100);
        QCOMPARE(firstInts(changed), QList<int>{100});
        // Clamped onto the present value: no change to report.
        slider.setValue(300, true);
        QVERIFY(changed.isEmpty());
        slider.setValue(-5, true);
        QCOMPARE(firstInts(changed), QList<int>{0});

        // A value that the new range leaves out drops to the minimum, not to the nearer end: 60 in
        // 10 to 50 becomes 10. A value that still fits stays, as 30 does in 20 to 40. Neither call
        // of setRange emits.
        slider.setValue(60, false);
        slider.setRange(10, 50);
        QCOMPARE(slider.value(), 10);
        slider.setValue(30, false);
        slider.setRange(20, 40);
        QCOMPARE(slider.value(), 30);
        QVERIFY(changed.isEmpty());
    }

    // A position maps to a value over the 200 pixel groove: x = 107 gives (107 - 7) / 200 = 0.5,
    // so 50, and x = 57 gives 25. The release sets the value once more before sliderReleased is
    // emitted, so a release away from the last move still counts.
    void sliderFollowsThePointerAndReportsTheRelease()
    {
        QyxSlider slider;
        slider.resize(214, 20); // handle radius 7: the groove runs from 7 to 207
        QSignalSpy changed(&slider, &QyxSlider::valueChanged);
        QSignalSpy released(&slider, &QyxSlider::sliderReleased);

        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(107, 10));
        QCOMPARE(slider.value(), 50);
        // The move is built by hand so that it carries the held left button, and sendEvent
        // delivers it at once. Its x of 500 is far beyond the widget, which has to end at the
        // maximum.
        QMouseEvent move(QEvent::MouseMove, QPointF(500, 10), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&slider, &move);
        QCOMPARE(slider.value(), 100);
        QVERIFY(released.isEmpty());
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(57, 10));
        QCOMPARE(slider.value(), 25);
        // The extra parentheses keep the commas of the list from being read as separate macro
        // arguments.
        QCOMPARE(firstInts(changed), (QList<int>{50, 100, 25}));
        QCOMPARE(released.size(), 1);
    }

    // Both slider scales run through the same test, since the editor and the stored number must
    // behave alike whichever way positions are spread.
    void sliderItemFollowsAndWritesItsNumber_data()
    {
        QTest::addColumn<bool>("linear");
        QTest::newRow("linear") << true;
        QTest::newRow("curved") << false;
    }

    // Checks the loop between a stored number, its editor and its slider: a change made at one of
    // them has to reach the other two. The editor shows the number times the scale of 100, and
    // writing divides it again, so 80 is stored as 0.8.
    void sliderItemFollowsAndWritesItsNumber()
    {
        QFETCH(bool, linear);
        Params params;
        // 0.29 * 100 is slightly below 29 in floating point, so the 29 expected from the editor
        // holds only if the product is rounded; cutting it off would show 28.
        params.setF("alpha", 0.29);
        UISliderItem item("不透明度", &params, "alpha");
        item.setRange(0, 1, 100, "%", linear)->addEditor(true, false);
        QSpinBox *editor = item.editor();
        QVERIFY(editor);
        QCOMPARE(editor->property("naked").toBool(), true);
        QCOMPARE(editor->minimum(), 0);
        QCOMPARE(editor->maximum(), 100);
        QCOMPARE(editor->suffix(), QString("%"));
        QCOMPARE(editor->value(), 29);
        // A linear slider has one position per editor step. A curved one has a fixed number of
        // positions, independent of the range.
        QCOMPARE(item.slider()->maximum(), linear ? 100 : UISliderItem::CurvedPositions);

        params.setF("alpha", 0.5);
        QCOMPARE(editor->value(), 50);
        const int halfway = item.slider()->value();

        editor->setValue(80);
        QCOMPARE(params.getF("alpha"), 0.8);
        QVERIFY(item.slider()->value() > halfway);

        // The user drags to the left end and then to the right end.
        item.slider()->resize(214, 20);
        QTest::mousePress(item.slider(), Qt::LeftButton, {}, QPoint(0, 10));
        QCOMPARE(params.getF("alpha"), 0.0);
        QCOMPARE(editor->value(), 0);
        QTest::mouseRelease(item.slider(), Qt::LeftButton, {}, QPoint(213, 10));
        QCOMPARE(params.getF("alpha"), 1.0);
        QCOMPARE(editor->value(), 100);
    }

    // On the curved scale the low end of the range gets more of the slider's length. Here the
    // range is not fixed but read from two other parameters, so it can change while the item
    // exists.
    void curvedSliderGivesSmallValuesRoom()
    {
        Params params;
        params.setF("minWidth", 1);
        params.setF("maxWidth", 501);
        params.setF("width", 126);
        UISliderItem item("画笔大小", &params, "width");
        item.setRangeParams("minWidth", "maxWidth", 1, QString(), false)->addEditor(false, true);
        QCOMPARE(item.slider()->minimum(), 1);
        QCOMPARE(item.slider()->maximum(), 1000);
        // A quarter of the range lies halfway along the slider.
        QCOMPARE(item.slider()->value(), 501);
        QVERIFY(!item.editor()->property("naked").toBool());

        item.slider()->setValue(1000, true);
        QCOMPARE(params.getF("width"), 501.0);
        item.slider()->setValue(1, true);
        QCOMPARE(params.getF("width"), 1.0);

        // The range follows its numbers.
        params.setF("maxWidth", 60);
        QCOMPARE(item.editor()->maximum(), 60);
        params.setF("width", 60);
        QCOMPARE(item.slider()->value(), 1000);
    }

    // The nine cells are numbered row by row. A cell next to the anchor shows the direction from
    // the anchor to itself, and a cell more than one row or column away shows nothing.
    void anchorPointsArrowsAwayFromTheCell()
    {
        AnchorWidget anchor;
        QCOMPARE(anchor.anchor(), -1);
        // findChildren lists the cells in the order in which they became children; the expected
        // arrows rely on that order being row by row.
        const QList<QPushButton *> cells = anchor.findChildren<QPushButton *>("anchor-cell");
        QCOMPARE(cells.size(), 9);
        for (QPushButton *cell : cells)
            QVERIFY(cell->icon().isNull() && !cell->isChecked());

        // The direction uses the same 3 by 3 numbering with 4 in the middle: (row difference + 1)
        // * 3 + column difference + 1. For anchor 5 (row 1, column 2), cell 1 (row 0, column 1)
        // gives 0 * 3 + 0 = 0, and cell 8 gives 2 * 3 + 1 = 7.
        struct Case
        {
            int anchor;
            QVector<int> arrows; // per cell: the direction shown, 4 for the anchor itself, -1 for none
        };
        const Case cases[] = {
            {0, {4, 5, -1, 7, 8, -1, -1, -1, -1}},
            {4, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
            {5, {-1, 0, 1, -1, 3, 4, -1, 6, 7}},
            {8, {-1, -1, -1, -1, 0, 1, -1, 3, 4}},
        };
        for (const Case &test : cases) {
            anchor.setAnchor(test.anchor);
            QCOMPARE(anchor.anchor(), test.anchor);
            for (int cell = 0; cell < 9; ++cell) {
                QCOMPARE(cells[cell]->property("arrow").toInt(), test.arrows[cell]);
                QCOMPARE(cells[cell]->icon().isNull(), test.arrows[cell] < 0);
                QCOMPARE(cells[cell]->isChecked(), cell == test.anchor);
            }
        }
        cells[2]->click();
        QCOMPARE(anchor.anchor(), 2);
        QVERIFY(cells[2]->isChecked() && !cells[8]->isChecked());
        // An index out of range is turned into -1 here, unlike in RadioGroup, which keeps the
        // number it was given.
        anchor.setAnchor(9);
        QCOMPARE(anchor.anchor(), -1);
    }

    // A colour set from outside must come back exactly and without a signal. The greys, black and
    // white have no hue of their own, and (1, 2, 3) is so dark that a coarse conversion to hue,
    // saturation and value and back would alter it. QColor also compares the colour model, so the
    // result may not be an HSV colour.
    void colorPickerShowsWhatItIsGiven()
    {
        ColorPicker picker;
        picker.resize(180, 180);
        QSignalSpy changed(&picker, &ColorPicker::colorChanged);
        for (const QColor &colour : {QColor(255, 0, 0), QColor(18, 200, 77), QColor(128, 128, 128), QColor(0, 0, 0),
                                     QColor(1, 2, 3), QColor(255, 255, 255)}) {
            picker.setColor(colour);
            QCOMPARE(picker.color(), colour);
        }
        QVERIFY(changed.isEmpty());
    }

    // Press, move and release each emit once, which makes the three signals of the first pick. The
    // part that was pressed keeps the drag: the move ends outside the square at its lower left and
    // still counts as the corner, black.
    void colorPickerReportsEveryStepOfAPick()
    {
        ColorPicker picker;
        picker.resize(180, 180);
        picker.setColor(QColor(255, 0, 0));
        QSignalSpy changed(&picker, &ColorPicker::colorChanged);
        const QRectF square = picker.square();

        // Top right of the square is the full colour of the hue, bottom left is black.
        QTest::mousePress(&picker, Qt::LeftButton, {}, square.topRight().toPoint() + QPoint(-1, 1));
        QMouseEvent move(QEvent::MouseMove, square.bottomLeft() + QPointF(-30, 30), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&picker, &move);
        QCOMPARE(picker.color(), QColor(0, 0, 0));
        QTest::mouseRelease(&picker, Qt::LeftButton, {}, square.center().toPoint());
        QCOMPARE(changed.size(), 3);
        const QColor pressed = changed.first().first().value<QColor>();
        QVERIFY(pressed.red() > 240 && pressed.green() < 15 && pressed.blue() < 15);
        QCOMPARE(changed.last().first().value<QColor>(), picker.color());

        // The ring turns the hue and keeps saturation and value: a quarter turn up from red is yellow-green.
        picker.setColor(QColor(255, 0, 0));
        changed.clear();
        // The middle of the ring straight above the centre. Screen y grows downwards, so going up
        // means subtracting.
        const QPointF top = picker.centre() - QPointF(0, (picker.outerRadius() + picker.innerRadius()) / 2);
        QTest::mousePress(&picker, Qt::LeftButton, {}, top.toPoint());
        QCOMPARE(changed.size(), 1);
        // The point is rounded to whole pixels, which can shift the angle a little; hence one
        // degree of tolerance.
        QVERIFY(qAbs(picker.color().hsvHue() - 90) <= 1);
        QCOMPARE(picker.color().hsvSaturation(), 255);
        QCOMPARE(picker.color().value(), 255);
        QTest::mouseRelease(&picker, Qt::LeftButton, {}, top.toPoint());
    }

    // Renders the controls together on one white board, saves the picture as an artifact and
    // probes single pixels. The children belong to the board and are deleted with it; grab()
    // paints them without the board being shown.
    void paintsTheWheelAndTheSlider()
    {
        QWidget board;
        board.resize(420, 200);
        board.setStyleSheet("background:#FFFFFF;");
        auto *picker = new ColorPicker(&board);
        picker->setGeometry(10, 10, 180, 180);
        picker->setColor(QColor(0, 0, 255));
        auto *slider = new QyxSlider(&board);
        slider->setGeometry(210, 20, 200, 20);
        slider->setValue(30, false);
        auto *gradient = new QyxSlider(&board);
        gradient->setGeometry(210, 60, 200, 20);
        gradient->setBarHeight(6);
        gradient->setValue(100, false);
        gradient->setGradient({Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red});
        auto *switchOn = new SwitchButton(true, &board);
        switchOn->move(210, 100);
        auto *switchOff = new SwitchButton(false, &board);
        switchOff->move(260, 100);
        auto *anchor = new AnchorWidget(&board);
        anchor->move(320, 100);
        anchor->setAnchor(4);
        auto *swatches = new ForeBackColorSwitchButton(&board);
        swatches->move(210, 140);
        const QImage shot = board.grab().toImage();
        QVERIFY(shot.save(TestEnvironment::artifactPath("controls.png")));

        // The ring: red at three o'clock, green at the upper left, blue at the lower left; the square's top right
        // is the hue's full colour, its bottom black.
        const QPointF centre = QPointF(10, 10) + picker->centre();
        const qreal middle = (picker->outerRadius() + picker->innerRadius()) / 2;
        // Samples the middle of the ring at an angle counted anticlockwise from three o'clock. The
        // sine is negated because y grows downwards in the picture.
        auto at = [&](qreal degrees) {
            const qreal angle = qDegreesToRadians(degrees);
            return shot.pixelColor((centre + QPointF(middle * std::cos(angle), -middle * std::sin(angle))).toPoint());
        };
        // Hue is circular, so red may come out slightly above 0 or slightly below 360.
        QVERIFY(at(0).hsvHue() <= 3 || at(0).hsvHue() >= 357);
        QVERIFY(qAbs(at(120).hsvHue() - 120) <= 3);
        QVERIFY(qAbs(at(240).hsvHue() - 240) <= 3);
        const QRectF square = picker->square().translated(10, 10);
        // (Below the mark of the colour, which sits in the very corner.)
        const QColor corner = shot.pixelColor((square.topRight() + QPointF(-2, 15)).toPoint());
        QVERIFY(qAbs(corner.hsvHue() - 240) <= 2 && corner.hsvSaturation() > 240 && corner.value() > 200);
        QVERIFY(shot.pixelColor((square.center() + QPointF(0, square.height() / 2 - 2)).toPoint()).value() < 10);

        // The plain slider is filled up to its handle, the rest is the groove.
        QCOMPARE(shot.pixelColor(230, 30), QColor(0x37, 0x7B, 0xF6));
        QCOMPARE(shot.pixelColor(380, 30), QColor(0xDC, 0xDC, 0xDD));
        // The foreground lies on top where the swatches overlap.
        QCOMPARE(shot.pixelColor(QPoint(210, 140) + QPoint(20, 20)), QColor(0xff, 0, 0));
        QCOMPARE(shot.pixelColor(QPoint(210, 140) + QPoint(33, 33)), QColor(0, 0, 0xff));
        // Twelve pixels into the gradient slider the colour is still close to the first stop, red.
        // The handle is out of the way at the right end because the value is 100.
        QVERIFY(shot.pixelColor(222, 70).hsvHue() < 30 && shot.pixelColor(222, 70).hsvSaturation() > 240);
    }

    // The widget keeps its colours in the shared settings, and this test leaves them changed.
    // QtTest runs the slots in the order of declaration, so the painting test, which expects red
    // and blue swatches, has to stay before this one.
    void foreBackSwatchesSwapByAClickBeneath()
    {
        // The colours are the colour panel's settings.
        setting::ColorPanel &panel = appSetting()->colorPanel;
        QCOMPARE(panel.color1, QColor(Qt::red));
        QCOMPARE(panel.color2, QColor(Qt::blue));
        QSignalSpy stores(&panel, &setting::ColorPanel::changed);

        ForeBackColorSwitchButton swatches;
        QCOMPARE(swatches.size(), QSize(40, 40));
        QCOMPARE(swatches.current(), ForeBack::Fore);
        QSignalSpy changed(&swatches, &ForeBackColorSwitchButton::changed);

        swatches.setColor(swatches.current(), QColor(10, 20, 30));
        QCOMPARE(panel.color1, QColor(10, 20, 30));
        QCOMPARE(stores.size(), 1);
        // Setting a colour is announced by the settings object, while the widget's own signal is
        // kept for a swap of the two swatches.
        QVERIFY(changed.isEmpty());

        // A click on the swatch on top, or on the part of the lower one that it covers, changes nothing.
        const QRect fore = swatches.swatchRect(ForeBack::Fore);
        const QRect back = swatches.swatchRect(ForeBack::Back);
        QTest::mouseClick(&swatches, Qt::LeftButton, {}, fore.center());
        QTest::mouseClick(&swatches, Qt::LeftButton, {}, back.topLeft() + QPoint(2, 2));
        QVERIFY(changed.isEmpty());

        QTest::mouseClick(&swatches, Qt::LeftButton, {}, back.bottomRight() - QPoint(2, 2));
        QCOMPARE(swatches.current(), ForeBack::Back);
        QCOMPARE(changed.size(), 1);
        // The signal carries the swatch that is now on top and its colour, so a receiver need not
        // ask for either.
        QCOMPARE(changed.first().at(0).value<ForeBack>(), ForeBack::Back);
        QCOMPARE(changed.first().at(1).value<QColor>(), QColor(Qt::blue));
        swatches.setColor(swatches.current(), Qt::green);
        QCOMPARE(panel.color2, QColor(Qt::green));
        QCOMPARE(panel.color1, QColor(10, 20, 30));

        // Now the foreground lies beneath; its free corner brings it back.
        QTest::mouseClick(&swatches, Qt::LeftButton, {}, fore.topLeft() + QPoint(2, 2));
        QCOMPARE(swatches.current(), ForeBack::Fore);
        QCOMPARE(changed.last().at(1).value<QColor>(), QColor(10, 20, 30));
    }

    // The button does not handle the press itself: the parent gets both press and release, and the
    // widget never looks pressed. The click is emitted on release, and only if the pointer is
    // still inside.
    void imageWidgetLeavesThePressToItsParent()
    {
        // The parent is declared first so that the image, also on the stack, is destroyed before
        // it. In the other order the parent would delete a child it does not own on the heap.
        CustomWidget parent;
        QSignalSpy parentPressed(&parent, &CustomWidget::mousePressed);
        QSignalSpy parentReleased(&parent, &CustomWidget::mouseReleased);
        ImageWidget image(":/rc/svgs/kaiguankai.svg", &parent);
        QVERIFY(image.isCheckable());
        QVERIFY(!image.icon().isNull());
        image.setGeometry(0, 0, 30, 20);
        image.setIconMargin(4);
        // The margin is taken off on both sides: 30 - 2 * 4 = 22 and 20 - 2 * 4 = 12.
        QCOMPARE(image.iconSize(), QSize(22, 12));
        QSignalSpy clicks(&image, &ImageWidget::clickImageWidget);
        QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(clicks.isEmpty());
        QCOMPARE(parentPressed.size(), 1);
        QVERIFY(!image.isDown());
        QTest::mouseRelease(&image, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(parentReleased.size(), 1);
        // Released outside: no click.
        QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&image, Qt::LeftButton, {}, QPoint(50, 5));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().first().value<ImageWidget *>(), &image);

        image.setImage(QString());
        QVERIFY(image.icon().isNull());
        image.setImageData(QImage(4, 4, QImage::Format_ARGB32));
        QVERIFY(!image.icon().isNull());
    }

    void imageWidgetWaitsForTheWebLayer()
    {
        // The downloader is static and serves every ImageWidget. Without one, a web address simply
        // leaves the icon empty.
        ImageWidget::setDownloader({});
        ImageWidget plain("https://example.invalid/cover.png");
        QVERIFY(plain.icon().isNull());

        QString asked;
        ImageWidget::DownloadDone done;
        // The hook keeps the callback instead of calling it, so the test decides when the download
        // ends. It captures local variables by reference and must be taken out again before they
        // go out of scope.
        ImageWidget::setDownloader([&](const QString &url, QObject *, ImageWidget::DownloadDone callback) {
            asked = url;
            done = std::move(callback);
        });
        auto *image = new ImageWidget("http://example.invalid/cover.png");
        QCOMPARE(asked, QString("http://example.invalid/cover.png"));
        QVERIFY(image->icon().isNull());
        // The callback receives the place of the finished file, here a resource, and the icon is
        // loaded from there.
        done(":/rc/svgs/kaiguankai.svg");
        QVERIFY(!image->icon().isNull());

        // A download that ends after the widget is gone is dropped.
        image->setImage("https://example.invalid/other.png");
        delete image;
        done(":/rc/svgs/kaiguankai.svg");
        ImageWidget::setDownloader({});
    }

    // With the third argument true the picture is loaded in the background, so the icon appears
    // later. The file holds enciphered PNG bytes, which the widget has to decipher before
    // decoding.
    void imageWidgetDecodesOffTheGuiThread()
    {
        QTemporaryDir folder;
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        const QString path = folder.filePath("shape.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encipherBytes(png));
        // Closing writes out what is still buffered; the widget opens the file by its path and
        // needs it complete.
        file.close();

        ImageWidget image(path, nullptr, true);
        QTRY_VERIFY(!image.icon().isNull());
        QCOMPARE(image.icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));

        ImageWidget missing(folder.filePath("none.png"), nullptr, true);
        // Both steps are needed before the icon may be called empty: first the workers finish,
        // then the event loop delivers whatever they posted to this thread.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(missing.icon().isNull());

        // Deleted before the picture is ready.
        for (int i = 0; i < 20; ++i)
            delete new ImageWidget(path, nullptr, true);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // A choice is accepted by the content of the file and not by its name: notes.png has the right
    // suffix but holds text, and is turned down without a signal.
    void imageSelectorTakesOnlyPictures()
    {
        QTemporaryDir folder;
        const QString picture = folder.filePath("shot.png");
        QImage image(80, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(picture));
        const QString text = folder.filePath("notes.png");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();

        GivenImageSelector selector;
        QCOMPARE(selector.size(), QSize(50, 50));
        QSignalSpy changed(&selector, &ImageSelector::imageChanged);
        auto *add = selector.findChild<QPushButton *>("image-selector-add");
        auto *remove = selector.findChild<QPushButton *>("image-selector-remove");
        QVERIFY(add && remove);

        add->click(); // cancelled
        selector.given = text;
        add->click();
        QVERIFY(changed.isEmpty());
        QVERIFY(selector.imagePath().isEmpty());

        selector.given = picture;
        add->click();
        QCOMPARE(selector.imagePath(), picture);
        QCOMPARE(changed.takeFirst().first().toString(), picture);
        // isHidden() is used because the selector itself is not shown; isVisible() would be false
        // for both buttons.
        QVERIFY(add->isHidden() && !remove->isHidden());

        remove->click();
        QVERIFY(selector.imagePath().isEmpty());
        QCOMPARE(changed.takeFirst().first().toString(), QString());
        QVERIFY(!add->isHidden() && remove->isHidden());
    }

    // Margin 0, 5 pixels between items in a row, 3 between rows. The second row therefore starts
    // at y = 20 + 3 = 23, and two rows need 20 + 3 + 20 = 43.
    void flowLayoutWrapsRows()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host, 0, 5, 3);
        QList<QWidget *> items;
        for (int i = 0; i < 5; ++i) {
            auto *item = new QWidget;
            item->setFixedSize(40, 20);
            flow->addWidget(item);
            items.append(item);
        }
        flow->setGeometry(QRect(0, 0, 130, 100)); // three per row: 40 + 5 + 40 + 5 + 40
        const QList<QPoint> expected{{0, 0}, {45, 0}, {90, 0}, {0, 23}, {45, 23}};
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i]->pos(), expected[i]);
        QCOMPARE(flow->heightForWidth(130), 43);
        // At 40 pixels each item has a row of its own, which makes 112. At 400 all five fit into
        // one row, as they need 5 * 40 + 4 * 5 = 220.
        QCOMPARE(flow->heightForWidth(40), 5 * 20 + 4 * 3);
        QCOMPARE(flow->heightForWidth(400), 20);
    }
};

// The test class is declared in a source file, so the moc output is included below it, where the
// class is already known.
MORVATELLE_TEST_MAIN(TestControls)
#include "tst_controls.moc"
