/*
 * Checks the form widgets one by one: the editor, foldable boxes, visibility options, check
 * buttons, tag chips, pager, topic and activity pickers, album chooser and recommendation options.
 * Tests find inner controls by text, type or object name, drive them with synthetic events, and
 * compare signals and labels. Those that load data also compare the request log of one test
 * service, which is started and signed in to before they run. That log grows across tests, so
 * counts are taken relative to a number noted first. Replies arrive through the event loop, so a
 * test waits for the rows or pager state before reading them.
 */
#include "engine/Params.h"
#include "net/UIActivity.h"
#include "net/UIAlbums.h"
#include "net/UICheckButton.h"
#include "net/UIEditor.h"
#include "net/UIFoldableBox.h"
#include "net/UIPager.h"
#include "net/UIRecoOptions.h"
#include "net/UITags.h"
#include "net/UITopic.h"
#include "net/UIVisibleOptions.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <memory>

using namespace accountTesting;

namespace {

// Matches the whole text exactly, searches nested children too and ignores visibility, so a hit
// proves the text exists and not that it can be seen. Returns null when nothing matches, which
// callers use to assert absence.
QLabel *labelOf(QWidget *widget, const QString &text)
{
    for (QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

/// What the pager shows: "prev", "next" and "none" for the no-more label, in that order.
QString pagerState(QWidget *picker)
{
    // Needs a UIPager somewhere below the given widget, which is why the pager test wraps its
    // pager in a holder.
    auto *pager = picker->findChild<UIPager *>();
    QStringList shown;
    // isVisibleTo asks whether the button would show if the pager did. Plain isVisible would be
    // false for the many pickers here that are never put on screen.
    if (buttonOf(pager, "上一页")->isVisibleTo(pager))
        shown << "prev";
    if (buttonOf(pager, "下一页")->isVisibleTo(pager))
        shown << "next";
    if (labelOf(pager, "~没有更多数据了~")->isVisibleTo(pager))
        shown << "none";
    return shown.join(' ');
}

/// The topic or activity lines that are direct children of the parent, in the order they were placed.
QList<QWidget *> linesOf(QWidget *parent)
{
    QList<QWidget *> lines;
    // Looking at direct children alone keeps the two lists of a topic picker apart: rows in the
    // history box are children of that box, so linesOf(&picker) gives just the search results and
    // linesOf(historyBoxOf(picker)) just the history.
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->findChild<QLabel *>("name", Qt::FindDirectChildrenOnly))
            lines.append(widget);
    }
    return lines;
}

// Expects lines that came from linesOf, since the "name" label is used without a null check.
QStringList namesOf(const QList<QWidget *> &lines)
{
    QStringList names;
    for (QWidget *line : lines)
        names << line->findChild<QLabel *>("name")->text();
    return names;
}

// Null when no line has the name, so it doubles as a wait condition. The name must match to the
// character: results carry a leading "#", while the history names in these tests do not.
QWidget *lineNamed(const QList<QWidget *> &lines, const QString &name)
{
    for (QWidget *line : lines) {
        if (line->findChild<QLabel *>("name")->text() == name)
            return line;
    }
    return nullptr;
}

// Passes a null line on as null, so the result of lineNamed can be handed in directly.
QPushButton *addButtonOf(QWidget *line)
{
    return line ? buttonOf(line, "加") : nullptr;
}

// The box is reached from its caption, so the caption label has to stay a direct child of the
// widget that holds the history lines.
QWidget *historyBoxOf(UITopic &picker)
{
    return labelOf(&picker, "最近添加")->parentWidget();
}

// Sends press and release near the top left corner instead of the default centre, which could lie
// over a child widget placed in the head.
void pressLeft(QWidget *widget)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Delivers the event synchronously without moving the real cursor, so the hover result can be
// checked on the next line.
void enter(QWidget *widget)
{
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Test functions build their own widgets but share the signed-in session, the application settings
// and the request log. A test that changes the settings beyond the topic history has to put them
// back itself.
class TestPickers : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase; the helpers below dereference it without a check, so they must not
    // run before that.
    std::unique_ptr<WebService> m_service;

    /// The requests to the endpoint so far.
    QList<WebService::Request> requestsTo(const QString &endpoint)
    {
        // Compares the end of the path only, so whatever precedes the endpoint does not matter.
        // The matches are copied in log order, which makes last() the newest request.
        QList<WebService::Request> found;
        for (const WebService::Request &request : m_service->requests()) {
            if (request.path.endsWith(endpoint))
                found.append(request);
        }
        return found;
    }

    /// Waits for the endpoint to have been asked the count of times.
    bool waitForCalls(const QString &endpoint, int count)
    {
        // Succeeds on at least the given count and gives up after ten seconds. Where an extra
        // request would be an error, the caller compares the exact size afterwards. A recorded
        // request does not mean its reply has been handled yet.
        return QTest::qWaitFor([&] { return requestsTo(endpoint).size() >= count; }, 10000);
    }

    // The member hides the namespace function of the same name, so the call has to be qualified or
    // it would look up this method itself.
    bool signIn() { return accountTesting::signIn(*m_service, "13600000601"); }

private slots:
    // The service is verified before signIn dereferences it, and signing out first makes the
    // session start from a known state whatever the settings held.
    void initTestCase()
    {
        appUI();
        m_service = serviceForSettings();
        QVERIFY(m_service);
        signOut();
        QVERIFY(signIn());
    }

    // Qt Test runs this before each test function, so pickers start with an empty history and
    // entries left by the history test cannot reach a later one.
    void init() { appSetting()->publish.historyTopics.clear(); }

    // Up to the limit the counter shows what is left, 1000 - 12 = 988; at 1000 it reads 0. From
    // 1001 on it changes to a message that gives the total length, not the excess.
    void editorCounts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("counter");
        QTest::newRow("empty") << 0 << "1000";
        QTest::newRow("some") << 12 << "988";
        QTest::newRow("full") << 1000 << "0";
        QTest::newRow("over") << 1001 << "限制1000个字，当前1001";
        QTest::newRow("far over") << 1500 << "限制1000个字，当前1500";
    }

    void editorCounts()
    {
        QFETCH(int, length);
        QFETCH(QString, counter);
        UIEditor editor;
        auto *edit = editor.findChild<QTextEdit *>();
        QCOMPARE(edit->placeholderText(), "添加作品说明");
        // The counter must already be right before any text change has triggered an update.
        QVERIFY(labelOf(&editor, "1000"));
        // A non-ASCII character shows that characters are counted and not encoded bytes: 12 of
        // them take 36 bytes in UTF-8 but still leave 988.
        edit->setPlainText(QString(length, QChar(0x6C34)));
        QVERIFY(labelOf(&editor, counter));
        // Holds for the rows above 1000 too: text over the limit is reported but not cut.
        QCOMPARE(editor.text().length(), length);
    }

    void editorCountsBackAfterDeleting()
    {
        UIEditor editor;
        auto *edit = editor.findChild<QTextEdit *>();
        edit->setPlainText(QString(1000, 'a'));
        edit->moveCursor(QTextCursor::End);
        // A real key event proves that typing is not blocked at the limit: the 1001st character
        // goes in and switches the counter to the message. Removing it must bring back the plain
        // number 0.
        QTest::keyClick(edit, Qt::Key_B);
        QVERIFY(labelOf(&editor, "限制1000个字，当前1001"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(labelOf(&editor, "0"));
    }

    void foldableBoxesAreAnAccordion()
    {
        // The argument true makes a box with a head only, so c has no "box-body" at all, while a
        // and b have one that starts hidden. The boxes have no common parent, so the accordion
        // does not depend on one.
        UIFoldableBox a(false), b(false), c(true);
        auto *headA = a.findChild<CustomWidget *>("box-head");
        auto *headB = b.findChild<CustomWidget *>("box-head");
        auto *headC = c.findChild<CustomWidget *>("box-head");
        QVERIFY(headA && headB && headC);
        QVERIFY(!c.findChild<CustomWidget *>("box-body"));
        QVERIFY(a.findChild<CustomWidget *>("box-body")->isHidden());
        // The checks below mostly use takeFirst, which empties the spy, so a following size of 1
        // means one new signal since the last check.
        QSignalSpy changedA(&a, &UIFoldableBox::changed), changedB(&b, &UIFoldableBox::changed),
            changedC(&c, &UIFoldableBox::changed);

        pressLeft(headA);
        QVERIFY(a.isOpened() && a.isActive());
        QVERIFY(!a.findChild<CustomWidget *>("box-body")->isHidden());
        QCOMPARE(changedA.size(), 1);
        QCOMPARE(changedA.takeFirst().at(0).toBool(), true);

        pressLeft(headB);
        // Opening b closes a, and a reports that itself with changed(false); a listener therefore
        // needs to watch only its own box.
        QVERIFY(!a.isOpened() && !a.isActive());
        QVERIFY(b.isOpened() && b.isActive());
        QVERIFY(a.findChild<CustomWidget *>("box-body")->isHidden());
        QCOMPARE(changedA.size(), 1);
        QCOMPARE(changedA.takeFirst().at(0).toBool(), false);
        QCOMPARE(changedB.size(), 1);
        QCOMPARE(changedB.takeFirst().at(0).toBool(), true);

        // Setting the state a box already has is silent.
        b.setOpened(true);
        QCOMPARE(changedB.size(), 0);

        // Pressing the head of the open box closes it and leaves none open, yet it stays active.
        // Open and active are separate states: active moves on only when another box is pressed.
        pressLeft(headB);
        QVERIFY(!a.isOpened() && !b.isOpened() && !c.isOpened());
        QVERIFY(b.isActive());
        QCOMPARE(changedB.size(), 1);
        QCOMPARE(changedB.takeFirst().at(0).toBool(), false);
        QCOMPARE(changedA.size(), 0);

        // A head-only box opens like the others and closes them.
        pressLeft(headA);
        // By now changedA holds two signals, true from its own press and false from c opening,
        // because nothing was taken in between. The press on a has also taken the active state
        // from b.
        pressLeft(headC);
        QVERIFY(c.isOpened() && c.isActive() && !a.isOpened() && !a.isActive() && !b.isActive());
        QCOMPARE(changedC.size(), 1);
        QCOMPARE(changedA.size(), 2);

        // A right press does nothing.
        QTest::mousePress(headB, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        // Checked between press and release, so a box that reacted to the press alone would be
        // caught.
        QVERIFY(!b.isOpened());
        QTest::mouseRelease(headB, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    }

    void visibleOptionsGiveTheirCodes()
    {
        UIVisibleOptions options;
        // Relies on findChildren returning the buttons in the order they were created, since the
        // loop below pairs them with the expected list by index.
        const QList<QRadioButton *> buttons = options.findChildren<QRadioButton *>();
        QCOMPARE(buttons.size(), 4);
        for (QRadioButton *button : buttons)
            QVERIFY(!button->isChecked());
        QSignalSpy changed(&options, &UIVisibleOptions::changed);

        // The codes do not follow the position: 1, 3, 6, 4. Reordering the options must therefore
        // keep each text with its own code.
        const QList<QPair<QString, int>> expected{
            {"所有人可见", 1}, {"粉丝可见", 3}, {"互关可见", 6}, {"仅自己可见", 4}};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(buttons.at(i)->text(), expected.at(i).first);
            buttons.at(i)->click();
            // Choosing another option also unchecks the previous one, but only the newly chosen
            // one may be reported, so exactly one signal is expected.
            QCOMPARE(changed.size(), 1);
            const QList<QVariant> arguments = changed.takeFirst();
            QCOMPARE(arguments.at(0).toInt(), expected.at(i).second);
            QCOMPARE(arguments.at(1).toString(), expected.at(i).first);
            for (int j = 0; j < buttons.size(); ++j)
                QCOMPARE(buttons.at(j)->isChecked(), i == j);
        }
        // The chosen one stays chosen when clicked again.
        buttons.at(3)->click();
        QVERIFY(buttons.at(3)->isChecked());
        QCOMPARE(changed.size(), 0);

        // Moves from the fourth option to the first and reports code 1 like a click. The second
        // call finds it already chosen and stays silent.
        options.selectFirst();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.takeFirst().at(0).toInt(), 1);
        options.selectFirst();
        QCOMPARE(changed.size(), 0);
    }

    void checkButtonsShareTheBar()
    {
        UICheckButton first("插画", "first text"), second("漫画", "second text");
        QSignalSpy switchedFirst(&first, &UICheckButton::switched), switchedSecond(&second, &UICheckButton::switched);
        QSignalSpy checkedFirst(&first, &UICheckButton::checked);
        // The bar is the QPushButton inside the widget; the choice itself is a QRadioButton, which
        // is a different class and so is not found here.
        auto barOf = [](UICheckButton &button) { return button.findChild<QPushButton *>(); };
        QCOMPARE(barOf(first)->size(), QSize(4, 20));

        // Hovering marks the bar and sends the widget's text through switched. Only one bar is
        // marked across the separate widgets, so entering the second clears the first, and the
        // first emits nothing for that.
        enter(&first);
        QVERIFY(barOf(first)->isChecked() && !barOf(second)->isChecked());
        QCOMPARE(switchedFirst.size(), 1);
        QCOMPARE(switchedFirst.takeFirst().at(0).toString(), "first text");
        enter(&second);
        QVERIFY(!barOf(first)->isChecked() && barOf(second)->isChecked());
        QCOMPARE(switchedFirst.size(), 0);
        QCOMPARE(switchedSecond.size(), 1);
        // Leaving does not clear the bar; it stays until another button is entered.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&second, &leave);
        QVERIFY(barOf(second)->isChecked());

        // A press anywhere clicks the choice, which is alone and so unchecks again.
        QTest::mousePress(&first, Qt::RightButton, Qt::NoModifier, QPoint(100, 5));
        QVERIFY(first.isChecked());
        QCOMPARE(checkedFirst.size(), 1);
        QCOMPARE(checkedFirst.at(0).at(0).toBool(), true);
        QCOMPARE(checkedFirst.at(0).at(1).value<UICheckButton *>(), &first);
        // A lone radio button normally cannot be unchecked by clicking; here the second click
        // turns it off and reports false.
        QTest::mouseClick(first.findChild<QRadioButton *>(), Qt::LeftButton);
        QVERIFY(!first.isChecked());
        QCOMPARE(checkedFirst.size(), 2);
        QCOMPARE(checkedFirst.at(1).at(0).toBool(), false);

        // Setting the state from code emits no checked signal, so the count stays at 2. The choice
        // is not exclusive either: second is unaffected.
        first.setChecked(true);
        QVERIFY(first.isChecked());
        QCOMPARE(checkedFirst.size(), 2);
        QVERIFY(!second.isChecked());
    }

    void tagChipsCloseTheFirstWithTheirId()
    {
        UITags tags;
        tags.addTag(7, "#风景写生");
        tags.addTag(9, "人物");
        tags.addTag(7, "#风景写生");
        // The same id may be added twice; ids are kept in insertion order without merging.
        QCOMPARE(tags.tagIds(), (QVector<int>{7, 9, 7}));
        QSignalSpy closed(&tags, &UITags::tagClosed);
        QVector<int> idsWhileClosing;
        // Reads the ids from inside the signal to pin the order: tagClosed is emitted while the
        // chip is still listed, so a listener sees 7, 9, 7 and only afterwards does the list
        // become 9, 7.
        connect(&tags, &UITags::tagClosed, &tags, [&] { idsWhileClosing = tags.tagIds(); });

        tags.removeTag(42);
        QCOMPARE(tags.tagIds(), (QVector<int>{7, 9, 7}));
        QCOMPARE(closed.size(), 0);

        // The close button of the second chip with id 7 removes the first one.
        QList<QPushButton *> closers = tags.findChildren<QPushButton *>();
        QCOMPARE(closers.size(), 3);
        // The pointers are taken before the click. Removing by id takes the first match, so
        // clicking the last chip leaves 9, 7; removing the clicked chip itself would have left 7,
        // 9.
        QPushButton *lastCloser = closers.at(2);
        QWidget *firstChip = closers.at(0)->parentWidget();
        QCOMPARE(firstChip->size().height(), 26);
        lastCloser->click();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toInt(), 7);
        QCOMPARE(idsWhileClosing, (QVector<int>{7, 9, 7}));
        QCOMPARE(tags.tagIds(), (QVector<int>{9, 7}));
        QVERIFY(firstChip->isHidden());
        // The chip is hidden at once but destroyed later through a deferred delete. Flushing those
        // events brings the button count from 3 to 2, and firstChip must not be used after this
        // line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tags.findChildren<QPushButton *>().size(), 2);
        QVERIFY(labelOf(&tags, "人物"));
    }

    // The no-more label appears only when both directions are missing; a single missing direction
    // just hides its own button.
    void pagerShowsWhatIsLeft_data()
    {
        QTest::addColumn<bool>("hasPrev");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<QString>("shown");
        QTest::newRow("neither") << false << false << "none";
        QTest::newRow("prev only") << true << false << "prev";
        QTest::newRow("next only") << false << true << "next";
        QTest::newRow("both") << true << true << "prev next";
    }

    void pagerShowsWhatIsLeft()
    {
        QFETCH(bool, hasPrev);
        QFETCH(bool, hasNext);
        QFETCH(QString, shown);
        CustomWidget holder;
        auto *pager = new UIPager(&holder);
        // Before setPageState is called both buttons are visible, which is what lets the signals
        // be tried first.
        QCOMPARE(pagerState(&holder), "prev next");
        QSignalSpy prev(pager, &UIPager::prev), next(pager, &UIPager::next);
        buttonOf(pager, "上一页")->click();
        buttonOf(pager, "下一页")->click();
        QCOMPARE(prev.size(), 1);
        QCOMPARE(next.size(), 1);
        pager->setPageState(hasPrev, hasNext);
        QCOMPARE(pagerState(&holder), shown);
    }

    void topicPickerPagesAndSearches()
    {
        // Earlier tests may already have used this endpoint, so later counts are offsets from
        // here: opening the picker is +1, and each following step of the trace adds one only if it
        // really sends something.
        const int before = requestsTo("/api/faction/search").size();
        UITopic picker;
        QCOMPARE(picker.width(), 458);
        QVERIFY(waitForCalls("/api/faction/search", before + 1));
        QVERIFY(QTest::qWaitFor([&] { return linesOf(&picker).size() == 5; }, 10000));
        WebService::Request first = requestsTo("/api/faction/search").last();
        QCOMPARE(first.value("keyword"), "");
        QCOMPARE(first.value("pageNo"), "1");
        // With no cursor yet, the first page is asked for with -1.
        QCOMPARE(first.value("pageIndex"), "-1");
        QCOMPARE(first.value("userId"), QString::number(appSetting()->user.id));
        QCOMPARE(namesOf(linesOf(&picker)),
                 (QStringList{"#风景写生", "#人物速写", "#厚涂练习", "#赛博朋克", "#风格临摹"}));
        QVERIFY(labelOf(&picker, "1280关注"));
        QCOMPARE(pagerState(&picker), "next");
        // The history box belongs to the view without a keyword and is present even though the
        // history is empty here.
        QVERIFY(!historyBoxOf(picker)->isHidden());

        // Enter on the unchanged empty line asks nothing; the next request is the page.
        auto *search = picker.findChild<QLineEdit *>();
        QCOMPARE(search->placeholderText(), "搜索话题");
        QTest::keyClick(search, Qt::Key_Return);
        QTest::mouseClick(buttonOf(&picker, "下一页"), Qt::LeftButton);
        QVERIFY(waitForCalls("/api/faction/search", before + 2));
        // The exact count is what proves Enter was ignored: had it sent a request, the log would
        // hold one more than before + 2.
        QCOMPARE(requestsTo("/api/faction/search").size(), before + 2);
        QCOMPARE(requestsTo("/api/faction/search").last().value("pageNo"), "2");
        QCOMPARE(requestsTo("/api/faction/search").last().value("pageIndex"), "1");
        QVERIFY(QTest::qWaitFor([&] { return namesOf(linesOf(&picker)).value(0) == "#水彩"; }, 10000));
        QCOMPARE(pagerState(&picker), "prev next");

        // A topic checked here is reported once; the page after next lists it no more, the first page again.
        QWidget *line = lineNamed(linesOf(&picker), "#水彩");
        // The row pointer is used only until the next page replaces the rows; later checks look
        // the row up again by name.
        QSignalSpy checked(&picker, &UITopic::oneChecked);
        QTest::mouseClick(addButtonOf(line), Qt::LeftButton);
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(0).toInt(), 106);
        QCOMPARE(checked.at(0).at(1).toString(), "#水彩");
        QCOMPARE(checked.at(0).at(2).toBool(), true);
        QVERIFY(addButtonOf(line)->isChecked());

        QTest::mouseClick(buttonOf(&picker, "下一页"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return linesOf(&picker).size() == 2; }, 10000));
        QCOMPARE(requestsTo("/api/faction/search").last().value("pageIndex"), "2");
        QCOMPARE(namesOf(linesOf(&picker)), (QStringList{"#古风人物", "#动画短片"}));
        QCOMPARE(pagerState(&picker), "prev");
        // The last page has no cursor: a further step asks nothing.
        picker.nextPage();
        QTest::mouseClick(buttonOf(&picker, "上一页"), Qt::LeftButton);
        QVERIFY(waitForCalls("/api/faction/search", before + 4));
        // The four requests are page 1, page 2, page 3 and page 2 again. The nextPage call on the
        // last page would have made it five.
        QCOMPARE(requestsTo("/api/faction/search").size(), before + 4);
        QCOMPARE(requestsTo("/api/faction/search").last().value("pageNo"), "2");
        QCOMPARE(requestsTo("/api/faction/search").last().value("pageIndex"), "0");

        // Editing without Enter, then paging, sends the edited text with the old cursor.
        QVERIFY(QTest::qWaitFor([&] { return lineNamed(linesOf(&picker), "#水彩"); }, 10000));
        // The row has been left and listed again, so the check comes from the picker's own record
        // of checked topics and not from the old row.
        QVERIFY(addButtonOf(lineNamed(linesOf(&picker), "#水彩"))->isChecked());
        search->setText("风");
        picker.prevPage();
        QVERIFY(waitForCalls("/api/faction/search", before + 5));
        WebService::Request edited = requestsTo("/api/faction/search").last();
        QCOMPARE(edited.value("keyword"), "风");
        QCOMPARE(edited.value("pageNo"), "1");
        QCOMPARE(edited.value("pageIndex"), "2");
        // Sending a keyword hides the history box, even when the keyword was picked up by paging
        // and not by Enter.
        QVERIFY(historyBoxOf(picker)->isHidden());

        // Enter with a new keyword starts over; a single page shows only the no-more label.
        search->setText("画");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(waitForCalls("/api/faction/search", before + 6));
        WebService::Request fresh = requestsTo("/api/faction/search").last();
        QCOMPARE(fresh.value("keyword"), "画");
        QCOMPARE(fresh.value("pageNo"), "1");
        QCOMPARE(fresh.value("pageIndex"), "-1");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return namesOf(linesOf(&picker)) == QStringList{"#像素画", "#每日一画", "#动画短片"};
            },
            10000));
        QCOMPARE(pagerState(&picker), "none");
        // Still the one click from before: rebuilding rows with a restored check must not emit
        // oneChecked again.
        QCOMPARE(checked.size(), 1);

        // Back to all topics: the checked one is still checked when listed again.
        search->setText("水");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return namesOf(linesOf(&picker)) == QStringList{"#水彩"}; }, 10000));
        QVERIFY(addButtonOf(linesOf(&picker).at(0))->isChecked());

        // Unchecking from the form reports nothing.
        picker.setChecked(106, false);
        // The form uses setChecked to push its state into the picker. The visible row follows, but
        // a signal here would send the change back to the form.
        QVERIFY(!addButtonOf(linesOf(&picker).at(0))->isChecked());
        QCOMPARE(checked.size(), 1);

        picker.show();
        QVERIFY(picker.grab().save(TestEnvironment::artifactPath("pickers-topic.png")));
    }

    void topicPickerKeepsItsRowsOnAFailedReply()
    {
        UITopic picker;
        // The first page has to be in place before the fault is armed, so that the fault meets the
        // request for the next page and there are rows to keep.
        QVERIFY(QTest::qWaitFor([&] { return linesOf(&picker).size() == 5; }, 10000));
        QCOMPARE(pagerState(&picker), "next");
        QVERIFY(m_service->fault("wrongshape"));
        picker.nextPage();
        // After the failed reply neither direction is offered, which the pager shows as the
        // no-more label while the old rows stay.
        QVERIFY(QTest::qWaitFor([&] { return pagerState(&picker) == "none"; }, 10000));
        QCOMPARE(namesOf(linesOf(&picker)).value(0), "#风景写生");
        QCOMPARE(linesOf(&picker).size(), 5);
    }

    void topicHistoryIsTrimmedAndFollowsTheChecks()
    {
        // A reference to the live settings, so the pickers below trim and mark this very object.
        setting::Publish &publish = appSetting()->publish;
        for (int i = 0; i < 7; ++i)
            publish.historyTopics.append(setting::PublishTopic{101 + i, QString(), QString("topic %1").arg(i), {}});
        publish.historyTopics[0].name = "风景写生";
        // Starts from an unchanged state, so that isChanged afterwards can only come from the
        // picker trimming the list.
        publish.clearChanged();
        // Without its root the section keeps its changed mark, which saving would take away.
        publish.attach(nullptr);

        // Held by pointer so that it can be destroyed before the settings are attached again at
        // the end of the test.
        auto firstPicker = std::make_unique<UITopic>();
        // Opening a picker drops at most one entry, the last one: seven become six here, the
        // second picker makes it five, and the third leaves five alone and marks nothing changed.
        QCOMPARE(publish.historyTopics.size(), 6);
        QCOMPARE(publish.historyTopics.last().name, "topic 5");
        QVERIFY(publish.isChanged());
        QWidget *history = historyBoxOf(*firstPicker);
        QCOMPARE(namesOf(linesOf(history)),
                 (QStringList{"风景写生", "topic 1", "topic 2", "topic 3", "topic 4", "topic 5"}));
        // A history line has the same kind of extra label as a result line but leaves it empty.
        QVERIFY(history->findChildren<QLabel *>("lb-14-4-9").at(0)->text().isEmpty());

        // Opening another picker trims one more, and every open picker shows the same history.
        publish.clearChanged();
        UITopic secondPicker;
        QCOMPARE(publish.historyTopics.size(), 5);
        QVERIFY(publish.isChanged());
        publish.clearChanged();
        {
            UITopic third;
            QCOMPARE(linesOf(historyBoxOf(third)).size(), 5);
        }
        QVERIFY(!publish.isChanged());
        // The first picker listed six lines when it opened; it now shows five because the trim by
        // the second one reached it.
        QCOMPARE(linesOf(history).size(), 5);
        QCOMPARE(linesOf(historyBoxOf(secondPicker)).size(), 5);
        secondPicker.hide();

        // A check in the history reaches the result line of the same topic, and back.
        UITopic &picker = *firstPicker;
        QVERIFY(QTest::qWaitFor([&] { return linesOf(&picker).size() == 5; }, 10000));
        QSignalSpy checked(&picker, &UITopic::oneChecked);
        // The two lines are linked by id 101, not by name, since one name has the "#" and the
        // other does not. The signal carries the name of the line that was clicked.
        QTest::mouseClick(addButtonOf(lineNamed(linesOf(history), "风景写生")), Qt::LeftButton);
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(1).toString(), "风景写生");
        QVERIFY(addButtonOf(lineNamed(linesOf(&picker), "#风景写生"))->isChecked());
        QTest::mouseClick(addButtonOf(lineNamed(linesOf(&picker), "#风景写生")), Qt::LeftButton);
        // Two clicks have given two signals, so updating the partner line does not emit one of its
        // own.
        QCOMPARE(checked.size(), 2);
        QCOMPARE(checked.at(1).at(2).toBool(), false);
        QVERIFY(!addButtonOf(lineNamed(linesOf(history), "风景写生"))->isChecked());
        picker.setChecked(101, true);
        QVERIFY(addButtonOf(lineNamed(linesOf(history), "风景写生"))->isChecked());
        QCOMPARE(checked.size(), 2);
        // The picker goes first and the root is restored afterwards, so the section is attached
        // again for the tests that follow.
        firstPicker.reset();
        publish.attach(appSetting());

        // Only the id and the name are kept.
        setting::Publish reread;
        // A round trip through JSON into a fresh object shows what survives saving.
        reread.fromJson(publish.toJson());
        QCOMPARE(reread.historyTopics.size(), 5);
        QCOMPARE(reread.historyTopics.at(0).id, 101);
        QCOMPARE(reread.historyTopics.at(0).name, "风景写生");
    }

    void activityPickerFollowsTheReplyCursor()
    {
        const int before = requestsTo("/api/idea/getList").size();
        UIActivity picker;
        QCOMPARE(picker.findChild<QLineEdit *>()->placeholderText(), "搜索创作活动");
        QVERIFY(QTest::qWaitFor([&] { return linesOf(&picker).size() == 5; }, 10000));
        WebService::Request first = requestsTo("/api/idea/getList").last();
        QCOMPARE(first.value("orderType"), "1");
        QCOMPARE(first.value("keyword"), "");
        // Unlike the topic picker, the first request carries no page number or cursor at all.
        QVERIFY(first.value("pageNo").isNull() && first.value("pageIndex").isNull());
        QCOMPARE(namesOf(linesOf(&picker)).value(0), "#春日绘画大赛");
        QVERIFY(labelOf(&picker, "830关注"));
        QCOMPARE(pagerState(&picker), "next");

        QSignalSpy checked(&picker, &UIActivity::oneChecked);
        QTest::mouseClick(addButtonOf(lineNamed(linesOf(&picker), "#国风角色设计")), Qt::LeftButton);
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(0).toInt(), 202);
        QCOMPARE(checked.at(0).at(1).toString(), "#国风角色设计");

        // The next page sends the same request; typing without Enter changes nothing of it.
        auto *search = picker.findChild<QLineEdit *>();
        search->setText("春");
        QTest::mouseClick(buttonOf(&picker, "下一页"), Qt::LeftButton);
        QVERIFY(waitForCalls("/api/idea/getList", before + 2));
        // Here the typed text is not read when paging: the keyword stays empty until Enter takes
        // it, whereas the topic picker sends whatever stands in the line.
        WebService::Request again = requestsTo("/api/idea/getList").last();
        QCOMPARE(again.value("keyword"), "");
        QCOMPARE(again.items.size(), first.items.size());
        // The request is logged before its reply is handled, so the pager state is what tells that
        // the new rows are in.
        QVERIFY(QTest::qWaitFor([&] { return pagerState(&picker) == "prev next"; }, 10000));
        QVERIFY(addButtonOf(lineNamed(linesOf(&picker), "#国风角色设计"))->isChecked());

        // Enter takes the keyword; the checked activity stays checked in the new list.
        search->setText("国风");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(waitForCalls("/api/idea/getList", before + 3));
        QCOMPARE(requestsTo("/api/idea/getList").last().value("keyword"), "国风");
        QVERIFY(QTest::qWaitFor([&] { return namesOf(linesOf(&picker)) == QStringList{"#国风角色设计"}; }, 10000));
        QCOMPARE(pagerState(&picker), "none");
        QVERIFY(addButtonOf(linesOf(&picker).at(0))->isChecked());
        picker.setChecked(202, false);
        QVERIFY(!addButtonOf(linesOf(&picker).at(0))->isChecked());
        QCOMPARE(checked.size(), 1);

        // A failed reply keeps the rows and shows only the no-more label.
        search->clear();
        QTest::keyClick(search, Qt::Key_Return);
        // Both conditions are needed before arming the fault, so that the reply to the cleared
        // search is finished and the fault hits the next one.
        QVERIFY(QTest::qWaitFor([&] { return linesOf(&picker).size() == 5 && pagerState(&picker) == "next"; }, 10000));
        QVERIFY(m_service->fault("wrongshape"));
        search->setText("x");
        QTest::keyClick(search, Qt::Key_Return);
        // Opening, next page, the keyword, the cleared line and "x" make five requests; the click
        // on a row and setChecked send none.
        QVERIFY(waitForCalls("/api/idea/getList", before + 5));
        QVERIFY(QTest::qWaitFor([&] { return pagerState(&picker) == "none"; }, 10000));
        QCOMPARE(namesOf(linesOf(&picker)).value(0), "#春日绘画大赛");
        QCOMPARE(linesOf(&picker).size(), 5);
    }

    void albumsFillTwoColumns()
    {
        // The chooser does not load anything itself; the list is fetched through the API here and
        // fed in with addAlbum.
        const Answer albums =
            call([](QyxApi *api, ApiCallback done, void *context) { api->getAlbumList(done, false, context); });
        QVERIFY(albums.ok);
        const QJsonArray rows = albums.reply.value("data").toArray();
        QCOMPARE(rows.size(), 3);

        UIAlbums chooser;
        QVERIFY(labelOf(&chooser, "我的画集"));
        auto *grid = chooser.findChild<QGridLayout *>();
        // Gives null for an empty cell, so absence can be asserted as easily as presence.
        auto itemAt = [grid](int row, int column) {
            QLayoutItem *item = grid->itemAtPosition(row, column);
            return item ? item->widget() : nullptr;
        };
        auto add = [&](int i) {
            const QJsonObject album = rows.at(i).toObject();
            chooser.addAlbum(album.value("id").toInt(), album.value("albumName").toString(),
                             album.value("picUrl").toString());
        };
        add(0);
        // With a single album the second column is held by a filler of the same size as an album
        // item, so the album does not stretch over the full width.
        QWidget *placeholder = itemAt(0, 1);
        QVERIFY(placeholder);
        QCOMPARE(placeholder->size(), QSize(208, 40));
        QVERIFY(!labelOf(placeholder, "日常练习"));
        QVERIFY(labelOf(itemAt(0, 0), "日常练习"));
        // The second album takes the filler's cell. The third starts row 1 and needs no filler, as
        // row 0 already gives both columns their content: (0,0), (0,1), (1,0), and nothing at
        // (1,1).
        add(1);
        QVERIFY(labelOf(itemAt(0, 1), "人物合集"));
        add(2);
        QVERIFY(labelOf(itemAt(1, 0), "风景"));
        QVERIFY(!itemAt(1, 1));
        QCOMPARE(chooser.albumName(302), "人物合集");
        // An unknown id gives an empty name instead of an error.
        QCOMPARE(chooser.albumName(999), "");

        QSignalSpy checked(&chooser, &UIAlbums::albumChecked);
        auto *item = static_cast<CustomWidget *>(itemAt(0, 1));
        QCOMPARE(item->size(), QSize(208, 40));
        // A press without a release is enough to toggle the album; the state shows up in the
        // signal, in the "checked" param and in the border colour of the style.
        QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(0).toBool(), true);
        QCOMPARE(checked.at(0).at(1).toInt(), 302);
        QCOMPARE(item->params()->getI("checked"), 1);
        QVERIFY(item->styleSheet().contains("#377BF6"));
        // A press on the cover reaches the item too.
        QTest::mousePress(item->findChild<ImageWidget *>(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(checked.size(), 2);
        QCOMPARE(checked.at(1).at(0).toBool(), false);
        QVERIFY(item->styleSheet().contains("#EEEEEE"));

        chooser.setChecked(301, true);
        QCOMPARE(static_cast<CustomWidget *>(itemAt(0, 0))->params()->getI("checked"), 1);
        // An unknown id is ignored, and neither setChecked call emits albumChecked, so the count
        // stays at the two presses.
        chooser.setChecked(999, true);
        QCOMPARE(checked.size(), 2);
    }

    void recommendationTypesArriveWithStars()
    {
        UIRecoOptions options;
        // Connected after construction and still in time, because the first selection is made only
        // when the reply arrives through the event loop.
        QSignalSpy changed(&options, &UIRecoOptions::changed);
        QVERIFY(labelOf(&options, "意向专区") && labelOf(&options, "竞争激烈度"));
        QVERIFY(QTest::qWaitFor([&] { return options.findChildren<QRadioButton *>().size() == 5; }, 10000));
        // The first type is selected on arrival and reported once, so the form gets a value
        // without a click.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 3);
        QCOMPARE(changed.at(0).at(1).toString(), "插画专区");

        const QList<QRadioButton *> radios = options.findChildren<QRadioButton *>();
        QStringList texts, stars;
        QString current;
        for (QObject *child : options.children()) {
            if (auto *radio = qobject_cast<QRadioButton *>(child)) {
                texts << radio->text();
                // Opens an empty entry for this type, so a type without stars still counts, and
                // the star branches always append to the latest one.
                stars << QString();
            } else if (child->objectName() == "star") {
                stars.last() += "*";
            } else if (child->objectName() == "star-half") {
                stars.last() += "/";
            }
        }
        QCOMPARE(texts, (QStringList{"插画专区", "动画专区", "同人专区", "新人专区", "练习专区"}));
        QCOMPARE(stars, (QStringList{"***", "**/", "***", "/", ""}));
        QVERIFY(radios.at(0)->isChecked());

        radios.at(2)->click();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).toInt(), 5);
        // Clicking the type that is already chosen reports nothing.
        radios.at(2)->click();
        QCOMPARE(changed.size(), 2);
        QVERIFY(!radios.at(0)->isChecked());
    }

    void recommendationTypesMayFail()
    {
        // Armed before the widget is built, because the constructor itself sends the request that
        // must fail.
        QVERIFY(m_service->fault("wrongshape"));
        const int before = requestsTo("/api/work/getRecommendTypes").size();
        UIRecoOptions options;
        QSignalSpy changed(&options, &UIRecoOptions::changed);
        QVERIFY(waitForCalls("/api/work/getRecommendTypes", before + 1));
        // A later request of the test answers only after this one was handled.
        const Answer later =
            call([](QyxApi *api, ApiCallback done, void *context) { api->getRecommendTypes(done, false, context); });
        QVERIFY(later.ok);
        // Lets events still queued after the answer run, so a late row or signal would show up in
        // the two checks below.
        QTest::qWait(0);
        QCOMPARE(options.findChildren<QRadioButton *>().size(), 0);
        QCOMPARE(changed.size(), 0);
    }

    void showsTheWidgetsTogether()
    {
        CustomWidget page;
        // The selector names the object, so the background applies to the page and does not spread
        // to the CustomWidgets inside it.
        page.setStyleSheet("CustomWidget#page{ background:#F2F3F5; }");
        page.setObjectName("page");
        auto *columns = UI::hbox(16, 16, &page);
        auto *left = UI::vbox(0, 10);
        auto *right = UI::vbox(0, 10);
        columns->addLayout(left);
        columns->addLayout(right);

        auto *tags = new UITags(&page);
        tags->addTag(1, "#风景写生");
        tags->addTag(2, "#水彩");
        auto *box = new UIFoldableBox(false, &page);
        auto *head = UI::hbox(12, 0, 12, 0, 8);
        head->addWidget(new QLabel("可见范围"));
        head->addWidget(tags, 1);
        box->setHeadLayout(head);
        auto *body = UI::vbox(0, 0);
        auto *visible = new UIVisibleOptions;
        body->addWidget(visible);
        box->setBodyLayout(body);
        box->setOpened(true);
        box->setActive(true);
        visible->selectFirst();
        auto *closed = new UIFoldableBox(true, &page);
        auto *closedHead = UI::hbox(12, 0, 12, 0, 0);
        closedHead->addWidget(new QLabel("分类"));
        closed->setHeadLayout(closedHead);
        auto *first = new UICheckButton("插画", "插画作品", &page);
        auto *second = new UICheckButton("漫画", "漫画作品", &page);
        // State set from code before the page is shown has to be visible in the picture: one
        // button is checked while the other has the hover bar.
        second->setChecked(true);
        first->setHovered(true);
        auto *editor = new UIEditor(&page);
        editor->setFixedHeight(120);
        editor->findChild<QTextEdit *>()->setPlainText("春天的第一幅画");
        left->addWidget(box);
        left->addWidget(closed);
        left->addWidget(first);
        left->addWidget(second);
        left->addWidget(editor);
        auto *albums = new UIAlbums(&page);
        albums->addAlbum(301, "日常练习", QString());
        albums->addAlbum(302, "人物合集", QString());
        albums->addAlbum(303, "风景", QString());
        albums->setChecked(302, true);
        left->addWidget(albums);
        left->addStretch();

        auto *reco = new UIRecoOptions(&page);
        auto *activity = new UIActivity(&page);
        right->addWidget(reco);
        right->addWidget(activity);
        right->addStretch();
        page.resize(1000, 720);
        page.show();
        // The two lists fill from the service after the page is shown; a picture taken earlier
        // would miss their rows.
        QVERIFY(QTest::qWaitFor([&] { return reco->findChildren<QRadioButton *>().size() == 5; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return linesOf(activity).size() == 5; }, 10000));
        // The rows placed by the replies are shown by queued calls.
        QCoreApplication::processEvents();
        QVERIFY(page.grab().save(TestEnvironment::artifactPath("pickers-form.png")));
        const QImage headImage = box->findChild<CustomWidget *>("box-head")->grab().toImage();
        // The open section was highlighted before it was shown, with chips in its head.
        QCOMPARE(QColor(headImage.pixel(0, headImage.height() / 2)).name(), "#377bf6");
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included here,
// after the class definition.
MORVATELLE_TEST_MAIN(TestPickers)
#include "tst_pickers.moc"
