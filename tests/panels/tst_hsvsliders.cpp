/*
 * Drives a UIHsvSliders panel from outside and checks that its three sliders, its three spin boxes
 * and its colour stay in step. Each test builds its own panel, gathers the child controls and
 * gives a start colour; those that count signals attach a QSignalSpy only after that, so the setup
 * is not counted. Changes then come in through setColor(), a slider or typed digits, and the tests
 * compare the controls, the emitted colours and the groove gradients. No state passes from one
 * test to the next.
 */
#include "panels/UIHsvSliders.h"
#include "tests/support/TestMain.h"
#include "widgets/QyxSlider.h"
#include "widgets/UI.h"

#include <QSignalSpy>
#include <QSpinBox>

namespace {
// Borrowed pointers to the panel's children, so the panel has to outlive this object. Index 0 is
// hue, 1 saturation and 2 value in both lists; this rests on the order in which findChildren()
// returns the controls.
struct Controls
{
    QList<QyxSlider *> sliders;
    QList<QSpinBox *> boxes;

    explicit Controls(UIHsvSliders &widget)
        : sliders(widget.findChildren<QyxSlider *>())
        , boxes(widget.findChildren<QSpinBox *>())
    {
    }

    /// Hue, saturation and value as the sliders show them, then as the boxes do.
    QVector<int> shown() const
    {
        QVector<int> values;
        for (QyxSlider *slider : sliders)
            values.append(slider->value());
        for (QSpinBox *box : boxes)
            values.append(box->value());
        return values;
    }
};

// Takes the colour from one recorded emission. The index must be below spy.count(), so callers
// check the count first.
QColor changedColor(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(0).value<QColor>();
}
} // namespace

// QtTest runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, which fills its table. Rename both together.
class TestHsvSliders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appUI(); }

    void rowsAndRanges()
    {
        UIHsvSliders widget;
        const Controls controls(widget);
        QCOMPARE(controls.sliders.size(), 3);
        QCOMPARE(controls.boxes.size(), 3);
        // Hue stops at 359 because 360 would be red again.
        const int maxima[] = {359, 100, 100};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(controls.sliders[i]->minimum(), 0);
            QCOMPARE(controls.sliders[i]->maximum(), maxima[i]);
            QCOMPARE(controls.boxes[i]->maximum(), maxima[i]);
            QCOMPARE(controls.boxes[i]->size(), QSize(35, 20));
        }
        // The pure hues 60 degrees apart, from red at 0 to magenta at 300.
        const QVector<QColor> spectrum{QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 255, 0),
                                       QColor(0, 255, 255), QColor(0, 0, 255),   QColor(255, 0, 255)};
        QCOMPARE(controls.sliders[0]->gradient(), spectrum);
    }

    void showingAColourMovesEveryControlSilently_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QVector<int>>("shown");
        // Percentages are cut: 0.5 of 255 is 127, which is 49.8 %.
        QTest::newRow("red") << QColor(255, 0, 0) << QVector<int>{0, 100, 100, 0, 100, 100};
        // Hue is 60 * (2 + 63/64) = 179.06, saturation 64/128 = 50 % and value 128/255 = 50.2 %,
        // cut to 179, 50 and 50.
        QTest::newRow("muted teal") << QColor(64, 128, 127) << QVector<int>{179, 50, 50, 179, 50, 50};
        QTest::newRow("half value") << QColor(127, 0, 0) << QVector<int>{0, 100, 49, 0, 100, 49};
        // Qt gives a grey the hue -1, which the controls show as 0. The value is 100/255 = 39.2 %,
        // cut to 39.
        QTest::newRow("grey") << QColor(100, 100, 100) << QVector<int>{0, 0, 39, 0, 0, 39};
        QTest::newRow("white") << QColor(255, 255, 255) << QVector<int>{0, 0, 100, 0, 0, 100};
    }

    void showingAColourMovesEveryControlSilently()
    {
        QFETCH(QColor, color);
        QFETCH(QVector<int>, shown);
        UIHsvSliders widget;
        const Controls controls(widget);
        // Start elsewhere, so that every control has to move.
        widget.setColor(QColor(10, 200, 30));
        QSignalSpy changed(&widget, &UIHsvSliders::changed);
        // QSignalSpy cannot be copied, so the list holds pointers that this test owns.
        QList<QSignalSpy *> sliderSpies;
        for (QyxSlider *slider : controls.sliders)
            sliderSpies.append(new QSignalSpy(slider, &QyxSlider::valueChanged));

        widget.setColor(color);
        QCOMPARE(widget.color(), color);
        QCOMPARE(controls.shown(), shown);
        QCOMPARE(changed.count(), 0);
        for (QSignalSpy *spy : sliderSpies)
            QCOMPARE(spy->count(), 0);
        qDeleteAll(sliderSpies);

        // The same colour again changes nothing, not even a control the user moved meanwhile.
        controls.sliders[1]->setValue(3, false);
        widget.setColor(color);
        // No row has a saturation of 3, so a refresh of the controls would show up here.
        QCOMPARE(controls.sliders[1]->value(), 3);
        QCOMPARE(changed.count(), 0);
    }

    void hueKeepsTheIntegerSaturationAndValue()
    {
        UIHsvSliders widget;
        const Controls controls(widget);
        // 77 and 201 are 30.2 % and 78.8 % of 255. Rebuilding the colour from the percentages
        // shown, 30 and 78, would lose them, so a hue move has to take both from the held colour.
        const QColor start = QColor::fromHsv(30, 77, 201);
        widget.setColor(start);
        QSignalSpy changed(&widget, &UIHsvSliders::changed);

        controls.sliders[0]->setValue(250, true);
        QCOMPARE(changed.count(), 1);
        const QColor next = changedColor(changed);
        QCOMPARE(next, QColor::fromHsv(250, 77, 201, 255));
        QCOMPARE(next.hue(), 250);
        QCOMPARE(widget.color(), next);
        QCOMPARE(controls.boxes[0]->value(), 250);
        // The saturation and value grooves now show the new hue.
        QCOMPARE(controls.sliders[1]->gradient().last(), QColor::fromHsv(250, 255, 201));
    }

    void percentagesAreTruncated()
    {
        UIHsvSliders widget;
        const Controls controls(widget);
        widget.setColor(QColor(255, 0, 0));
        QSignalSpy changed(&widget, &UIHsvSliders::changed);

        controls.sliders[1]->setValue(29, true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(qRound(widget.color().saturationF() * 65535), 19005);
        // QColor stores 0.29 as 19005 of 65535, which reads back as 28.9998 % and is cut to 28.
        // The slider is therefore set back from the 29 it was given.
        QCOMPARE(controls.sliders[1]->value(), 28);
        QCOMPARE(controls.boxes[1]->value(), 28);
        QCOMPARE(widget.color().alpha(), 255);
    }

    void roundTripsOfEachAxis_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("expected");
        const QColor start = QColor::fromHsv(120, 200, 180);
        QTest::newRow("hue") << 0 << 300 << QColor::fromHsv(300, 200, 180);
        // The two untouched components are carried over as fractions. 50 and 20 are percentages
        // that survive the trip through QColor without dropping by one.
        QTest::newRow("saturation") << 1 << 50 << QColor::fromHsvF(start.hueF(), 0.5, start.valueF());
        QTest::newRow("value") << 2 << 20 << QColor::fromHsvF(start.hueF(), start.saturationF(), 0.2);
        QTest::newRow("value to black") << 2 << 0 << QColor::fromHsvF(start.hueF(), start.saturationF(), 0);
    }

    void roundTripsOfEachAxis()
    {
        QFETCH(int, axis);
        QFETCH(int, value);
        QFETCH(QColor, expected);
        UIHsvSliders widget;
        const Controls controls(widget);
        widget.setColor(QColor::fromHsv(120, 200, 180));
        QSignalSpy changed(&widget, &UIHsvSliders::changed);

        // Typing into the box goes the same way as the slider.
        QSpinBox *box = controls.boxes[axis];
        // With the old text selected, the first digit replaces it instead of being added to it.
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        // The count depends on the digits: 300 passes through 3 and 30, while 0 is a single step.
        // Only the last colour is compared.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changedColor(changed, changed.count() - 1), expected);
        QCOMPARE(widget.color(), expected);
        QCOMPARE(controls.sliders[axis]->value(), controls.boxes[axis]->value());
        // The box keeps the number typed.
        QCOMPARE(box->value(), value);
    }

    // Relies on the spin box reporting its value at each key press, not just when editing ends.
    void typingEmitsForEveryAcceptedValue()
    {
        UIHsvSliders widget;
        const Controls controls(widget);
        widget.setColor(QColor::fromHsv(10, 255, 255));
        QSignalSpy changed(&widget, &UIHsvSliders::changed);
        QSpinBox *hue = controls.boxes[0];
        hue->selectAll();
        QTest::keyClicks(hue, "123");
        // 1, 12 and 123 each make a new colour.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changedColor(changed, 0).hue(), 1);
        QCOMPARE(changedColor(changed, 1).hue(), 12);
        QCOMPARE(changedColor(changed, 2).hue(), 123);
        QCOMPARE(controls.sliders[0]->value(), 123);
    }

    void sameColourFromAControlEmitsNothing()
    {
        UIHsvSliders widget;
        const Controls controls(widget);
        const QColor start = QColor::fromHsv(200, 255, 255);
        widget.setColor(start);
        QSignalSpy changed(&widget, &UIHsvSliders::changed);
        // The hue box moved by the program to the hue it already shows gives the colour it holds.
        controls.sliders[0]->setValue(199, false);
        // The silent step to 199 makes this a real slider move, so the missing signal is down to
        // the colour being equal.
        controls.sliders[0]->setValue(200, true);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(widget.color(), start);
    }

    void greyKeepsNoHue()
    {
        UIHsvSliders widget;
        const Controls controls(widget);
        const QColor grey(120, 120, 120);
        widget.setColor(grey);
        QCOMPARE(controls.sliders[0]->value(), 0);
        QCOMPARE(controls.boxes[0]->value(), 0);
        QCOMPARE(controls.sliders[1]->gradient(),
                 (QVector<QColor>{QColor::fromHsv(0, 0, 120), QColor::fromHsv(0, 255, 120)}));
        // QColor equality also compares the colour model, so an HSV stop is converted before it is
        // compared with an RGB colour.
        QCOMPARE(controls.sliders[1]->gradient().last().toRgb(), QColor(120, 0, 0));

        // Value keeps it achromatic.
        QSignalSpy changed(&widget, &UIHsvSliders::changed);
        controls.sliders[2]->setValue(80, true);
        QCOMPARE(changed.count(), 1);
        // Still -1, although the hue controls show 0: the shown 0 must not become part of the
        // colour. 80 % of 255 gives the 204 below.
        QCOMPARE(changedColor(changed).hue(), -1);
        QCOMPARE(changedColor(changed).toRgb(), QColor(204, 204, 204));
    }

    void groovesFollowTheColour_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("orange") << QColor(255, 128, 0);
        QTest::newRow("dark blue") << QColor(20, 30, 90);
        QTest::newRow("pale green") << QColor(200, 240, 200);
        // Black has neither hue nor saturation, so its value groove runs from black to white.
        QTest::newRow("black") << QColor(0, 0, 0);
    }

    void groovesFollowTheColour()
    {
        QFETCH(QColor, color);
        UIHsvSliders widget;
        const Controls controls(widget);
        widget.setColor(color);
        // Grooves of a colour without hue are drawn with hue 0, so -1 is raised to 0 here too.
        const int hue = qMax(0, color.hue());
        const QVector<QColor> saturation = controls.sliders[1]->gradient();
        const QVector<QColor> value = controls.sliders[2]->gradient();
        QCOMPARE(saturation.size(), 2);
        QCOMPARE(value.size(), 2);
        QCOMPARE(saturation.first(), QColor::fromHsv(hue, 0, color.value()));
        QCOMPARE(saturation.last(), QColor::fromHsv(hue, 255, color.value()));
        QCOMPARE(value.first().toRgb(), QColor(0, 0, 0));
        QCOMPARE(value.last(), QColor::fromHsv(hue, color.saturation(), 255));
        for (const QColor &stop : saturation + value)
            QCOMPARE(stop.alpha(), 255);
    }

    // Compares no pixels; it fails only if the window is not exposed or the image cannot be saved.
    void screenshot()
    {
        UIHsvSliders widget;
        widget.setProperty("panel", true);
        widget.setStyleSheet("UIHsvSliders{background:#F0F0F1;}");
        widget.setColor(QColor(55, 123, 246));
        widget.resize(220, widget.sizeHint().height());
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The first box would take the focus and scroll its text for the cursor.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QVERIFY(widget.grab().save(TestEnvironment::artifactPath("hsvsliders.png")));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition.
MORVATELLE_TEST_MAIN(TestHsvSliders)
#include "tst_hsvsliders.moc"
