/*
 * Builds menu rows through UIMenuItem's static functions and checks what a style code makes of
 * them: labels, bound keys, check, width and hover look. The functions hand back an action, and
 * rowOf() leads from it to the row widget that the checks read. enter() and leave() send hover
 * events by hand, which lets a test leave out the leave event, as happens when the pointer goes
 * into a submenu. Only the last test clicks in an open menu.
 */
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"
#include "widgets/UI.h"
#include "widgets/UIMenuItem.h"

#include <QLabel>
#include <QWidgetAction>

namespace {
// The static cast relies on the action being a QWidgetAction; the checked cast then gives null
// where the default widget is no UIMenuItem.
UIMenuItem *rowOf(QAction *action)
{
    return qobject_cast<UIMenuItem *>(static_cast<QWidgetAction *>(action)->defaultWidget());
}

void enter(QWidget *row)
{
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(row, &event);
}

void leave(QWidget *row)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(row, &event);
}

// Reads the look from the highlight colour in the style sheet, apart from isHovered(), which is
// the row's own word on its state.
bool looksHovered(const UIMenuItem *row)
{
    return row->styleSheet().contains("#1290F0");
}
} // namespace

class TestMenuItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appUI(); }

    // The columns are the input, style and second text, followed by what the row must make of it.
    // An empty secondName means that no second label may exist, and an empty bound that the action
    // has no shortcut.
    void theStyleCodePicksWhatTheRowShowsAndBinds_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<int>("width");

        QTest::newRow("plain") << 0x0 << "Ctrl+N"
                               << ""
                               << ""
                               << "" << false << 224;
        QTest::newRow("shortcut shown and bound") << 0x201 << "Ctrl+N"
                                                  << "shortcuts"
                                                  << "Ctrl+N"
                                                  << "Ctrl+N" << false << 224;
        // The keys are bound as in the 0x201 row, but no label is made: the two codes differ only
        // in the lowest bit.
        QTest::newRow("shortcut bound, not shown") << 0x200 << "Ctrl+H"
                                                   << ""
                                                   << ""
                                                   << "Ctrl+H" << false << 224;
        // Without keys the label is still made; it is just empty.
        QTest::newRow("shortcut without keys") << 0x201 << ""
                                               << "shortcuts"
                                               << ""
                                               << "" << false << 224;
        QTest::newRow("format with description") << 0x10002 << "无损压缩"
                                                 << "description"
                                                 << "无损压缩"
                                                 << "" << false << 224;
        QTest::newRow("checkable") << 0x303 << "x"
                                   << ""
                                   << ""
                                   << "" << true << 224;
        QTest::newRow("account row") << 0x20000 << ""
                                     << ""
                                     << ""
                                     << "" << false << 120;
        QTest::newRow("panel row with unshown key") << 0x30200 << "Ctrl+C"
                                                    << ""
                                                    << ""
                                                    << "Ctrl+C" << false << 224;
        QTest::newRow("badge") << 0x8 << "发现新版本"
                               << "description3"
                               << "发现新版本"
                               << "" << false << 224;
    }

    void theStyleCodePicksWhatTheRowShowsAndBinds()
    {
        QFETCH(int, style);
        QFETCH(QString, second);
        QFETCH(QString, secondName);
        QFETCH(QString, shown);
        QFETCH(QString, bound);
        QFETCH(bool, checkable);
        QFETCH(int, width);

        CustomMenu menu(0);
        QAction *action = UIMenuItem::addToMenu(&menu, "新建...", second, style);
        UIMenuItem *row = rowOf(action);
        QVERIFY(row);
        QCOMPARE(row->action(), action);
        // The menu is the parent, so deleting the menu deletes the row.
        QCOMPARE(row->parent(), &menu);
        QCOMPARE(menu.actions(), QList<QAction *>{action});
        QCOMPARE(row->mainLabel()->text(), QString("新建..."));
        QCOMPARE(row->width(), width);
        QCOMPARE(row->height(), 30);
        QCOMPARE(action->shortcut().toString(QKeySequence::NativeText), bound);
        QCOMPARE(action->isCheckable(), checkable);
        if (secondName.isEmpty()) {
            QVERIFY(!row->secondLabel());
        } else {
            QVERIFY(row->secondLabel());
            QCOMPARE(row->secondLabel()->objectName(), secondName);
            QCOMPARE(row->secondLabel()->text(), shown);
        }
    }

    void aCheckTurnsWhiteWhileHoveredAndDarkAgainAfter()
    {
        CustomMenu menu(0);
        // Both rows are checkable, but only the first gets checked, so the second shows that
        // hovering alone brings no image.
        QAction *checked = UIMenuItem::addToMenu(&menu, "导航器", QString(), 0x303);
        QAction *unchecked = UIMenuItem::addToMenu(&menu, "动画时间轴", QString(), 0x303);
        checked->setChecked(true);
        UIMenuItem *row = rowOf(checked);
        QCOMPARE(row->checkImage(), QString(":/rc/svgs/xuanzhong.svg"));
        enter(row);
        QCOMPARE(row->checkImage(), QString(":/rc/svgs/xuanzhong#ffffff.svg"));
        leave(row);
        QCOMPARE(row->checkImage(), QString(":/rc/svgs/xuanzhong.svg"));
        checked->setChecked(false);
        QCOMPARE(row->checkImage(), QString());

        enter(rowOf(unchecked));
        QCOMPARE(rowOf(unchecked)->checkImage(), QString());
    }

    void theBadgeShowsOnlyWithText()
    {
        CustomMenu menu(0);
        UIMenuItem *row = rowOf(UIMenuItem::addToMenu(&menu, "更新", QString(), 0x8));
        menu.show();
        // isHidden() is the label's own state and, unlike isVisible(), does not depend on the menu
        // being on the screen.
        QVERIFY(row->secondLabel()->isHidden());
        row->setDescription("发现新版本");
        QVERIFY(!row->secondLabel()->isHidden());
        QCOMPARE(row->secondLabel()->text(), QString("发现新版本"));
        row->setDescription(QString());
        QVERIFY(row->secondLabel()->isHidden());
    }

    void rowsWithoutASecondLabelIgnoreDescriptions_data()
    {
        // Codes of rows that take no description. The shortcut row does have a second label, but
        // it holds the keys.
        QTest::addColumn<int>("style");
        QTest::newRow("plain") << 0x0;
        QTest::newRow("shortcut") << 0x201;
        QTest::newRow("check") << 0x303;
        QTest::newRow("disabled") << 0x10004;
    }

    void rowsWithoutASecondLabelIgnoreDescriptions()
    {
        QFETCH(int, style);
        CustomMenu menu(0);
        UIMenuItem *row = rowOf(UIMenuItem::addToMenu(&menu, "行", "Ctrl+S", style));
        // Either there is no label, taken as an empty text, or the label holds Ctrl+S. In both
        // cases setDescription() must not bring its own text onto the row.
        const QString before = row->secondLabel() ? row->secondLabel()->text() : QString();
        row->setDescription("说明");
        QCOMPARE(row->secondLabel() ? row->secondLabel()->text() : QString(), before);
        QCOMPARE(row->mainLabel()->text(), QString("行"));
    }

    void aDisabledRowKeepsItsLookWhileHovered()
    {
        CustomMenu menu(0);
        UIMenuItem *row = rowOf(UIMenuItem::addToMenu(&menu, "无", QString(), 0x10004));
        QCOMPARE(row->mainLabel()->objectName(), QString("text-disable"));
        enter(row);
        QVERIFY(!looksHovered(row));
    }

    void onlyOneMenuBarRowKeepsTheHoverLook()
    {
        CustomMenu menu(0);
        auto *submenu = new CustomMenu(1, &menu);
        UIMenuItem *first = rowOf(UIMenuItem::addSubmenu(&menu, "最近打开", submenu));
        UIMenuItem *second = rowOf(UIMenuItem::addToMenu(&menu, "关闭", "Ctrl+W", 0x201));
        // A submenu row holds no action of its own, though rowOf() found it through the one that
        // addSubmenu() returned.
        QVERIFY(!first->action());
        QCOMPARE(first->arrowImage(), QString(":/rc/svgs/jiantou-r.svg"));

        enter(first);
        QVERIFY(looksHovered(first));
        QCOMPARE(first->arrowImage(), QString(":/rc/svgs/jiantou-r#ffffff.svg"));
        // The pointer went into the submenu, so the row got no leave event; the next row entered puts it back.
        enter(second);
        QVERIFY(looksHovered(second));
        QVERIFY(!looksHovered(first));
        // State, style and arrow have to be put back together; a check of one would miss a row
        // left half highlighted.
        QVERIFY(!first->isHovered());
        QCOMPARE(first->arrowImage(), QString(":/rc/svgs/jiantou-r.svg"));

        // Rows of the other width groups follow only their own events.
        UIMenuItem *recent = rowOf(UIMenuItem::addToMenu(submenu, "a.qyx", QString(), 0x10000));
        // Entering this row must not put back the one above it or the menu bar row, so three rows
        // look hovered at once.
        UIMenuItem *panelRow = rowOf(UIMenuItem::addToMenu(submenu, "复制帧", QString(), 0x30000));
        enter(recent);
        enter(panelRow);
        QVERIFY(looksHovered(recent));
        QVERIFY(looksHovered(panelRow));
        QVERIFY(looksHovered(second));
        leave(recent);
        QVERIFY(!looksHovered(recent));

        // A row that goes while it looks hovered leaves nothing behind for the next one.
        delete second;
        // The deleted row was entered and never left, so it is the one that entering this row
        // would put back. Its deletion has to end that link, or this call would reach a destroyed
        // widget.
        enter(first);
        QVERIFY(looksHovered(first));
    }

    void theMenuTriggersTheRowsAction()
    {
        CustomMenu menu(0);
        QAction *plain = UIMenuItem::addToMenu(&menu, "保存", QString(), 0x0);
        QAction *check = UIMenuItem::addToMenu(&menu, "导航器", QString(), 0x303);
        int triggered = 0;
        // The count comes from the action and not from the row, so it rises only if the click on
        // the widget reaches the action.
        connect(plain, &QAction::triggered, this, [&] { ++triggered; });
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QWidget *row = rowOf(plain);
        QTest::mouseMove(row, row->rect().center());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(triggered, 1);

        // The menu is opened again, since a menu normally closes once an action is triggered.
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QWidget *checkRow = rowOf(check);
        QTest::mouseMove(checkRow, checkRow->rect().center());
        QTest::mouseClick(checkRow, Qt::LeftButton, {}, checkRow->rect().center());
        // Triggering a checkable action toggles it, here from off to on, and the row must pick up
        // the new state for its picture.
        QVERIFY(check->isChecked());
        QVERIFY(!rowOf(check)->checkImage().isEmpty());
    }
};

// The class is declared in a source file, so its moc output is included here, after the class it
// refers to.
MORVATELLE_TEST_MAIN(TestMenuItem)
#include "tst_menuitem.moc"
