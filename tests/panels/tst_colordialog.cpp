/*
 * Drives the colour dialog through its modal operations and checks what they return, what they
 * write back and what the boxes, wheel and swatches show meanwhile. The tests hand `run` two
 * closures: one starts the operation and blocks in it, the other acts on the open dialog from
 * inside that modal loop. The action has to end the dialog, because the operation returns only
 * then and the checks after `run` see the final values. Widgets are looked up by label text, type,
 * object name or property. Tests that offer a choice of group share the application settings, so
 * they first set the groups they need.
 */
#include "panels/UIColorDialog.h"
#include "services/Setting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/ColorPicker.h"
#include "widgets/UI.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>

#include <algorithm>
#include <functional>

namespace {
using Action = std::function<void(UIColorDialog &)>;

/// Runs one operation of the dialog and does the action once the dialog is up; a dialog left open ends with 42.
bool run(UIColorDialog &dialog, const std::function<bool()> &operation, const Action &action,
         bool *stayedOpen = nullptr)
{
    bool result = false;
    runModal<UIColorDialog>(
        dialog,
        [&] {
            // `runModal` takes a closure that yields an int, while the dialog's operations yield a
            // bool. The bool is therefore carried out by reference, and the 0 is a filler that
            // nobody reads.
            result = operation();
            return 0;
        },
        action, stayedOpen);
    return result;
}

/// The layout that holds the widget, searched from `layout` down.
QLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    // A layout item that is a widget or a spacer answers `layout()` with null, so the recursion
    // ends here for it.
    if (!layout)
        return nullptr;
    // `indexOf` looks at direct items only. A hit means this layout is itself the row of the
    // widget and not just an ancestor of it.
    if (layout->indexOf(widget) >= 0)
        return layout;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *found = layoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

/// The number box in the row of the label that reads `text`.
QSpinBox *box(UIColorDialog &dialog, const QString &text)
{
    // Labels and boxes may all be children of one widget, so parentage cannot tell which box
    // belongs to which label; the layout they share can.
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() != text)
            continue;
        QLayout *row = layoutHolding(label->parentWidget()->layout(), label);
        // A label outside its parent's layouts gives a null row, which skips the loop and moves on
        // to the next label with the same text. The first number box in a row wins, so a label and
        // its box need a layout to themselves.
        for (int i = 0; row && i < row->count(); ++i) {
            if (auto *spin = qobject_cast<QSpinBox *>(row->itemAt(i)->widget()))
                return spin;
        }
    }
    // `qFatal` ends the whole test program, which is why callers use the returned box without a
    // null check.
    qFatal("No number box beside %s", qPrintable(text));
}

/// Start swatch and current swatch, left to right.
QList<QPushButton *> swatches(UIColorDialog &dialog)
{
    QList<QPushButton *> found;
    // A dynamic property that was never set reads as an invalid QVariant, so buttons such as OK
    // and Cancel drop out here.
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->property("color").isValid())
            found.append(button);
    }
    // `findChildren` follows the order of the object tree, not of the screen. `x()` counts from
    // the parent, so the sort is meaningful for buttons with the same parent.
    std::sort(found.begin(), found.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    return found;
}

ColorPicker *wheel(UIColorDialog &dialog)
{
    return dialog.findChild<ColorPicker *>();
}

void type(QSpinBox *spin, const QString &text)
{
    // Selecting the old text makes the first key replace it: "10" typed over 100 gives 10, not a
    // longer number. Nothing here finishes the edit, neither Enter nor a change of focus, and
    // cyanWaitsForTheEndOfTheEdit depends on that.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
}

// Values come back in the order of the labels, so one comparison covers a whole colour model.
QVector<int> boxes(UIColorDialog &dialog, const QStringList &labels)
{
    QVector<int> values;
    for (const QString &label : labels)
        values.append(box(dialog, label)->value());
    return values;
}

void ok(UIColorDialog &dialog)
{
    dialog.okButton()->click();
}

void cancel(UIColorDialog &dialog)
{
    dialog.cancelButton()->click();
}

/// Gives the colour panel settings exactly the built-in group and the named groups of the user.
void setGroups(const QStringList &names)
{
    setting::ColorPanel &panel = appSetting()->colorPanel;
    // The settings live as long as the program, so groups of an earlier test would still be here.
    // The first group stays at position 0, and the named ones therefore start at position 1.
    while (panel.groups().size() > 1)
        panel.removeGroup(panel.groups().last());
    for (const QString &name : names)
        panel.addGroup(name);
}
} // namespace

Q_DECLARE_METATYPE(Action)

class TestColorDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of all tests, so `appUI()` has been called before the first dialog is
    // built.
    void initTestCase() { appUI(); }

    void newGroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("name");
        // An empty name is a valid answer: OK returns true and the caller's string is overwritten
        // with the empty one.
        QTest::newRow("empty name") << "" << true << "";
        QTest::newRow("a name") << "水彩" << true << "水彩";
        // The text is entered and then dropped; `name` is here the value the string had before the
        // call.
        QTest::newRow("cancelled") << "水彩" << false << "unchanged";
    }

    void newGroup()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, name);
        UIColorDialog dialog;
        // Filled beforehand to tell "written with an empty name" apart from "not written at all".
        QString entered = "unchanged";
        const bool result = run(
            dialog, [&] { return dialog.execNewGroup(&entered); },
            [&](UIColorDialog &d) {
                // A failing check returns from this closure alone, before OK or Cancel is reached.
                // The dialog then counts as left open and is ended by the driver.
                QCOMPARE(d.findChild<QLabel *>("dialog-title")->text(), QString("新建自定义色卡"));
                QVERIFY(!d.findChild<QPushButton *>("dialog-close"));
                QCOMPARE(d.width(), 420);
                QVERIFY(findButton(&d, "确定") && findButton(&d, "取消"));
                QLineEdit *edit = d.findChild<QLineEdit *>();
                QCOMPARE(edit->size(), QSize(315, 25));
                // Chinese text arrives as input, not as key presses.
                edit->insert(typed);
                accept ? ok(d) : cancel(d);
            });
        QCOMPARE(result, accept);
        QCOMPARE(entered, name);
    }

    void deleteGroup()
    {
        for (const bool accept : {true, false}) {
            UIColorDialog dialog;
            QString tip;
            const bool result = run(
                dialog, [&] { return dialog.execDeleteGroup("水彩"); },
                [&](UIColorDialog &d) {
                    // Copied out here and compared after `run`, so a wrong text cannot keep the
                    // dialog from being answered.
                    tip = d.findChild<QLabel *>("delete-tip")->text();
                    accept ? ok(d) : cancel(d);
                });
            QCOMPARE(result, accept);
            QCOMPARE(tip, QString("确定要删除色卡《水彩》吗？"));
        }
    }

    void groupChoiceLeavesOutTheBuiltInGroup()
    {
        // Positions in the settings become 1, 2 and 3 for these names, because 0 is the built-in
        // group. The list in the dialog starts at row 0 with 甲, so row and position differ by one,
        // and the item data carries the position.
        setGroups({"甲", "乙", "丙"});
        UIColorDialog dialog;
        int chosen = -1;
        QStringList listed;
        QList<int> positions;
        QString swatchStyle;
        const bool result = run(
            dialog, [&] { return dialog.execAddColor(QColor(18, 52, 86), &chosen); },
            [&](UIColorDialog &d) {
                auto *choice = d.findChild<QComboBox *>();
                QVERIFY(qobject_cast<QListView *>(choice->view()));
                QCOMPARE(choice->height(), 26);
                QCOMPARE(choice->currentIndex(), 0);
                for (int i = 0; i < choice->count(); ++i) {
                    listed.append(choice->itemText(i));
                    positions.append(choice->itemData(i).toInt());
                }
                // The colour sample is recognised by how its style sheet begins. If several
                // widgets matched, the last one found would be kept.
                for (QWidget *child : d.findChildren<QWidget *>()) {
                    if (child->styleSheet().startsWith("background:#"))
                        swatchStyle = child->styleSheet();
                }
                // Row 1 is 乙, whose item data is 2, and that position is what `chosen` must hold
                // afterwards rather than the row.
                choice->setCurrentIndex(1);
                ok(d);
            });
        QVERIFY(result);
        QCOMPARE(listed, (QStringList{"甲", "乙", "丙"}));
        QCOMPARE(positions, (QList<int>{1, 2, 3}));
        QCOMPARE(chosen, 2);
        // 18, 52 and 86 are 0x12, 0x34 and 0x56, hence #123456.
        QCOMPARE(swatchStyle, QString("background:#123456;border-radius:4px;border:1px solid rgba(0,0,0,0.26);"));

        // Cancelled, the position stays as it was.
        UIColorDialog again;
        // With four groups in the settings 7 is no position, so a write on Cancel could not go
        // unnoticed.
        chosen = 7;
        QVERIFY(!run(
            again, [&] { return again.execAddColor(Qt::red, &chosen); }, cancel));
        QCOMPARE(chosen, 7);
    }

    void newColorEditsAndChooses()
    {
        setGroups({"甲", "乙"});
        UIColorDialog dialog;
        QColor color(200, 100, 50);
        int chosen = -1;
        // One OK has to deliver both results: the edited colour and the position of the chosen
        // group.
        QVERIFY(run(
            dialog, [&] { return dialog.execNewColor(&color, &chosen); },
            [&](UIColorDialog &d) {
                QCOMPARE(boxes(d, {"R", "G", "B"}), (QVector<int>{200, 100, 50}));
                // Replaces the 100 in the box, so the colour goes from (200, 100, 50) to (200, 10,
                // 50).
                type(box(d, "G"), "10");
                d.findChild<QComboBox *>()->setCurrentIndex(1);
                ok(d);
            }));
        // `==` on QColor also compares the colour model. An HSV colour that looks the same would
        // differ from the expected RGB one, so it is converted first.
        QCOMPARE(color.toRgb(), QColor(200, 10, 50));
        QCOMPARE(chosen, 2);
    }

    void boxesShowTheColour_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QVector<int>>("hsv");
        QTest::addColumn<int>("hex");
        QTest::addColumn<QVector<int>>("cmyk");
        // The boxes cut and do not round. Hue is 218.6 and shows 218, saturation 191/246 = 0.776
        // shows 77, and value 246/255 = 0.965 shows 96. Black is 1 - 0.965 = 0.035 and shows 3.
        QTest::newRow("blue") << QColor(55, 123, 246) << QVector<int>{218, 77, 96} << 0x377BF6
                              << QVector<int>{77, 49, 0, 3}; // magenta 0.49999 is cut to 49
        // A grey has no hue in QColor, which reports -1, and the box shows 0. Value 128/255 =
        // 0.502 shows 50 while black 0.498 shows 49, so after the cut the two do not add up to
        // 100.
        QTest::newRow("grey") << QColor(128, 128, 128) << QVector<int>{0, 0, 50} << 0x808080
                              << QVector<int>{0, 0, 0, 49};
        QTest::newRow("black") << QColor(0, 0, 0) << QVector<int>{0, 0, 0} << 0 << QVector<int>{0, 0, 0, 100};
    }

    void boxesShowTheColour()
    {
        QFETCH(QColor, color);
        QFETCH(QVector<int>, hsv);
        QFETCH(int, hex);
        QFETCH(QVector<int>, cmyk);
        UIColorDialog dialog;
        // `pickColor` writes its result into the variable it is given, so it gets a copy and
        // `color` stays usable for the comparisons.
        QColor picked = color;
        run(
            dialog, [&] { return dialog.pickColor("选择颜色", picked); },
            [&](UIColorDialog &d) {
                QCOMPARE(boxes(d, {"H", "S", "V"}), hsv);
                QCOMPARE(box(d, "#")->value(), hex);
                // Lower-case hex without padding: black reads "0", not six zeros.
                QCOMPARE(box(d, "#")->text(), QString::number(hex, 16));
                QCOMPARE(box(d, "#")->size(), QSize(68, 20));
                QCOMPARE(boxes(d, {"R", "G", "B"}), (QVector<int>{color.red(), color.green(), color.blue()}));
                QCOMPARE(boxes(d, {"C", "M", "Y", "K"}), cmyk);
                QCOMPARE(wheel(d)->size(), QSize(175, 175));
                const QList<QPushButton *> pair = swatches(d);
                QCOMPARE(pair.size(), 2);
                for (QPushButton *swatch : pair) {
                    QCOMPARE(swatch->size(), QSize(30, 30));
                    // `rgb()` always has an alpha of 255. Before the first edit both swatches hold
                    // the start colour.
                    QCOMPARE(swatch->property("color").toUInt(), color.rgb());
                }
                QVERIFY(pair[0]->styleSheet().contains("border-top-left-radius:4px"));
                QVERIFY(pair[1]->styleSheet().contains("border-top-right-radius:4px"));
                cancel(d);
            });
    }

    void saturationHalves()
    {
        UIColorDialog dialog;
        QColor picked(255, 0, 0);
        QVERIFY(run(
            dialog, [&] { return dialog.pickColor("选择颜色", picked); },
            [&](UIColorDialog &d) {
                // Pure red has saturation 1. At one half, green and blue become 127.5, which lands
                // on 127 or 128; the checks below therefore allow a difference of one.
                type(box(d, "S"), "50");
                QCOMPARE(box(d, "S")->value(), 50);
                const QColor now = wheel(d)->color();
                QVERIFY(qAbs(now.hsvSaturationF() - 0.5) < 0.01);
                QCOMPARE(now.red(), 255);
                QVERIFY(qAbs(now.green() - 128) <= 1);
                QCOMPARE(boxes(d, {"R", "G", "B"}), (QVector<int>{now.red(), now.green(), now.blue()}));
                QCOMPARE(box(d, "#")->value(), int(now.rgb() & 0xFFFFFF));
                // Depending on that rounding, magenta and yellow show 49 or 50. The expected
                // numbers are taken from the wheel's own colour for that reason, and cut as the
                // boxes cut them.
                QCOMPARE(boxes(d, {"C", "M", "Y", "K"}),
                         (QVector<int>{0, int(now.magentaF() * 100), int(now.yellowF() * 100), 0}));
                QCOMPARE(swatches(d)[1]->property("color").toUInt(), now.rgb());
                // Six digits padded with zeros, unlike the text in the hex box: a style sheet
                // needs the full form, for instance #ff8080.
                QVERIFY(swatches(d)[1]->styleSheet().startsWith(
                    QString("background:#%1;").arg(now.rgb() & 0xFFFFFF, 6, 16, QChar('0'))));
                ok(d);
            }));
        QVERIFY(qAbs(picked.hsvSaturationF() - 0.5) < 0.01);
        QCOMPARE(picked.alpha(), 255);
    }

    void eachBoxSetsItsComponent_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("expected");
        // In HSV this is hue 200, saturation 0.818, value 0.863; in CMYK it is cyan 0.818, magenta
        // 0.273, yellow 0, black 0.137.
        const QColor start(40, 160, 220);
        QTest::newRow("H") << "H" << 0 << QColor::fromHsv(0, start.hsvSaturation(), start.value(), 255).toRgb();
        QTest::newRow("V") << "V" << 50 << QColor::fromHsvF(start.hsvHueF(), start.hsvSaturationF(), 0.5).toRgb();
        QTest::newRow("#") << "#" << 0x336699 << QColor(0x33, 0x66, 0x99);
        QTest::newRow("R") << "R" << 7 << QColor(7, 160, 220);
        QTest::newRow("B") << "B" << 0 << QColor(40, 160, 0);
        // The other components are taken from the start colour at full precision, not from the cut
        // numbers in their boxes. Cyan must stay 0.818; read back from its box as 0.81, it would
        // turn red 40 into about 42. Cyan has no row here because its box applies a value only at
        // the end of the edit.
        QTest::newRow("M") << "M" << 80
                           << QColor::fromCmykF(start.cyanF(), 0.8, start.yellowF(), start.blackF()).toRgb();
        QTest::newRow("Y") << "Y" << 30
                           << QColor::fromCmykF(start.cyanF(), start.magentaF(), 0.3, start.blackF()).toRgb();
        QTest::newRow("K") << "K" << 60
                           << QColor::fromCmykF(start.cyanF(), start.magentaF(), start.yellowF(), 0.6).toRgb();
    }

    void eachBoxSetsItsComponent()
    {
        QFETCH(QString, label);
        QFETCH(int, value);
        QFETCH(QColor, expected);
        UIColorDialog dialog;
        QColor picked(40, 160, 220);
        QVERIFY(run(
            dialog, [&] { return dialog.pickColor("选择颜色", picked); },
            [&](UIColorDialog &d) {
                // The number as the box takes it: each change applies at once.
                box(d, label)->setValue(value);
                // Compared through `rgb()`, since the expected colours were built in HSV, CMYK or
                // RGB and `==` would also demand the same model.
                QCOMPARE(wheel(d)->color().rgb(), expected.rgb());
                ok(d);
            }));
        QCOMPARE(picked.rgb(), expected.rgb());
    }

    void cyanWaitsForTheEndOfTheEdit()
    {
        UIColorDialog dialog;
        QColor picked(40, 160, 220);
        const QColor start = picked;
        QVERIFY(run(
            dialog, [&] { return dialog.pickColor("选择颜色", picked); },
            [&](UIColorDialog &d) {
                QSpinBox *cyan = box(d, "C");
                type(cyan, "10");
                // "10" stands in the box, yet the wheel still has the start colour, because the
                // edit is not finished.
                QCOMPARE(wheel(d)->color().rgb(), start.rgb());
                // Leaving the box finishes the edit.
                box(d, "R")->setFocus();
                // The loss of focus is waited for, as the new cyan is applied only with it.
                QTRY_VERIFY(!cyan->hasFocus());
                // Lowering cyan from 0.818 to 0.1 raises red from 40 to about 198, while green and
                // blue stay.
                const QColor expected = QColor::fromCmykF(0.1, start.magentaF(), start.yellowF(), start.blackF());
                QCOMPARE(wheel(d)->color().rgb(), expected.rgb());
                QCOMPARE(cyan->value(), 10);
                // Enter finishes it too, and takes the dialog's answer with it.
                type(cyan, "30");
                QCOMPARE(wheel(d)->color().rgb(), expected.rgb());
                // There is no `ok(d)` in this action: the key itself accepts the dialog. The typed
                // 30 has to be applied before that happens, or `picked` would still come back with
                // cyan 10.
                QTest::keyClick(cyan, Qt::Key_Return);
            }));
        QCOMPARE(picked.rgb(), QColor::fromCmykF(0.3, start.magentaF(), start.yellowF(), start.blackF()).rgb());
    }

    void swatchesReturnToTheStart()
    {
        UIColorDialog dialog;
        QColor picked(10, 200, 90);
        QVERIFY(run(
            dialog, [&] { return dialog.pickColor("设置背景色", picked); },
            [&](UIColorDialog &d) {
                box(d, "R")->setValue(250);
                const QColor edited = wheel(d)->color();
                QCOMPARE(edited, QColor(250, 200, 90));
                // A click on the current swatch must change nothing; only the start swatch below
                // takes the edit back.
                swatches(d)[1]->click();
                QCOMPARE(wheel(d)->color(), edited);
                swatches(d)[0]->click();
                QCOMPARE(wheel(d)->color(), QColor(10, 200, 90));
                // Going back counts as a full change of colour: the boxes and the current swatch
                // follow it as well as the wheel.
                QCOMPARE(boxes(d, {"R", "G", "B"}), (QVector<int>{10, 200, 90}));
                QCOMPARE(swatches(d)[1]->property("color").toUInt(), QColor(10, 200, 90).rgb());
                ok(d);
            }));
        QCOMPARE(picked, QColor(10, 200, 90));
    }

    void greyHasNoHue()
    {
        UIColorDialog dialog;
        QColor picked(90, 90, 90);
        QVERIFY(run(
            dialog, [&] { return dialog.pickColor("选择颜色", picked); },
            [&](UIColorDialog &d) {
                QCOMPARE(box(d, "H")->value(), 0);
                // With saturation 0 every hue gives the same grey, so the typed 200 must leave
                // saturation and colour alone.
                type(box(d, "H"), "200");
                QCOMPARE(box(d, "S")->value(), 0);
                QCOMPARE(wheel(d)->color(), QColor(90, 90, 90));
                ok(d);
            }));
        QCOMPARE(picked, QColor(90, 90, 90));
    }

    void cancelLeavesTheColour()
    {
        UIColorDialog dialog;
        QColor picked(1, 2, 3);
        QVERIFY(!run(
            dialog, [&] { return dialog.pickColor("选择颜色", picked); },
            [&](UIColorDialog &d) {
                // The edit reaches the dialog at once but must not reach `picked`, which is
                // written on acceptance only.
                box(d, "R")->setValue(99);
                cancel(d);
            }));
        QCOMPARE(picked, QColor(1, 2, 3));

        UIColorDialog closed;
        // Escape has to count as Cancel: the result is false and the caller's colour is untouched.
        QVERIFY(!run(
            closed, [&] { return closed.pickColor("选择颜色", picked); },
            [](UIColorDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }));
        QCOMPARE(picked, QColor(1, 2, 3));
    }

    void screenshots()
    {
        setGroups({"我的色卡", "水彩"});
        // Each entry opens one operation with variables of its own; what it writes there is thrown
        // away, since only the picture matters.
        const std::pair<QString, std::function<bool(UIColorDialog &)>> shots[] = {
            {"colordialog-pick.png",
             [](UIColorDialog &d) {
                 QColor color(55, 123, 246);
                 return d.pickColor("选择颜色", color);
             }},
            {"colordialog-newcolor.png",
             [](UIColorDialog &d) {
                 QColor color(232, 120, 40);
                 int group = 0;
                 return d.execNewColor(&color, &group);
             }},
            {"colordialog-addcolor.png",
             [](UIColorDialog &d) {
                 int group = 0;
                 return d.execAddColor(QColor(22, 169, 81), &group);
             }},
            {"colordialog-newgroup.png",
             [](UIColorDialog &d) {
                 QString name;
                 return d.execNewGroup(&name);
             }},
            {"colordialog-delete.png", [](UIColorDialog &d) { return d.execDeleteGroup("水彩"); }},
        };
        for (const auto &[file, operation] : shots) {
            UIColorDialog dialog;
            // Names from a structured binding cannot be captured directly in C++17, so both
            // closures take them through an initialiser.
            run(
                dialog, [&, op = operation] { return op(dialog); },
                [file = file](UIColorDialog &d) {
                    QVERIFY(d.grab().save(TestEnvironment::artifactPath(file)));
                    cancel(d);
                });
        }
    }
};

// A Q_OBJECT class declared in a .cpp file needs its moc output included in the same file, after
// the class is complete.
MORVATELLE_TEST_MAIN(TestColorDialog)
#include "tst_colordialog.moc"
