/*
 * Checks the foldable colour group widgets and their cards without a colour panel around them.
 * Tests with groups create a `setting::ColorGroup`, hand it to one or more widgets and emit its
 * `changed` signal themselves, because the widgets refill their cards on that signal. Presses then
 * go to cards or headers, and check state, selection and signals are read back. Checking a card or
 * selecting a group in one widget takes that state from the others, so several widgets live side
 * by side in those tests. Modes 0 and 1 show memory colours in ten columns, 2 and 3 other groups
 * in eight; even modes belong to the wheel page, odd ones to the palette page.
 */
#include "panels/ColorCard.h"
#include "panels/UIFoldableColorGroup.h"
#include "services/Setting.h"
#include "tests/support/TestMain.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

namespace {
/// A group of `count` distinct colours.
std::unique_ptr<setting::ColorGroup> groupOf(int count, const QString &name = "我的颜色", bool builtIn = false)
{
    auto group = std::make_unique<setting::ColorGroup>(name, builtIn);
    // The hue steps by 37, which shares no factor with 360, so no hue comes back within 360
    // colours. Colour 10 has hue 370 % 360 = 10, saturation 110 and value 245.
    for (int i = 0; i < count; ++i)
        group->colors.append(QColor::fromHsv((i * 37) % 360, 100 + i % 150, 255 - i % 100));
    return group;
}

/// A group widget that has filled its cards, as the colour panel has them filled.
std::unique_ptr<UIFoldableColorGroup> widgetOf(setting::ColorGroup *group, int mode)
{
    auto widget = std::make_unique<UIFoldableColorGroup>(group, mode);
    // The colours were written straight into the list, so the signal has to be sent by hand. It
    // also reaches widgets made earlier for the same group and refills them.
    emit group->changed();
    return widget;
}

void press(QWidget *widget)
{
    // No release follows: cards and headers act on the press itself.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

QWidget *headerOf(UIFoldableColorGroup &widget)
{
    // Relies on the header being the first item in the layout of the group widget.
    return widget.layout()->itemAt(0)->widget();
}

int emptyCards(const UIFoldableColorGroup &widget)
{
    int empty = 0;
    for (const ColorCard *card : widget.cards())
        empty += card->isEmpty();
    return empty;
}

int checkedCards(const UIFoldableColorGroup &widget)
{
    int checked = 0;
    // An emptied card keeps its checked flag, as cardPaintsItsState shows, so a flag on an empty
    // card is not counted.
    for (const ColorCard *card : widget.cards())
        checked += card->isChecked() && !card->isEmpty();
    return checked;
}
} // namespace

// QtTest runs the private slots as tests; a slot ending in `_data` supplies the rows for the slot
// it is named after.
class TestColorGroups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appUI(); }

    void cardPaintsItsState()
    {
        ColorCard card;
        card.setFixedSize(24, 24);
        // Grabs anew on each call, so it sees the state of that moment. The coordinates are image
        // pixels and match widget pixels at a device pixel ratio of 1.
        const auto pixel = [&card](int x, int y) { return card.grab().toImage().pixelColor(x, y); };
        QVERIFY(card.isEmpty());
        QCOMPARE(pixel(12, 12), QColor(232, 232, 235));

        card.setColor(QColor(200, 10, 10));
        QCOMPARE(pixel(1, 1), QColor(200, 10, 10));
        QCOMPARE(pixel(12, 12), QColor(200, 10, 10));

        QSignalSpy checked(&card, &ColorCard::checked);
        card.setChecked(true);
        QCOMPARE(checked.count(), 1);
        // A white frame one pixel inside the edge, the colour on both sides of it.
        QCOMPARE(pixel(0, 0), QColor(200, 10, 10));
        // On a card of 24 pixels the outermost pixels are 0 and 23, so the frame runs through 1
        // and 22.
        QCOMPARE(pixel(1, 1), QColor(Qt::white));
        QCOMPARE(pixel(22, 12), QColor(Qt::white));
        QCOMPARE(pixel(12, 22), QColor(Qt::white));
        QCOMPARE(pixel(23, 12), QColor(200, 10, 10));
        QCOMPARE(pixel(12, 12), QColor(200, 10, 10));
        // Setting the state it already has must not signal again.
        card.setChecked(true);
        QCOMPARE(checked.count(), 1);

        // Emptied, it keeps its colour and state for later.
        card.clear();
        QVERIFY(card.isEmpty());
        QVERIFY(card.isChecked());
        QCOMPARE(card.color(), QColor(200, 10, 10));
        QCOMPARE(pixel(1, 1), QColor(232, 232, 235));
        // While empty, the card refuses a change of its state, so it stays checked until it has a
        // colour again.
        card.setChecked(false);
        QVERIFY(card.isChecked());
    }

    void cardPresses()
    {
        ColorCard card;
        card.setFixedSize(24, 24);
        QSignalSpy checked(&card, &ColorCard::checked);
        // An empty card ignores the press: no state, no signal.
        press(&card);
        QVERIFY(!card.isChecked());
        QCOMPARE(checked.count(), 0);

        card.setColor(Qt::red);
        press(&card);
        QVERIFY(card.isChecked());
        QCOMPARE(checked.count(), 1);
        // A press toggles. The signal marks only the step to checked, so the count stays at 1 when
        // the card is let go.
        press(&card);
        QVERIFY(!card.isChecked());
        QCOMPARE(checked.count(), 1);
    }

    void cardGrid_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("colors");
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("side");
        // Memory widgets have ten cards whatever they hold. The others fill rows of eight and keep
        // at least one card free, up to 80: n colours need (n / 8 + 1) * 8 cards, so 0 gives 8.
        QTest::newRow("empty group") << 2 << 0 << 8 << 24;
        QTest::newRow("empty group on the palette") << 3 << 0 << 8 << 24;
        QTest::newRow("no memory colours") << 0 << 0 << 10 << 20;
        QTest::newRow("memory colours on the palette") << 1 << 4 << 10 << 20;
        QTest::newRow("full memory") << 1 << 10 << 10 << 20;
        // Eight colours fill their row completely, and 8 / 8 + 1 = 2 rows leave room for the next
        // one.
        QTest::newRow("a full row gets another") << 2 << 8 << 16 << 24;
        QTest::newRow("built-in size") << 3 << 20 << 24 << 24;
        QTest::newRow("forty") << 3 << 40 << 48 << 24;
        QTest::newRow("seventy-nine") << 2 << 79 << 80 << 24;
        // The formula would give 88 here, but 80 is the limit, so no card stays free.
        QTest::newRow("eighty") << 2 << 80 << 80 << 24;
        QTest::newRow("more than shown") << 3 << 95 << 80 << 24;
    }

    void cardGrid()
    {
        QFETCH(int, mode);
        QFETCH(int, colors);
        QFETCH(int, cards);
        QFETCH(int, side);
        const auto group = groupOf(colors);
        const auto widget = widgetOf(group.get(), mode);
        QCOMPARE(widget->cards().size(), cards);
        // With 95 colours and 80 cards the difference is negative, which means no empty card.
        QCOMPARE(emptyCards(*widget), qMax(0, cards - colors));
        const int columns = mode < 2 ? 10 : 8;
        for (int i = 0; i < cards; ++i) {
            ColorCard *card = widget->cards()[i];
            QCOMPARE(card->size(), QSize(side, side));
            if (i < colors)
                QCOMPARE(card->color(), group->colors[i]);
            auto *grid = static_cast<QGridLayout *>(card->parentWidget()->layout());
            // `getItemPosition` delivers through these four variables. Cards must lie row by row:
            // with eight columns card 9 sits in row 1, column 1, and 1 * 8 + 1 = 9.
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(grid->indexOf(card), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row * columns + column, i);
        }

        // Shrinking the group drops the cards it no longer needs.
        group->colors = group->colors.mid(0, qMin(colors, 3));
        emit group->changed();
        // At most three colours are left, which fit into a single row in either mode.
        QCOMPARE(widget->cards().size(), columns);
    }

    void oneCheckedCardAcrossEveryGroup()
    {
        const auto first = groupOf(5);
        const auto second = groupOf(3, "第二组");
        const auto wheel = widgetOf(first.get(), 2);
        // `wheel` and `palette` show the same group, while `other` has one of its own; a check has
        // to be exclusive across both cases.
        const auto palette = widgetOf(first.get(), 3);
        const auto other = widgetOf(second.get(), 3);
        QSignalSpy wheelChecked(wheel.get(), &UIFoldableColorGroup::cardChecked);
        QSignalSpy paletteChecked(palette.get(), &UIFoldableColorGroup::cardChecked);

        press(palette->cards()[2]);
        QCOMPARE(paletteChecked.count(), 1);
        QCOMPARE(paletteChecked.at(0).at(0).value<QColor>(), first->colors[2]);
        QCOMPARE(palette->checkedIndex(), 2);

        press(other->cards()[0]);
        QCOMPARE(checkedCards(*palette), 0);
        // Losing the check also resets the index, so nothing remains chosen in this widget.
        QCOMPARE(palette->checkedIndex(), -1);
        QCOMPARE(other->checkedIndex(), 0);

        // The same group on the other page: the card there and any other checked card are let go.
        press(wheel->cards()[4]);
        QCOMPARE(wheelChecked.count(), 1);
        QCOMPARE(wheelChecked.at(0).at(0).value<QColor>(), first->colors[4]);
        QCOMPARE(checkedCards(*wheel), 1);
        QCOMPARE(checkedCards(*palette), 0);
        QCOMPARE(checkedCards(*other), 0);
        QCOMPARE(wheel->checkedIndex(), 4);
        QCOMPARE(other->checkedIndex(), -1);
        // The palette card was let go silently; a signal here would have announced a colour nobody
        // picked.
        QCOMPARE(paletteChecked.count(), 1);

        // An empty card takes no press.
        press(wheel->cards()[6]);
        // The group has five colours, so cards 5 to 7 are empty. The press on card 6 must not
        // disturb card 4 either.
        QCOMPARE(checkedCards(*wheel), 1);
        QCOMPARE(wheelChecked.count(), 1);
    }

    void uncheckedCardIsForgotten()
    {
        const auto group = groupOf(4);
        const auto widget = widgetOf(group.get(), 2);
        QSignalSpy checked(widget.get(), &UIFoldableColorGroup::cardChecked);
        press(widget->cards()[1]);
        QCOMPARE(checked.count(), 1);
        press(widget->cards()[1]);
        QCOMPARE(checked.count(), 1);
        // The index has to go with the check, because the refill below would otherwise check the
        // card again.
        QCOMPARE(widget->checkedIndex(), -1);

        // The next change of the group leaves the card unchecked and makes no colour current.
        group->colors.append(Qt::yellow);
        emit group->changed();
        QCOMPARE(checkedCards(*widget), 0);
        QCOMPARE(checked.count(), 1);
    }

    void checkedCardFollowsTheGroup()
    {
        const auto group = groupOf(4);
        const auto widget = widgetOf(group.get(), 3);
        QSignalSpy checked(widget.get(), &UIFoldableColorGroup::cardChecked);
        press(widget->cards()[3]);
        QCOMPARE(checked.count(), 1);

        // The card at the checked place gets another colour: it stays the checked one without a new signal.
        group->colors[3] = Qt::cyan;
        emit group->changed();
        // A refill is not a choice by the user. If it signalled, editing a group would silently
        // replace the current colour.
        QVERIFY(widget->cards()[3]->isChecked());
        QCOMPARE(widget->checkedIndex(), 3);
        QCOMPARE(checked.count(), 1);
    }

    void selectingAGroup()
    {
        const auto own = groupOf(3);
        const auto builtIn = groupOf(20, "基本色", true);
        const auto memory = groupOf(2, "记忆色");
        const auto ownPalette = widgetOf(own.get(), 3);
        const auto ownWheel = widgetOf(own.get(), 2);
        const auto builtInPalette = widgetOf(builtIn.get(), 3);
        // Four widgets cover the cases of selection: a user's group on both pages, the built-in
        // group and the memory colours.
        const auto memoryPalette = widgetOf(memory.get(), 1);

        press(builtInPalette->cards()[0]);
        QCOMPARE(checkedCards(*builtInPalette), 1);

        press(headerOf(*ownPalette));
        QVERIFY(ownPalette->isSelected());
        QVERIFY(ownPalette->styleSheet().contains("border:1px solid #377BF6;"));
        // Selecting a group and checking a card exclude each other, so the card in the other
        // widget is let go.
        QCOMPARE(checkedCards(*builtInPalette), 0);
        QCOMPARE(builtInPalette->checkedIndex(), -1);
        // The widget starts unfolded; the same press that selects it also folds it.
        QVERIFY(!ownPalette->isUnfolded());

        // Checking a card takes the frame away.
        press(ownWheel->cards()[1]);
        QVERIFY(!ownPalette->isSelected());
        QVERIFY(ownPalette->styleSheet().contains("border:none;"));

        // The built-in group folds on a press but is never selected; it lets go of the others.
        press(headerOf(*ownPalette));
        QVERIFY(ownPalette->isSelected());
        QVERIFY(ownPalette->isUnfolded());
        press(headerOf(*builtInPalette));
        QVERIFY(!builtInPalette->isSelected());
        QVERIFY(!builtInPalette->isUnfolded());
        QVERIFY(!ownPalette->isSelected());
        // Asking directly changes nothing either. Selection exists only in mode 3 and only for a
        // group that is not built in; the three calls here each miss one of these conditions.
        builtInPalette->setSelected(true);
        QVERIFY(!builtInPalette->isSelected());
        memoryPalette->setSelected(true);
        QVERIFY(!memoryPalette->isSelected());
        ownWheel->setSelected(true);
        QVERIFY(!ownWheel->isSelected());
    }

    void checkBoxPutsTheGroupOnTheWheelPage()
    {
        const auto group = groupOf(2);
        // Declared after the group, so the page and the widgets its layout has given it are
        // destroyed first.
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *wheel = new UIFoldableColorGroup(group.get(), 2);
        auto *palette = new UIFoldableColorGroup(group.get(), 3);
        layout->addWidget(wheel);
        layout->addWidget(palette);
        // `isVisible()` is true only when all ancestors are shown too, so the page must be up
        // before visibility means anything.
        page.show();
        emit group->changed();
        QVERIFY(!wheel->isVisible());

        auto *box = palette->findChild<QCheckBox *>();
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        // Cleared first, so that a set flag afterwards can only come from the click.
        group->clearChanged();
        box->click();
        QVERIFY(group->isChecked);
        QVERIFY(group->isChanged());
        QVERIFY(wheel->isVisible());
        box->click();
        QVERIFY(!group->isChecked);
        QVERIFY(!wheel->isVisible());
    }

    void memoryColoursFollowTheSwitch()
    {
        setting::ColorPanel &panel = appSetting()->colorPanel;
        const auto memory = groupOf(3, "记忆色");
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *wheel = new UIFoldableColorGroup(memory.get(), 0);
        auto *palette = new UIFoldableColorGroup(memory.get(), 1);
        layout->addWidget(wheel);
        layout->addWidget(palette);
        page.show();
        // Both directions of the switch are exercised whatever it was before. The widgets read it
        // when the group reports a change, so setting the value alone is not enough.
        for (const bool shown : {true, false, true}) {
            panel.showHistoryColor = shown;
            emit memory->changed();
            QCOMPARE(wheel->isVisible(), shown);
            QVERIFY(palette->isVisible());
        }
        QVERIFY(!wheel->findChild<QCheckBox *>());
    }

    void groupGoneBeforeItsWidget()
    {
        auto group = groupOf(3);
        auto *raw = group.get();
        const auto palette = widgetOf(raw, 3);
        const auto wheel = widgetOf(raw, 2);
        // Leaves a checked card behind, so that the widget still remembers a place in the group
        // when the group disappears.
        press(palette->cards()[0]);
        group.reset();
        QVERIFY(!palette->colorGroup());
        QVERIFY(!wheel->colorGroup());
        // What the widgets still do touches no group any more.
        palette->findChild<QCheckBox *>()->click();
        palette->resizeCards();
        // The cards remain as last filled: three colours in one row of eight.
        QCOMPARE(palette->cards().size(), 8);
        press(wheel->cards()[1]);
        QCOMPARE(UIFoldableColorGroup::instances().count(palette.get()), 1);
    }

    void instancesInCreationOrder()
    {
        const auto group = groupOf(1);
        // The list covers the whole program, so positions are counted from what it held before.
        const int before = UIFoldableColorGroup::instances().size();
        auto first = std::make_unique<UIFoldableColorGroup>(group.get(), 2);
        auto second = std::make_unique<UIFoldableColorGroup>(group.get(), 3);
        QCOMPARE(UIFoldableColorGroup::instances().size(), before + 2);
        QCOMPARE(UIFoldableColorGroup::instances().at(before), first.get());
        QCOMPARE(UIFoldableColorGroup::instances().at(before + 1), second.get());
        // Destruction takes the widget out of the list, and the ones after it move up.
        first.reset();
        QCOMPARE(UIFoldableColorGroup::instances().size(), before + 1);
        QCOMPARE(UIFoldableColorGroup::instances().last(), second.get());
    }
};

MORVATELLE_TEST_MAIN(TestColorGroups)
#include "tst_colorgroups.moc"
