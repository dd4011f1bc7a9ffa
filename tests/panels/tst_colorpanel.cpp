/*
 * Runs the whole colour panel in a window on the shared settings and checks that wheel, sliders,
 * swatches, cards, brush colour and settings file agree after each change. `init` resets the
 * settings before each test, and the test then builds its own `ShownPanel`, so whatever the panel
 * should start with has to be set before that. A button that opens a modal dialog blocks inside
 * `click()`; a `DialogScript` made beforehand answers the dialog from a timer and notes what it
 * said. The settings file is written later than the settings in memory, so checks on it wait.
 */
#include "engine/EngineRuntime.h"
#include "engine/render/CurrentBrushes.h"
#include "panels/ColorCard.h"
#include "panels/PanelColor.h"
#include "panels/UIColorDialog.h"
#include "panels/UIFoldableColorGroup.h"
#include "panels/UIHsvSliders.h"
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "tests/support/TestMain.h"
#include "widgets/ColorPicker.h"
#include "widgets/CustomMenu.h"
#include "widgets/ForeBackColorSwitchButton.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/QyxSlider.h"
#include "widgets/UI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidgetAction>
#include <QWindow>

#include <functional>
#include <memory>

namespace {
using Step = std::function<void(FramelessDialog *)>;

/// Answers the modal dialogs that come up, one step each, in order, and notes what each one said. A script without
/// steps closes every dialog that comes up while it lives.
class DialogScript
{
public:
    explicit DialogScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        // A modal dialog blocks the test code that opened it, but its event loop still serves
        // timers, and so the answer comes from here. The connection ends with `m_poll`, a member,
        // so the captured `this` cannot be used after the script is gone.
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start(10);
    }

    /// The title of a colour dialog or the text of a message box, for every dialog answered.
    QStringList seen;

    bool done() const { return m_steps.isEmpty(); }

private:
    void poll()
    {
        // Most ticks end here: no modal dialog yet, one already answered that has not gone away,
        // or one whose window is not on screen so far.
        auto *dialog = qobject_cast<FramelessDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_last || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        // Noted before the step runs, so a tick during the step cannot spend a second step on the
        // same dialog.
        m_last = dialog;
        const auto *text = dialog->findChild<QLabel *>("message-text");
        const auto *title = dialog->findChild<QLabel *>("dialog-title");
        // The message text has priority over a title. A dialog with neither still adds an empty
        // entry, so the length of `seen` is the number of dialogs.
        seen.append(text ? text->text() : title ? title->text() : QString());
        // Reached only by a script created without steps, as any other stops its timer after the
        // last one. 42 is neither Accepted nor Rejected.
        if (m_steps.isEmpty()) {
            dialog->done(42);
            return;
        }
        // The step leaves the list before it is called.
        m_steps.takeFirst()(dialog);
        // A step that fails to close its dialog would leave the test blocked in `click()` forever,
        // so the dialog is ended here.
        if (dialog->isVisible())
            dialog->done(42);
        // Done: a later script answers the dialogs after these.
        if (m_steps.isEmpty())
            m_poll.stop();
    }

    QList<Step> m_steps;
    QTimer m_poll;
    // Becomes null when the dialog is destroyed, so a later dialog at the same address is not
    // mistaken for this one.
    QPointer<FramelessDialog> m_last;
};

void accept(FramelessDialog *dialog)
{
    dialog->okButton()->click();
}

void reject(FramelessDialog *dialog)
{
    dialog->cancelButton()->click();
}

/// Chooses the group at `position` of the whole group list in an add-colour dialog, then accepts.
Step chooseGroup(int position)
{
    // `position` is captured by value because the step runs long after this function has returned.
    return [position](FramelessDialog *dialog) {
        auto *choice = dialog->findChild<QComboBox *>();
        // Searches the item data, which holds positions in the settings, not rows: position 1 is
        // row 0, as the built-in group is not offered.
        choice->setCurrentIndex(choice->findData(position));
        dialog->okButton()->click();
    };
}

setting::ColorPanel &settings()
{
    return appSetting()->colorPanel;
}

QList<QColor> colours(int count, int seed)
{
    QList<QColor> list;
    // Colour 3 of seed 1 has hue 53 + 87 = 140. The conversion to RGB matters where lists are
    // compared with `==`, which also looks at the colour model.
    for (int i = 0; i < count; ++i)
        list.append(QColor::fromHsv((seed * 53 + i * 29) % 360, 180, 200).toRgb());
    return list;
}

/// The settings as a fresh program has them, with the user's groups given.
void resetSettings(const QList<std::pair<QString, QList<QColor>>> &groups = {})
{
    setting::ColorPanel &panel = settings();
    // Only the first group, the built-in one, survives; it is reset by hand below since it cannot
    // be made anew here.
    while (panel.groups().size() > 1)
        panel.removeGroup(panel.groups().last());
    panel.groups().first()->isChecked = false;
    panel.historyColors()->colors.clear();
    panel.showHsvSlider = true;
    panel.showHistoryColor = false;
    panel.color1 = QColor(0xff, 0, 0);
    panel.color2 = QColor(0, 0, 0xff);
    for (const auto &[name, list] : groups) {
        setting::ColorGroup *group = panel.addGroup(name);
        // Written directly into the list without any signal. A panel built afterwards reads it,
        // which is why tests call this before they create their `ShownPanel`.
        group->colors = list;
    }
}

/// The colour panel's section as the settings file holds it now.
QJsonObject savedColorPanel()
{
    const QString folder = QFileInfo(appSetting()->filePath()).path();
    // Read from disk on each call, so it can be polled until a write arrives. A missing section
    // gives an empty object, and values taken from that are defaults.
    return SettingStorage::load(folder).document.value("ColorPanel").toObject();
}

QStringList savedGroupNames()
{
    QStringList names;
    // The built-in group is not stored in this array, so entry 0 of the file is the group at
    // position 1 of the settings.
    for (const QJsonValue &group : savedColorPanel().value("selfColorsGroups").toArray())
        names.append(group.toObject().value("name").toString());
    return names;
}

QRgb brushColor()
{
    // The alpha byte is part of the value, so a comparison with `rgba()` or `qRgb()` also demands
    // an opaque brush colour.
    return QRgb(CurrentBrushes::instance().currentColor);
}

UIFoldableColorGroup *paletteMemory()
{
    // Searches all living group widgets for the memory colours of the palette page, so the answer
    // is unambiguous only while a single panel exists.
    for (UIFoldableColorGroup *group : UIFoldableColorGroup::instances()) {
        if (group->mode() == 1)
            return group;
    }
    return nullptr;
}

void press(QWidget *widget, const QPoint &point)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, point);
}

void release(QWidget *widget, const QPoint &point)
{
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, point);
}

void drag(QWidget *widget, const QPoint &point)
{
    // A move is not caused by a button, hence `NoButton`, but the held buttons must include the
    // left one, or the widget would see mere hovering. `sendEvent` delivers before it returns.
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

QPushButton *button(QWidget *parent, const QString &objectName)
{
    return parent->findChild<QPushButton *>(objectName);
}

/// The bottom bar's buttons: add a colour, add a group, delete.
QList<QPushButton *> bottomButtons(PanelColor &panel)
{
    // The order is that of the child objects. Tests rely on it and index the list with 0, 1 and 2.
    return panel.findChild<QWidget *>("bottom")->findChildren<QPushButton *>();
}

QPushButton *saveButton(PanelColor &panel)
{
    // The buttons of the bottom bar have the same object name, so the search is limited to the
    // area around the wheel.
    return panel.wheel()->parentWidget()->findChild<QPushButton *>("btn-tool");
}

/// A panel in a window of the width the main window gives it.
struct ShownPanel
{
    // Declared before the panel because the panel is created as its child; the window also deletes
    // it, and no other delete is needed.
    QWidget window;
    PanelColor *panel;

    ShownPanel()
        : panel(new PanelColor(&window))
    {
        panel->resize(240, 640);
        window.resize(240, 640);
        window.show();
        // Checks with `isVisible()` and real mouse or key input need the window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};
} // namespace

class TestColorPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appUI(); }
    // Called before every test and every data row, at a time when no panel of an earlier test is
    // left to react.
    void init() { resetSettings(); }

    void construction()
    {
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        QVERIFY(panel.property("panel").toBool());
        QPushButton *left = button(&panel, "btn-page-left");
        QPushButton *right = button(&panel, "btn-page-right");
        QCOMPARE(left->text(), QString("色环"));
        QCOMPARE(right->text(), QString("色板"));
        QVERIFY(left->isChecked());
        QVERIFY(!right->isChecked());
        QCOMPARE(left->height(), 25);
        QPushButton *menu = button(&panel, "btn-menu");
        QCOMPARE(menu->size(), QSize(25, 25));
        // The button and the panel must share one menu object, or the rows tested below would not
        // be the ones the user opens.
        QCOMPARE(menu->menu(), panel.menu());
        QCOMPARE(panel.menu()->mode(), 3);

        QCOMPARE(panel.wheel()->geometry(), QRect(19, 4, 180, 180));
        QCOMPARE(panel.wheel()->parentWidget()->size(), QSize(220, 190));
        QCOMPARE(panel.foreBack()->geometry(), QRect(168, 0, 40, 40));
        QCOMPARE(saveButton(panel)->geometry(), QRect(183, 159, 26, 26));

        const QList<QPushButton *> tools = bottomButtons(panel);
        QCOMPARE(tools.size(), 3);
        for (QPushButton *tool : tools) {
            QCOMPARE(tool->objectName(), QString("btn-tool"));
            QCOMPARE(tool->size(), QSize(25, 25));
            QCOMPARE(tool->iconSize(), QSize(18, 18));
        }
        QCOMPARE(panel.findChild<QWidget *>("bottom")->height(), 35);

        // The wheel page first; the current colour is the foreground colour everywhere.
        QVERIFY(panel.wheel()->isVisible());
        // The bottom buttons belong to the palette page and stay hidden while the wheel is shown.
        QVERIFY(!tools[0]->isVisible());
        // Red is the foreground colour that `resetSettings` put in place before the panel was
        // built.
        QCOMPARE(panel.wheel()->color(), QColor(255, 0, 0));
        QCOMPARE(panel.hsvSliders()->color(), QColor(255, 0, 0));
        QCOMPARE(brushColor(), qRgb(255, 0, 0));
        QCOMPARE(panel.wheelGroups().size(), 1);
        QCOMPARE(panel.paletteGroups().size(), 1);
        // The built-in group has 20 colours, which take three rows of eight.
        QCOMPARE(panel.paletteGroups().first()->cards().size(), 24);
        // The group has a widget on the wheel page too, but it shows there only once its
        // `isChecked` is set.
        QVERIFY(!panel.wheelGroups().first()->isVisible());

        right->click();
        QVERIFY(!panel.wheel()->isVisible());
        QVERIFY(tools[0]->isVisible());
        QVERIFY(panel.paletteGroups().first()->isVisible());
        // Switching by call must have the same effect as the click on the page button.
        panel.switchPageTo(0);
        QVERIFY(panel.wheel()->isVisible());
        QVERIFY(!tools[0]->isVisible());
    }

    void menuRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("HSV sliders") << 0 << "色环显示HSV滑块";
        QTest::newRow("memory colours") << 1 << "显示记忆色板";
    }

    void menuRows()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        // The switch under test starts off and the other one on. For row 0 that is sliders off and
        // memory colours on, so a row wired to the wrong setting would start out checked.
        settings().showHsvSlider = row != 0;
        settings().showHistoryColor = row == 0;
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        QAction *action = panel.menu()->actions().at(row);
        QVERIFY(action->isCheckable());
        QCOMPARE(action->isChecked(), false);
        bool found = false;
        // The row is a widget inside a QWidgetAction, so its text sits in a label there and not in
        // the action.
        for (QLabel *label : qobject_cast<QWidgetAction *>(action)->defaultWidget()->findChildren<QLabel *>())
            found |= label->text() == text;
        QVERIFY(found);

        // The line and spacer beside the memory colours follow the switch with them.
        const auto thinWidgets = [&panel] {
            int shownCount = 0;
            for (QWidget *child : panel.findChildren<QWidget *>()) {
                // The two have no names, so they are recognised as siblings of the memory group
                // with a height of 1 for the line and 8 for the spacer.
                if (child->isVisible() && child->parentWidget() == panel.wheelMemoryGroup()->parentWidget()
                    && (child->height() == 1 || child->height() == 8))
                    ++shownCount;
            }
            return shownCount;
        };
        const char *key = row == 0 ? "showHsvSlider" : "showHistoryColor";
        // Each trigger flips the switch, which starts off. Going on first matters for the file: a
        // missing key also reads as false, so only a stored true shows that the key is written.
        for (const bool on : {true, false, true}) {
            action->trigger();
            QCOMPARE(action->isChecked(), on);
            // The file is polled for up to ten seconds, because the write comes after the trigger
            // has returned.
            QTRY_COMPARE_WITH_TIMEOUT(savedColorPanel().value(key).toBool(), on, 10000);
            if (row == 0) {
                QCOMPARE(settings().showHsvSlider, on);
                QCOMPARE(panel.hsvSliders()->isVisible(), on);
            } else {
                QCOMPARE(settings().showHistoryColor, on);
                QCOMPARE(panel.wheelMemoryGroup()->isVisible(), on);
                // Both widgets appear and vanish together with the group, so one left behind would
                // show as a count of 1.
                QCOMPARE(thinWidgets(), on ? 2 : 0);
                // The palette page always shows them.
                QVERIFY(paletteMemory()->isVisibleTo(paletteMemory()->parentWidget()));
            }
        }
    }

    void wheelSetsTheColourAtEveryStep()
    {
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        ColorPicker *wheel = panel.wheel();
        // The offsets keep the pointer near the middle of the square, so each step changes the
        // colour without touching the hue ring.
        const QPoint centre = wheel->square().center().toPoint();
        QRgb lastBrush = brushColor();
        for (const QPoint &point : {centre, centre + QPoint(20, -15), centre + QPoint(-25, 10)}) {
            // The first point presses the button and the others move with it held, as one
            // continuous drag without a release in between.
            if (point == centre)
                press(wheel, point);
            else
                drag(wheel, point);
            const QColor picked = wheel->color();
            // Ensures that each step changed the colour; otherwise the comparisons below could
            // pass on the value of the step before.
            QVERIFY(picked.rgb() != lastBrush);
            QCOMPARE(brushColor(), picked.rgba());
            QCOMPARE(panel.hsvSliders()->color().rgb(), picked.rgb());
            // The setting follows during the drag, not only at the release.
            QCOMPARE(settings().color1.rgb(), picked.rgb());
            lastBrush = brushColor();
        }
        release(wheel, centre + QPoint(-25, 10));
        // The foreground was being edited, so the background must still be the blue from the
        // reset.
        QCOMPARE(settings().color2, QColor(0, 0, 255));
    }

    void slidersSetTheColour()
    {
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        QyxSlider *hue = panel.hsvSliders()->findChild<QyxSlider *>();
        // Starting from red with full saturation and value, hue 120 gives pure green.
        hue->setValue(120, true);
        const QColor green = QColor::fromHsv(120, 255, 255);
        QCOMPARE(panel.wheel()->color().rgb(), green.rgb());
        // Compared as a whole and not through `rgb()`: `==` includes the colour model, so the
        // setting has to hold the HSV form.
        QCOMPARE(settings().color1, green);
        QCOMPARE(brushColor(), green.rgba());
    }

    void typedPercentageIsTheColour_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<QString>("typed");
        // The number is the index of the slider and its box among the three: 0 is hue, 1
        // saturation, 2 value.
        for (const auto &[axis, name] : {std::pair{1, "S"}, {2, "V"}}) {
            for (const char *typed : {"100", "35", "90"})
                QTest::addRow("%s %s", name, typed) << axis << QString(typed);
        }
    }

    void typedPercentageIsTheColour()
    {
        QFETCH(int, axis);
        QFETCH(QString, typed);
        // 128 of 255 is 50.2 percent, so both percentage boxes start at 50.
        const QColor start = QColor::fromHsv(200, 128, 128);
        settings().color1 = start;
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        QSpinBox *box = panel.hsvSliders()->findChildren<QSpinBox *>().at(axis);
        QyxSlider *slider = panel.hsvSliders()->findChildren<QyxSlider *>().at(axis);

        // As the user does it: into the box, select what it holds, type digit by digit, then Enter.
        shown.window.activateWindow();
        // Keyboard focus goes to a widget only in an active window, so the click below must wait
        // for this.
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        QLineEdit *edit = box->findChild<QLineEdit *>();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        // The line edit lies inside the number box and passes its focus on to it, so the box is
        // the one to ask.
        QVERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // "35" passes through "3" first, and the colour already changes to 3 percent. If that
        // change wrote back into the box and moved the text or cursor, the next digit would end up
        // in the wrong place.
        for (int i = 1; i <= typed.size(); ++i) {
            QTest::keyClick(box, typed.at(i - 1).toLatin1());
            // The box keeps what has been typed so far, while the colour already follows it.
            QCOMPARE(box->text(), typed.left(i));
        }
        QTest::keyClick(box, Qt::Key_Return);

        // The expected colour comes from the typed percentage itself. 35 has to become 0.35 and
        // not the nearest step of 255, 89/255 = 0.349, which `==` would tell apart in the finer
        // HSV components.
        const double fraction = typed.toInt() / 100.0;
        const QColor expected = axis == 1 ? QColor::fromHsvF(start.hueF(), fraction, start.valueF(), 1)
                                          : QColor::fromHsvF(start.hueF(), start.saturationF(), fraction, 1);
        QCOMPARE(panel.hsvSliders()->color(), expected);
        QCOMPARE(settings().color1, expected);
        QCOMPARE(brushColor(), expected.rgba());
        QCOMPARE(panel.wheel()->color().rgb(), expected.rgb());
        QCOMPARE(box->value(), typed.toInt());
        QCOMPARE(slider->value(), typed.toInt());
        // The other axis and the hue are left as they were.
        QCOMPARE(panel.hsvSliders()->findChildren<QSpinBox *>().at(0)->value(), 200);
        // `3 - axis` is the other percentage box: 2 for saturation, 1 for value.
        QCOMPARE(panel.hsvSliders()->findChildren<QSpinBox *>().at(3 - axis)->value(), 50);
    }

    void greysGetHueZero_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("grey") << QColor(90, 90, 90);
        QTest::newRow("white") << QColor(255, 255, 255);
        QTest::newRow("black") << QColor(0, 0, 0);
        // Covers a second rule as well: the current colour is always made opaque, so the alpha of
        // 100 must not survive.
        QTest::newRow("translucent grey") << QColor(40, 40, 40, 100);
    }

    void greysGetHueZero()
    {
        QFETCH(QColor, color);
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        panel.setCurrentColor(color, false, false, false);
        // QColor gives greys the hue -1. The panel has to store 0 instead, so (40, 40, 40, 100)
        // becomes hue 0, saturation 0, value 40, alpha 255.
        const QColor expected = QColor::fromHsv(0, 0, color.value(), 255);
        QCOMPARE(panel.hsvSliders()->color(), expected);
        // A grey has the same red, green and blue in either model, so the HSV form is checked
        // separately.
        QCOMPARE(panel.hsvSliders()->color().spec(), QColor::Hsv);
        QCOMPARE(settings().color1, expected);
        QCOMPARE(panel.wheel()->color().rgb(), color.rgb());
        QCOMPARE(brushColor(), qRgba(color.red(), color.green(), color.blue(), 255));
    }

    void foreAndBackgroundSwap()
    {
        // Set before the panel is built, which takes its start colours from here.
        settings().color1 = QColor(200, 30, 30);
        settings().color2 = QColor(30, 60, 200);
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        ForeBackColorSwitchButton *swatch = panel.foreBack();
        // The back swatch is pressed close to its bottom right corner and the front one close to
        // its top left, so an overlap between them does not decide which one is hit.
        const QPoint beneath = swatch->swatchRect(ForeBack::Back).bottomRight() - QPoint(2, 2);
        press(swatch, beneath);
        release(swatch, beneath);
        QCOMPARE(swatch->current(), ForeBack::Back);
        QCOMPARE(panel.wheel()->color().rgb(), qRgb(30, 60, 200));
        QCOMPARE(panel.hsvSliders()->color().rgb(), qRgb(30, 60, 200));
        QCOMPARE(brushColor(), qRgb(30, 60, 200));
        // Choosing the other swatch moves its colour into wheel, sliders and brush, but must not
        // write it over the foreground colour.
        QCOMPARE(settings().color1, QColor(200, 30, 30));

        // From now on the colour chosen is the background colour.
        panel.hsvSliders()->findChild<QyxSlider *>()->setValue(60, true);
        QCOMPARE(settings().color1, QColor(200, 30, 30));
        QCOMPARE(settings().color2.hue(), 60);

        const QPoint front = swatch->swatchRect(ForeBack::Fore).topLeft() + QPoint(2, 2);
        press(swatch, front);
        release(swatch, front);
        QCOMPARE(swatch->current(), ForeBack::Fore);
        // The foreground colour comes back as it was, although the sliders changed the background
        // in the meantime.
        QCOMPARE(panel.wheel()->color().rgb(), qRgb(200, 30, 30));
        QCOMPARE(brushColor(), qRgb(200, 30, 30));
    }

    void pickedColoursEnterTheMemory_data()
    {
        QTest::addColumn<QList<QRgb>>("picks");
        QTest::addColumn<QList<QRgb>>("memory");
        // The leading FF is the alpha byte; the colours are compared through `rgba()`, which
        // includes it.
        QTest::newRow("newest first") << QList<QRgb>{0xFF010101, 0xFF020202, 0xFF030303}
                                      << QList<QRgb>{0xFF030303, 0xFF020202, 0xFF010101};
        // The second 0xFF110000 is moved, not added, so three colours remain and the order of the
        // other two is kept.
        QTest::newRow("a known colour moves to the front")
            << QList<QRgb>{0xFF110000, 0xFF220000, 0xFF330000, 0xFF110000}
            << QList<QRgb>{0xFF110000, 0xFF330000, 0xFF220000};
        QList<QRgb> eleven;
        // Red runs from 20 to 220 in steps of 20, which makes the eleven colours distinct.
        for (int i = 1; i <= 11; ++i)
            eleven.append(qRgb(i * 20, 100, 50));
        QList<QRgb> lastTen;
        // Newest first from 220 down to 40; the first pick, with red 20, has been pushed out by
        // the limit of ten.
        for (int i = 11; i >= 2; --i)
            lastTen.append(qRgb(i * 20, 100, 50));
        QTest::newRow("the eleventh drops the oldest") << eleven << lastTen;
    }

    void pickedColoursEnterTheMemory()
    {
        QFETCH(QList<QRgb>, picks);
        QFETCH(QList<QRgb>, memory);
        settings().showHistoryColor = true;
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        // The signal carries the colour as an int. An opaque colour has its top bit set and so
        // travels as a negative number.
        for (const QRgb pick : picks)
            emit appEngineRuntime()->pickNewColor(int(pick));
        QList<QRgb> held;
        for (const QColor &color : settings().historyColors()->colors)
            held.append(color.rgba());
        QCOMPARE(held, memory);
        QStringList texts;
        // The file holds colours by name, such as #030303, without the alpha byte.
        for (const QRgb colour : memory)
            texts.append(QColor(colour).name());
        const auto saved = [] {
            QStringList list;
            for (const QJsonValue &value :
                 savedColorPanel().value("historyColors").toObject().value("colors").toArray())
                list.append(value.toString());
            return list;
        };
        // `saved()` is evaluated again on every try, so each try reads the file afresh.
        QTRY_COMPARE_WITH_TIMEOUT(saved(), texts, 10000);
        QCOMPARE(brushColor(), picks.last());
        QCOMPARE(panel.wheel()->color().rgb(), picks.last());
        // Both memory widgets show them.
        for (UIFoldableColorGroup *group : {panel.wheelMemoryGroup(), paletteMemory()}) {
            // There are always ten cards, however few colours the memory holds; only the filled
            // ones are compared.
            QCOMPARE(group->cards().size(), 10);
            for (int i = 0; i < memory.size(); ++i)
                QCOMPARE(group->cards()[i]->color().rgba(), memory[i]);
        }
    }

    void checkedCardBecomesTheColour()
    {
        resetSettings({{"我的", colours(5, 1)}});
        // Set before the panel exists, so the group is on the wheel page from the start. Position
        // 0 is the built-in group, hence index 1.
        settings().groups()[1]->isChecked = true;
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        UIFoldableColorGroup *wheelGroup = panel.wheelGroups()[1];
        QVERIFY(wheelGroup->isVisible());
        ColorCard *card = wheelGroup->cards()[3];
        press(card, card->rect().center());
        // Checking a card makes its colour the current one, for the brush and for the foreground
        // setting alike.
        QCOMPARE(brushColor(), colours(5, 1)[3].rgba());
        QCOMPARE(settings().color1, colours(5, 1)[3]);
        // The built-in group on the palette page.
        panel.switchPageTo(1);
        ColorCard *builtIn = panel.paletteGroups()[0]->cards()[6];
        press(builtIn, builtIn->rect().center());
        QCOMPARE(brushColor(), QColor("#ff9c00").rgba());
        // The check is exclusive across both pages, so the card on the hidden wheel page has been
        // let go.
        QVERIFY(!card->isChecked());
    }

    void paletteCheckBoxShowsTheGroupOnTheWheelPage()
    {
        resetSettings({{"我的", colours(3, 2)}});
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        QVERIFY(!panel.wheelGroups()[1]->isVisible());
        auto *box = panel.paletteGroups()[1]->findChild<QCheckBox *>();
        // The click must reach three places: the setting in memory, the widget on the other page
        // and, later, the file.
        box->click();
        QVERIFY(settings().groups()[1]->isChecked);
        QVERIFY(panel.wheelGroups()[1]->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            savedColorPanel().value("selfColorsGroups").toArray().at(0).toObject().value("isChecked").toBool(), 10000);
    }

    void newGroups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << "水彩";
        // A group without a name is allowed and gets stored like any other.
        QTest::newRow("empty name") << "";
    }

    void newGroups()
    {
        QFETCH(QString, name);
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        // Must exist before the click, which returns only when the dialog has been answered.
        DialogScript script({[name](FramelessDialog *dialog) {
            dialog->findChild<QLineEdit *>()->insert(name);
            accept(dialog);
        }});
        bottomButtons(panel)[1]->click();
        QCOMPARE(script.seen, QStringList{"新建自定义色卡"});
        QCOMPARE(settings().groups().size(), 2);
        setting::ColorGroup *group = settings().groups()[1];
        QCOMPARE(group->name, name);
        QVERIFY(!group->isBuiltIn());
        QVERIFY(!group->isChecked);
        QVERIFY(group->colors.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(savedGroupNames(), QStringList{name}, 10000);
        QCOMPARE(panel.wheelGroups().size(), 2);
        QCOMPARE(panel.paletteGroups().size(), 2);
        // The new widget has to refer to the very group in the settings, not to a copy.
        QCOMPARE(panel.paletteGroups()[1]->colorGroup(), group);
        QCOMPARE(panel.paletteGroups()[1]->cards().size(), 8);

        // Cancelled, nothing is added.
        DialogScript cancelled({reject});
        // The first script is still alive, but it stopped its timer after its only step, so it
        // does not compete with this one.
        bottomButtons(panel)[1]->click();
        QCOMPARE(settings().groups().size(), 2);
    }

    void addingAskForAGroupFirst_data()
    {
        QTest::addColumn<bool>("fromWheel");
        QTest::newRow("wheel save button") << true;
        QTest::newRow("palette add button") << false;
    }

    void addingAskForAGroupFirst()
    {
        QFETCH(bool, fromWheel);
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        // Both buttons take the same path when the user has no group yet, so one test serves them.
        QPushButton *add = fromWheel ? saveButton(panel) : bottomButtons(panel)[0];
        panel.switchPageTo(fromWheel ? 0 : 1);

        // Declining the new group ends it without another word.
        DialogScript declined({reject});
        add->click();
        QCOMPARE(declined.seen, QStringList{"新建自定义色卡"});
        // With only the built-in group there is nowhere to put a colour. Declining therefore has
        // to end the whole action, without the second dialog.
        QCOMPARE(settings().groups().size(), 1);

        const QColor colour = panel.wheel()->color();
        // Two dialogs come up during a single click: the first creates the group, the second adds
        // the colour. The new group is at position 1, which is what the second step chooses.
        DialogScript script({[](FramelessDialog *dialog) {
                                 dialog->findChild<QLineEdit *>()->insert("新组");
                                 accept(dialog);
                             },
                             chooseGroup(1)});
        add->click();
        QCOMPARE(script.seen, (QStringList{"新建自定义色卡", "添加自定义颜色"}));
        QCOMPARE(settings().groups().size(), 2);
        QCOMPARE(settings().groups()[1]->colors, QList<QColor>{colour});
        QVERIFY(settings().groups()[1]->isChanged());
        // The widget made for the new group within the same click already shows the colour.
        QCOMPARE(panel.paletteGroups()[1]->cards()[0]->color(), colour);
    }

    void addedColourGoesToTheChosenGroup()
    {
        // The first group has plenty of room; the second holds 40 colours, the most a group keeps.
        resetSettings({{"甲", colours(2, 3)}, {"乙", colours(40, 4)}});
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        panel.setCurrentColor(QColor(12, 34, 56), false, false, false);
        DialogScript first({chooseGroup(1)});
        saveButton(panel)->click();
        QCOMPARE(first.seen, QStringList{"添加自定义颜色"});
        QCOMPARE(settings().groups()[1]->colors.size(), 3);
        QCOMPARE(settings().groups()[1]->colors.last(), QColor(12, 34, 56));
        // Entry 0 in the file is position 1 in the settings, and (12, 34, 56) is 0x0c, 0x22, 0x38.
        QTRY_COMPARE_WITH_TIMEOUT(savedColorPanel()
                                      .value("selfColorsGroups")
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value("colors")
                                      .toArray()
                                      .last()
                                      .toString(),
                                  QString("#0c2238"), 10000);

        // A 41st colour drops the group's first.
        DialogScript second({chooseGroup(2)});
        saveButton(panel)->click();
        // Without its first colour the list has 39 entries, and the appended one brings it back to
        // 40.
        QList<QColor> expected = colours(40, 4).mid(1);
        expected.append(QColor(12, 34, 56));
        QCOMPARE(settings().groups()[2]->colors, expected);
        // Forty colours fill five rows of eight, and a sixth row is kept for further ones.
        QCOMPARE(panel.paletteGroups()[2]->cards().size(), 48);

        // The palette's add button lets the colour be edited first.
        panel.switchPageTo(1);
        DialogScript edited({[](FramelessDialog *dialog) {
            QSpinBox *hex = nullptr;
            // The hex box is told from the other number boxes by its display base. If there were
            // none, `hex` would stay null.
            for (QSpinBox *box : dialog->findChildren<QSpinBox *>()) {
                if (box->displayIntegerBase() == 16)
                    hex = box;
            }
            hex->setValue(0xABCDEF);
            // Chooses the group and presses OK in the same step, so the edit above has to come
            // first.
            chooseGroup(1)(dialog);
        }});
        bottomButtons(panel)[0]->click();
        QCOMPARE(edited.seen, QStringList{"添加自定义颜色"});
        QCOMPARE(settings().groups()[1]->colors.last().rgb(), qRgb(0xAB, 0xCD, 0xEF));

        // Cancelled, nothing is added.
        DialogScript cancelled({reject});
        saveButton(panel)->click();
        // Two colours at the start, one from the wheel page and one from the palette page make
        // four; the cancelled dialog adds none.
        QCOMPARE(settings().groups()[1]->colors.size(), 4);
    }

    void deleteWithoutAChoiceOrOfFixedColours_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("widget");
        QTest::addColumn<QString>("message");
        // widget: -1 none, 0 the memory colours, 1 the built-in group, 2 the user's group
        QTest::newRow("nothing chosen") << 1 << -1 << "请选择色卡或颜色！";
        // The card is checked, but on the wheel page. Deleting looks only at the palette page, so
        // this counts as no choice.
        QTest::newRow("a card of the wheel page") << 0 << 2 << "请选择色卡或颜色！";
        QTest::newRow("memory colour") << 1 << 0 << "记忆色无法删除！";
        QTest::newRow("built-in colour") << 1 << 1 << "内置颜色无法删除！";
    }

    void deleteWithoutAChoiceOrOfFixedColours()
    {
        QFETCH(int, page);
        QFETCH(int, widget);
        QFETCH(QString, message);
        resetSettings({{"我的", colours(4, 5)}});
        // Makes the user's group visible on the wheel page, where one row presses its card.
        settings().groups()[1]->isChecked = true;
        settings().showHistoryColor = true;
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        // Puts one colour into the memory; an empty card would not accept the press below.
        emit appEngineRuntime()->pickNewColor(int(qRgb(9, 99, 199)));
        panel.switchPageTo(page);
        if (widget >= 0) {
            // 0 stands for the memory widget of the current page. For the rest, `widget - 1` is
            // the position in the page's list: 1 gives the built-in group at 0, 2 the user's group
            // at 1.
            UIFoldableColorGroup *group = widget == 0 ? (page == 0 ? panel.wheelMemoryGroup() : paletteMemory())
                                          : page == 0 ? panel.wheelGroups()[widget - 1]
                                                      : panel.paletteGroups()[widget - 1];
            ColorCard *card = group->cards()[0];
            press(card, card->rect().center());
            QVERIFY(card->isChecked());
        }
        DialogScript script({accept});
        // The bar is hidden on the wheel page, but `click()` works on a hidden button as long as
        // it is enabled.
        bottomButtons(panel)[2]->click();
        QCOMPARE(script.seen, QStringList{message});
        QCOMPARE(settings().groups().size(), 2);
        // After the message every list must be as long as before: 4 colours of the user, 20
        // built-in ones and 1 in the memory.
        QCOMPARE(settings().groups()[1]->colors.size(), 4);
        QCOMPARE(settings().groups()[0]->colors.size(), 20);
        QCOMPARE(settings().historyColors()->colors.size(), 1);
    }

    void deleteAColour_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("checkedIndex");
        QTest::addColumn<int>("shownChecked");
        // Deleting index 2 of three leaves indices 0 and 1, so the check moves back to 1.
        QTest::newRow("the last one checks the one before") << 3 << 2 << 1 << 1;
        // The card keeps its place and shows the colour after the deleted one.
        QTest::newRow("a middle one") << 3 << 1 << 1 << 1;
        // The index stays at 0 although no colour is left there. The card is empty, so none counts
        // as checked.
        QTest::newRow("the only one") << 1 << 0 << 0 << 0;
    }

    void deleteAColour()
    {
        QFETCH(int, count);
        QFETCH(int, checked);
        QFETCH(int, checkedIndex);
        QFETCH(int, shownChecked);
        const QList<QColor> start = colours(count, 6);
        resetSettings({{"我的", start}});
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        panel.switchPageTo(1);
        UIFoldableColorGroup *palette = panel.paletteGroups()[1];
        ColorCard *card = palette->cards()[checked];
        press(card, card->rect().center());
        // Cleared so that the flag found below can only come from the deletion.
        settings().groups()[1]->clearChanged();

        {
            // Deleting a single colour asks no question. Should a dialog come up all the same,
            // this script closes it and `seen` reveals it. The block ends the script before
            // another one is needed.
            DialogScript script({});
            bottomButtons(panel)[2]->click();
            QVERIFY(script.seen.isEmpty());
        }
        QList<QColor> left = start;
        left.removeAt(checked);
        QCOMPARE(settings().groups()[1]->colors, left);
        QVERIFY(settings().groups()[1]->isChanged());
        QCOMPARE(palette->checkedIndex(), checkedIndex);
        // Only when the last of several colours goes does the check move to a different place, and
        // then that colour becomes current too.
        if (checked == count - 1 && checked > 0) {
            // The colour before became the current colour.
            QCOMPARE(brushColor(), start[checked - 1].rgba());
            QVERIFY(palette->cards()[checked - 1]->isChecked());
        }
        int checkedCards = 0;
        // Empty cards are left out, since they may keep their flag.
        for (ColorCard *each : palette->cards())
            checkedCards += each->isChecked() && !each->isEmpty();
        QCOMPARE(checkedCards, shownChecked);

        // With the only colour gone, nothing is chosen any more.
        if (count == 1) {
            // The index of 0 left over from before must not pass as a choice, so the panel asks
            // the user to choose.
            DialogScript again({accept});
            bottomButtons(panel)[2]->click();
            QCOMPARE(again.seen, QStringList{"请选择色卡或颜色！"});
        }
    }

    void deleteAGroup_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void deleteAGroup()
    {
        QFETCH(bool, confirm);
        resetSettings({{"甲", colours(3, 7)}, {"乙", colours(2, 8)}});
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        panel.switchPageTo(1);
        // Used later only to compare addresses; after the deletion the pointer must not be
        // followed.
        setting::ColorGroup *doomed = settings().groups()[2];
        UIFoldableColorGroup *palette = panel.paletteGroups()[2];
        QWidget *header = palette->layout()->itemAt(0)->widget();
        press(header, QPoint(4, 4));
        // A selected group is what turns the delete button from colours to the whole group.
        QVERIFY(palette->isSelected());

        DialogScript script({confirm ? Step(accept) : Step(reject)});
        bottomButtons(panel)[2]->click();
        // Unlike a single colour, a group goes only after a confirmation.
        QCOMPARE(script.seen, QStringList{"删除色卡"});
        if (!confirm) {
            QCOMPARE(settings().groups().size(), 3);
            QCOMPARE(panel.paletteGroups().size(), 3);
            return;
        }
        QCOMPARE(settings().groups().size(), 2);
        QVERIFY(!settings().groups().contains(doomed));
        QTRY_COMPARE_WITH_TIMEOUT(savedGroupNames(), QStringList{"甲"}, 10000);
        QCOMPARE(panel.paletteGroups().size(), 2);
        QCOMPARE(panel.wheelGroups().size(), 2);
        // A deleted group must take its widgets on both pages along. One left behind would still
        // be in this list, with a null group.
        for (UIFoldableColorGroup *group : UIFoldableColorGroup::instances())
            QVERIFY(group->colorGroup() != nullptr);
    }

    void screenshots()
    {
        resetSettings({{"我的色卡", colours(11, 9)}, {"水彩", colours(6, 10)}});
        settings().groups()[1]->isChecked = true;
        settings().showHistoryColor = true;
        ShownPanel shown;
        PanelColor &panel = *shown.panel;
        // Four picks give the memory widgets something to show and leave the last one as the
        // current colour.
        for (const QRgb pick : {qRgb(230, 90, 60), qRgb(60, 140, 230), qRgb(250, 210, 60), qRgb(40, 170, 90)})
            emit appEngineRuntime()->pickNewColor(int(pick));
        ColorCard *card = panel.wheelGroups()[1]->cards()[4];
        press(card, card->rect().center());
        // At the height its content asks for, as the panel column gives it.
        QApplication::processEvents();
        // Forces the layout to take in the groups and cards just shown, so that the size hints
        // below are up to date.
        panel.layout()->activate();
        // Takes the larger hint, so that nothing is squeezed, and uses it for panel and window
        // alike.
        const int height = qMax(panel.sizeHint().height(), panel.minimumSizeHint().height());
        panel.resize(240, height);
        shown.window.resize(240, height);
        QApplication::processEvents();
        QVERIFY(panel.grab().save(TestEnvironment::artifactPath("colorpanel-wheel.png")));

        button(&panel, "btn-page-right")->click();
        QWidget *header = panel.paletteGroups()[2]->layout()->itemAt(0)->widget();
        // Selects the second user group, which gives it the frame, and folds it in the same press.
        press(header, QPoint(4, 4));
        QApplication::processEvents();
        QVERIFY(panel.grab().save(TestEnvironment::artifactPath("colorpanel-palette.png")));

        // The panel column is often taller than its content.
        panel.resize(240, 700);
        shown.window.resize(240, 700);
        // Another press on the header unfolds the group again, so the tall picture shows its
        // cards.
        press(header, QPoint(4, 4));
        QApplication::processEvents();
        QVERIFY(panel.grab().save(TestEnvironment::artifactPath("colorpanel-palette-tall.png")));
    }
};

MORVATELLE_TEST_MAIN(TestColorPanel)
#include "tst_colorpanel.moc"
