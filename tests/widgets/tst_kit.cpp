/*
 * Checks the building blocks of the interface: layout helpers, wheel blocking, label looks taken
 * from object names, the bundled icons and CustomWidget. Every test builds its own widgets and
 * works without showing them, polishing, grabbing or sending events directly instead.
 */
#include "engine/Params.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QDirIterator>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <memory>

class TestKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appUI(); }

    void boxesTakeMarginsSpacingAndParent()
    {
        QWidget parent;
        // Two numbers mean one margin for all sides and the spacing; five, as below, mean left,
        // top, right, bottom and spacing. Given a widget, the box becomes its layout and belongs
        // to it, otherwise the caller has to delete it.
        QVBoxLayout *even = UI::vbox(7, 3, &parent);
        QCOMPARE(parent.layout(), even);
        QCOMPARE(even->contentsMargins(), QMargins(7, 7, 7, 7));
        QCOMPARE(even->spacing(), 3);

        QHBoxLayout *uneven = UI::hbox(1, 2, 3, 4, 5);
        QCOMPARE(uneven->contentsMargins(), QMargins(1, 2, 3, 4));
        QCOMPARE(uneven->spacing(), 5);
        QVERIFY(!uneven->parent());
        delete uneven;

        QWidget other;
        QVERIFY(UI::hbox(0, 0, &other) == other.layout());
        const std::unique_ptr<QVBoxLayout> unparented(UI::vbox(15, 0, 0, 0, 0));
        QCOMPARE(unparented->contentsMargins(), QMargins(15, 0, 0, 0));
    }

    void aBlockedWidgetIgnoresTheWheel()
    {
        QSpinBox box;
        box.setRange(0, 10);
        box.setValue(5);
        UI::blockWheel(&box);
        // An angle of 120 is one wheel notch, which would normally step the box from 5 to 6.
        // Starting in mid-range keeps the limits from hiding such a step.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
        QCOMPARE(box.value(), 5);
    }

    void labelClassesTakeTheirLook_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight"); // below, at or above normal
        QTest::addColumn<QString>("colour");
        // The name holds pixel size, weight and colour. A single colour digit is repeated six
        // times, so 2 gives #222222, while six digits are used as they are.
        QTest::newRow("digit colour") << "lb-14-4-2" << 14 << 0 << "#222222";
        QTest::newRow("letter colour") << "lb-14-4-A" << 14 << 0 << "#aaaaaa";
        QTest::newRow("light") << "lb-12-3-6" << 12 << -1 << "#666666";
        QTest::newRow("bold") << "lb-28-b-3" << 28 << 1 << "#333333";
        QTest::newRow("full code") << "lb-14-4-656565" << 14 << 0 << "#656565";
    }

    void labelClassesTakeTheirLook()
    {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        QFETCH(QString, colour);
        QLabel label("样式");
        label.setObjectName(name);
        // Applies the style sheet now, which otherwise waits until the label is first shown.
        label.ensurePolished();
        QCOMPARE(label.font().pixelSize(), pixels);
        const int normal = QFont::Normal;
        // Gives -1, 0 or 1: a light font yields 0 - 1 = -1. This avoids depending on the numbers
        // behind the weights.
        QCOMPARE((label.font().weight() > normal) - (label.font().weight() < normal), weight);
        if (weight > 0)
            QCOMPARE(label.font().weight(), int(QFont::Bold));
        QCOMPARE(label.palette().color(QPalette::WindowText).name(), colour);
    }

    void everyIconIsAPicture()
    {
        int icons = 0;
        for (QDirIterator it(":/rc/svgs"); it.hasNext(); ++icons) {
            const QString path = it.next();
            QVERIFY2(path.endsWith(".svg"), qPrintable(path));
            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            QVERIFY2(!renderer.defaultSize().isEmpty(), qPrintable(path));
        }
        // Without this an empty icon directory would pass, since the loop would check nothing.
        QVERIFY(icons > 0);
        QVERIFY(!UI::styleSheet().isEmpty());
    }

    void customWidgetReportsTheLeftButton()
    {
        CustomWidget *widget = CustomWidget::create("panel");
        QCOMPARE(widget->objectName(), "panel");
        QVERIFY(!widget->parent());
        widget->resize(40, 40);
        QSignalSpy pressed(widget, &CustomWidget::mousePressed);
        QSignalSpy released(widget, &CustomWidget::mouseReleased);
        QSignalSpy doubled(widget, &CustomWidget::mouseDoubleClick);
        QTest::mousePress(widget, Qt::RightButton);
        QTest::mouseRelease(widget, Qt::RightButton);
        // Neither signal may report the right button.
        QCOMPARE(pressed.count() + released.count(), 0);
        QTest::mouseClick(widget, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);
        // The second press of a double click is reported as the double click only.
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Sent alone, so the counts show that a double click adds no further press.
        QApplication::sendEvent(widget, &second);
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(pressed.count(), 1);

        Params *params = widget->params();
        QCOMPARE(params->parent(), widget);
        // Asking again must return the same object, which is a child of the widget and is deleted
        // with it.
        QCOMPARE(widget->params(), params);
        delete widget;
    }

    void customWidgetPaintsItsStyleSheetBackground()
    {
        CustomWidget widget;
        widget.setObjectName("face");
        widget.setStyleSheet("#face{background:#12AB34;}");
        widget.resize(20, 20);
        const QImage picture = widget.grab().toImage();
        // A QWidget subclass does not paint a style sheet background by default, so this fails if
        // CustomWidget stops taking care of it.
        QCOMPARE(picture.pixelColor(10, 10), QColor("#12AB34"));
    }
};

MORVATELLE_TEST_MAIN(TestKit)
#include "tst_kit.moc"
