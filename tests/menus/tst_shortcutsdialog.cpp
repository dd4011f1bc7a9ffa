/*
 * Drives the keyboard shortcuts dialog with real clicks and key events and checks what it shows,
 * what it records and when its edits reach the application. Two shared states matter throughout:
 * the live table behind appShortcuts() and the file at shortcutsFile(), both reset before each
 * test run. A typical test shows the dialog, focuses a cell with clickCell(), sends keys with
 * press(), leaves through a button and then compares table, file and shortcutsChanged signals.
 * Message boxes block inside the click that raises them, so a BoxAnswer has to be waiting before
 * that click.
 */
#include "menus/UIShortcutsDialog.h"
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomWidget.h"
#include "widgets/ImageWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

using Codes = std::array<int, 4>;
// Lets the key codes travel in a QVariant, which addColumn<Codes> and QFETCH need. The declaration
// has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Codes)

namespace {

/// Answers the next message box once it is up, since exec() does not return to the test before that.
class BoxAnswer
{
public:
    // Create it before the click that opens the box: the click blocks in the box's event loop, and
    // only this timer, ticking inside that loop, gets control back. The lambda holds a bare this,
    // which is sound because the timer is a member and its connection ends with the object.
    explicit BoxAnswer(std::function<void(QyxMessageBox *)> act)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, act] {
            auto *box = qobject_cast<QyxMessageBox *>(QApplication::activeModalWidget());
            // The active modal widget may have no native window yet, so the handle is tested
            // before it is used. Waiting for the exposed state means act gets a box that is on
            // screen and can be grabbed or clicked.
            if (box && box->windowHandle() && box->windowHandle()->isExposed()) {
                // Stopped before act runs, so a further tick cannot answer the same box twice if
                // act lets events through. The stopped timer is also what answered() reports.
                m_poll.stop();
                // Text and title are copied before act, which may close the box; the tests read
                // them after the blocking click has returned.
                m_seen = box->findChild<QLabel *>("message-text")->text();
                m_title = box->windowTitle();
                act(box);
            }
        });
        m_poll.start(20);
    }

    // False from construction until a box has been caught, so a test that checks it also proves
    // that a box appeared at all.
    bool answered() const { return !m_poll.isActive(); }
    QString text() const { return m_seen; }
    QString title() const { return m_title; }

private:
    QTimer m_poll;
    QString m_seen;
    QString m_title;
};

/// The widgets of the rows layout, from the top: group headers and their rows.
QVector<QWidget *> rowWidgets(UIShortcutsDialog &dialog)
{
    QVector<QWidget *> widgets;
    auto *body = dialog.findChild<CustomWidget *>("body");
    for (int i = 0; i < body->layout()->count(); ++i) {
        // Spacers and nested layouts have no widget and are skipped, so an index in the result
        // counts headers and rows only and can differ from the layout index.
        if (QWidget *widget = body->layout()->itemAt(i)->widget())
            widgets.append(widget);
    }
    return widgets;
}

bool isHeader(QWidget *row)
{
    // The arrow picture is the only mark that tells a header from a row. A row given an
    // ImageWidget of its own would be taken for a header by every helper here.
    return row->findChild<ImageWidget *>() != nullptr;
}

QString textOf(QWidget *row)
{
    return row->findChild<QLabel *>("cell1")->text();
}

QString cellText(UIShortcutsDialog &dialog, const QString &name)
{
    // All the editable cells share the object name "cell2"; the "name" property, which equals the
    // row's label, tells them apart.
    for (QLineEdit *cell : dialog.findChildren<QLineEdit *>("cell2")) {
        if (cell->property("name").toString() == name)
            return cell->text();
    }
    // qFatal aborts the whole test program and does not return, so no value is needed after it.
    // QVERIFY would not do here, since it leaves with a plain return, which a function with a
    // result cannot use.
    qFatal("No cell %s", qPrintable(name));
}

QWidget *headerOf(UIShortcutsDialog &dialog, const QString &title)
{
    for (QWidget *row : rowWidgets(dialog)) {
        if (isHeader(row) && textOf(row) == title)
            return row;
    }
    qFatal("No group %s", qPrintable(title));
}

/// Opens the cell's group when it is folded, scrolls the row into view and clicks the cell, as a user would.
QLineEdit *clickCell(UIShortcutsDialog &dialog, const QString &name)
{
    // Holds the last header passed on the way down, which is the group header of whichever row is
    // reached next.
    QWidget *header = nullptr;
    for (QWidget *row : rowWidgets(dialog)) {
        if (isHeader(row)) {
            header = row;
            continue;
        }
        auto *cell = row->findChild<QLineEdit *>("cell2");
        if (cell->property("name").toString() != name)
            continue;
        // isVisible() is also false while the dialog itself is hidden, so show() must have run
        // first. Otherwise this click would fold a group that is already open.
        if (!row->isVisible())
            QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(40, 14));
        // Unfolding posts layout requests. They have to be delivered first, because
        // ensureWidgetVisible() scrolls by the row's geometry, which is stale until then.
        QCoreApplication::sendPostedEvents();
        dialog.findChild<QScrollArea *>()->ensureWidgetVisible(row);
        QTest::mouseClick(cell, Qt::LeftButton);
        // press() sends to whatever has the focus, so without this check a missed click would send
        // the keys elsewhere and fail later with a misleading message.
        if (!cell->hasFocus())
            qFatal("The cell %s took no focus", qPrintable(name));
        return cell;
    }
    qFatal("No row %s", qPrintable(name));
}

/// A key stroke as the keyboard makes it: press and release, sent to the widget with the focus. Tells whether the
/// press was taken.
bool press(UIShortcutsDialog &dialog, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool autoRepeat = false)
{
    // With no focused widget the key goes to the dialog itself. An event the target does not
    // accept is passed on to its parents by Qt, so the dialog can also see keys sent to its
    // children.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
    // A button clicks on the release of Space.
    QWidget *released = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    // The receiver was looked up again after the press, since the press may have moved the focus
    // or closed the dialog. The release carries the same repeat flag as the press.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(released, &release);
    // Only the press counts for the result. Tests ignore it where either answer is fine, as with
    // repeated keys.
    return event.isAccepted();
}

void show(UIShortcutsDialog &dialog)
{
    dialog.show();
    dialog.activateWindow();
    // Focus belongs to the active window, so clicking a cell or calling setFocus() is reliable
    // only after this wait. The function may be called again on a visible dialog to reactivate it
    // after a message box.
    if (!QTest::qWaitForWindowActive(&dialog))
        qFatal("The dialog did not become active");
}

QImage arrowPicture(ImageWidget *arrow)
{
    // Both overloads render at 18 by 18, so the picture on screen and the one from the resources
    // can be compared as images of equal size.
    return arrow->icon().pixmap(18, 18).toImage();
}

QImage arrowPicture(bool open)
{
    return QIcon(open ? ":/rc/svgs/jiantou.svg" : ":/rc/svgs/jiantou-r.svg").pixmap(18, 18).toImage();
}

Shortcuts::Table defaultTable()
{
    // A freshly constructed Shortcuts carries the defaults, the same state that init() copies into
    // the live table.
    return Shortcuts().table();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array, so tests that care whether the
    // file exists ask QFile::exists() instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for its namesake,
// which then runs once per row. Q_OBJECT in a .cpp file is why the generated .moc is included at
// the very end, after the class is complete.
class TestShortcutsDialog : public QObject
{
    Q_OBJECT

private:
    // The directory is deleted with this object, so it must remain a member: a local in
    // initTestCase() would vanish before the first test.
    QTemporaryDir m_cache;

    QString shortcutsFile() const { return appSetting()->runTime.shortcutsPath(); }

private slots:
    void initTestCase()
    {
        appUI();
        QVERIFY(m_cache.isValid());
        appSetting()->runTime.cacheFolder = m_cache.path();
        // QSignalSpy stores signal arguments as QVariants, so the id type must be known to the
        // meta-type system before value<ShortcutsId>() can read it back.
        qRegisterMetaType<ShortcutsId>();
    }

    void init()
    {
        // Runs before every test and every data row. The live table outlives each test, so without
        // the reset an accepted edit would leak into the next one.
        const Shortcuts defaults;
        appShortcuts()->assign(defaults);
        // With the file gone at the start, a file that exists at the end was written by the test
        // itself.
        QFile::remove(shortcutsFile());
    }

    void listsSixFoldableGroupsWithTheirRows()
    {
        struct Group
        {
            QString title;
            QVector<int> ids;
        };
        const QVector<Group> groups = {
            {"文件", {1, 2, 3, 4, 5}},
            {"图像", {50, 51, 52}},
            {"图层", {100, 101, 102, 103, 104, 105}},
            {"滤镜", {150}},
            {"绘画", {200, 201, 202, 203, 204, 205}},
            {"工具栏", {250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261}},
        };
        const QStringList texts = {"新建",     "打开",     "关闭",          "保存",     "另存为",
                                   "图像大小", "画布大小", "水平翻转画布",  "新建图层", "复制图层",
                                   "删除图层", "清除图层", "向下合并图层",  "自由变换", "色相饱和度明度对比度",
                                   "前进一步", "后退一步", "画笔/画笔设置", "缩小笔刷", "放大笔刷",
                                   "移动画布", "画笔",     "橡皮",          "柳叶笔",   "选区",
                                   "油漆桶",   "吸管工具", "形状工具",      "文字",     "旋转画布",
                                   "放大镜",   "放大",     "缩小"};

        UIShortcutsDialog dialog;
        show(dialog);
        QCOMPARE(dialog.windowTitle(), "键盘快捷键");
        QCOMPARE(dialog.size(), QSize(720, 440));

        const QVector<QWidget *> rows = rowWidgets(dialog);
        // Two cursors: at steps over headers and rows alike, text over rows only. Six headers and
        // 33 rows should bring them to 39 and 33.
        int at = 0;
        int text = 0;
        for (int g = 0; g < groups.size(); ++g) {
            // QVERIFY returns from the test on failure, which keeps the indexing after it within
            // range when rows are missing.
            QVERIFY(at < rows.size());
            QWidget *header = rows[at++];
            QVERIFY(isHeader(header));
            QCOMPARE(textOf(header), groups[g].title);
            // Only the first group starts unfolded; the visibility check on each of its rows below
            // follows the same rule.
            QCOMPARE(header->findChild<ImageWidget *>()->property("open").toBool(), g == 0);
            for (const int id : groups[g].ids) {
                QVERIFY(at < rows.size());
                QWidget *row = rows[at++];
                QVERIFY(!isHeader(row));
                QCOMPARE(textOf(row), texts[text++]);
                auto *cell = row->findChild<QLineEdit *>("cell2");
                QCOMPARE(cell->property("name").toString(), textOf(row));
                QVERIFY(cell->isReadOnly());
                QCOMPARE(cell->text(), shortcutText(defaultTable().at(ShortcutsId(id))));
                QCOMPARE(row->isVisible(), g == 0);
            }
        }
        // Together these two checks prove nothing is left over on either side: no extra widget in
        // the dialog and no label without a row.
        QCOMPARE(at, rows.size());
        QCOMPARE(text, texts.size());
        QCOMPARE(cellText(dialog, "另存为"), "Ctrl+Shift+S");
        QCOMPARE(cellText(dialog, "放大"), "Ctrl++");
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("shortcutsdialog.png")));

        // The footer, left to right.
        struct Button
        {
            QString text;
            QString name;
            QSize size;
        };
        const QVector<Button> buttons = {
            {"恢复默认值", "cancel", {100, 25}}, {"取消", "cancel", {65, 25}}, {"确定", "ok", {65, 25}}};
        // Starting at -1 lets the first button stand at x = 0. After that each position must be
        // strictly greater than the one before.
        int left = -1;
        for (const Button &expected : buttons) {
            // Looked up by label, because the reset and cancel buttons share the object name
            // "cancel".
            QPushButton *button = buttonOf(&dialog, expected.text);
            QCOMPARE(button->objectName(), expected.name);
            QCOMPARE(button->size(), expected.size);
            const int x = button->mapTo(&dialog, QPoint()).x();
            QVERIFY2(x > left, qPrintable(expected.text));
            left = x;
        }
        QCOMPARE(dialog.cancelButton(), buttonOf(&dialog, "取消"));
        QCOMPARE(dialog.okButton(), buttonOf(&dialog, "确定"));
        for (QLineEdit *cell : dialog.findChildren<QLineEdit *>("cell2")) {
            QCOMPARE(cell->size(), QSize(140, 20));
            // Click focus keeps Tab from entering a cell, so a cell records keys only after it was
            // clicked.
            QCOMPARE(cell->focusPolicy(), Qt::ClickFocus);
        }

        // Every group opens and closes again; its arrow turns with it.
        for (const Group &group : groups) {
            QWidget *header = headerOf(dialog, group.title);
            auto *arrow = header->findChild<ImageWidget *>();
            const bool wasOpen = arrow->property("open").toBool();
            QCOMPARE(arrowPicture(arrow), arrowPicture(wasOpen));
            // The first group is closed and reopened, the others opened and closed. Each one ends
            // as it began, which the later loop relies on when a single click per folded group
            // opens them all.
            for (const bool expectOpen : {!wasOpen, wasOpen}) {
                QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 14));
                QCOMPARE(arrow->property("open").toBool(), expectOpen);
                QCOMPARE(arrowPicture(arrow), arrowPicture(expectOpen));
                const QVector<QWidget *> now = rowWidgets(dialog);
                // Rows follow their header directly. The second header sits at index 6, after one
                // header and five rows, so its three rows are 7 to 9.
                const int first = now.indexOf(header) + 1;
                for (int i = first; i < first + group.ids.size(); ++i)
                    QCOMPARE(now[i]->isVisible(), expectOpen);
                // Another group's rows keep their state.
                if (group.title != "文件")
                    QVERIFY(now[1]->isVisible());
            }
        }

        // The picture with every group open, scrolled down to the tools.
        for (const Group &group : groups.mid(1))
            QTest::mouseClick(headerOf(dialog, group.title), Qt::LeftButton, Qt::NoModifier, QPoint(100, 14));
        const QVector<QWidget *> all = rowWidgets(dialog);
        dialog.findChild<QScrollArea *>()->ensureWidgetVisible(all.last());
        clickCell(dialog, "缩小");
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("shortcutsdialog-open.png")));
    }

    void recordsTheCombinationOfOneKeyPress_data()
    {
        // The columns must be declared before the first row, and their types must match those in
        // QFETCH exactly. Key and modifiers therefore travel as plain int and are turned back into
        // flags in the test.
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Codes>("codes");

        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("all three modifiers")
            << "保存" << 4 << int(Qt::Key_K) << (ctrl | shift | alt) << "Ctrl+Shift+Alt+K"
            << Codes{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_K};
        // A modifier's own press comes with the state from before it, as the keyboard reports it.
        QTest::newRow("Ctrl alone") << "保存" << 4 << int(Qt::Key_Control) << none << "Ctrl"
                                    << Codes{Qt::Key_Control, 0, 0, 0};
        // Here Ctrl+M is stored as M alone: the recorded key moves to the first slot and the
        // unused slots are zero.
        QTest::newRow("tool drops Ctrl") << "画笔" << 250 << int(Qt::Key_M) << ctrl << "M" << Codes{Qt::Key_M, 0, 0, 0};
        QTest::newRow("tool keeps Alt") << "画笔" << 250 << int(Qt::Key_B) << alt << "Alt+B"
                                        << Codes{Qt::Key_Alt, Qt::Key_B, 0, 0};
        QTest::newRow("tool Shift alone is blank")
            << "橡皮" << 251 << int(Qt::Key_Shift) << none << "" << Codes{0, 0, 0, 0};
        QTest::newRow("tool Alt alone") << "吸管工具" << 255 << int(Qt::Key_Alt) << none << "Alt"
                                        << Codes{Qt::Key_Alt, 0, 0, 0};
        // Both Ctrl and Shift are dropped for this action, and no other key is left, so the result
        // is four zeros and an empty text.
        QTest::newRow("tool Shift alone after Ctrl")
            << "选区" << 253 << int(Qt::Key_Shift) << ctrl << "" << Codes{0, 0, 0, 0};
        // The event reports only Ctrl as held; Shift comes in as the pressed key. The cell must
        // join the two into Ctrl+Shift.
        QTest::newRow("Shift after Ctrl") << "另存为" << 5 << int(Qt::Key_Shift) << ctrl << "Ctrl+Shift"
                                          << Codes{Qt::Key_Control, Qt::Key_Shift, 0, 0};
        QTest::newRow("moving drops Ctrl and Shift")
            << "移动画布" << 205 << int(Qt::Key_M) << (ctrl | shift) << "M" << Codes{Qt::Key_M, 0, 0, 0};
        QTest::newRow("brush size drops Shift")
            << "放大笔刷" << 204 << int(Qt::Key_P) << shift << "P" << Codes{Qt::Key_P, 0, 0, 0};
        // Id 260 lies among the toolbar ids from 250 up but keeps Ctrl and Shift, so the rule goes
        // by the single action and not by its group.
        QTest::newRow("zoom keeps Shift") << "放大" << 260 << int(Qt::Key_P) << (ctrl | shift) << "Ctrl+Shift+P"
                                          << Codes{Qt::Key_Control, Qt::Key_Shift, Qt::Key_P, 0};
        // Inside a cell, Esc and Return are ordinary keys to record, whereas elsewhere in the
        // dialog Esc closes it.
        QTest::newRow("Esc in a cell") << "新建" << 1 << int(Qt::Key_Escape) << none << "Esc"
                                       << Codes{Qt::Key_Escape, 0, 0, 0};
        QTest::newRow("Return in a cell")
            << "新建" << 1 << int(Qt::Key_Return) << none << "Return" << Codes{Qt::Key_Return, 0, 0, 0};
    }

    void recordsTheCombinationOfOneKeyPress()
    {
        QFETCH(QString, row);
        QFETCH(int, id);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        QFETCH(Codes, codes);

        UIShortcutsDialog dialog;
        show(dialog);
        clickCell(dialog, row);
        // An earlier press is replaced whole by the next one.
        QVERIFY(press(dialog, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier));
        // The expected text depends on the action: the same press gives Alt+F9 for 画笔 (250), which
        // ignores Ctrl and Shift, and Ctrl+Alt+F9 for 保存 (4).
        QCOMPARE(cellText(dialog, row), ignoresCtrlAndShift(ShortcutsId(id)) ? "Alt+F9" : "Ctrl+Alt+F9");
        QVERIFY(press(dialog, key, Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(cellText(dialog, row), shown);
        QVERIFY2(dialog.isVisible(), "a key recorded in a cell must not close the dialog");
        // The live table waits for 确定.
        QCOMPARE(appShortcuts()->table(), defaultTable());

        // Attached only after the editing, so it counts what the confirm button causes.
        QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);
        buttonOf(&dialog, "确定")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(appShortcuts()->keysOf(ShortcutsId(id)).keys, codes);
        // Every entry of the table is announced, not just the edited one, hence a count equal to
        // the table size.
        QCOMPARE(changed.size(), int(appShortcuts()->table().size()));
    }

    void aHeldKeyIsRecordedOnce()
    {
        UIShortcutsDialog dialog;
        show(dialog);
        clickCell(dialog, "关闭");
        QVERIFY(press(dialog, Qt::Key_K, Qt::ControlModifier));
        QCOMPARE(cellText(dialog, "关闭"), "Ctrl+K");
        // Same cell and modifiers but another key, marked as a repeat: the cell must keep Ctrl+K,
        // which shows that the repeat flag alone makes it ignore the press.
        press(dialog, Qt::Key_L, Qt::ControlModifier, true);
        QCOMPARE(cellText(dialog, "关闭"), "Ctrl+K");
        // Held Esc and Return repeat past the cell, and must not close the dialog either way.
        QVERIFY(press(dialog, Qt::Key_Escape));
        press(dialog, Qt::Key_Escape, Qt::NoModifier, true);
        press(dialog, Qt::Key_Return, Qt::NoModifier, true);
        QVERIFY(dialog.isVisible());
        QCOMPARE(cellText(dialog, "关闭"), "Esc");

        // The focus moved on to another cell: the next press goes there, the first cell keeps its keys.
        clickCell(dialog, "打开");
        QVERIFY(press(dialog, Qt::Key_F2));
        QCOMPARE(cellText(dialog, "打开"), "F2");
        QCOMPARE(cellText(dialog, "关闭"), "Esc");
        buttonOf(&dialog, "确定")->click();
        QCOMPARE(appShortcuts()->keysOf(ShortcutsId::CloseFile).keys, (Codes{Qt::Key_Escape, 0, 0, 0}));
        QCOMPARE(appShortcuts()->keysOf(ShortcutsId::OpenFile).keys, (Codes{Qt::Key_F2, 0, 0, 0}));
    }

    void keysOutsideTheCellsNeitherCloseNorConfirm_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
        QTest::newRow("held Return") << int(Qt::Key_Return) << true;
        QTest::newRow("held Esc") << int(Qt::Key_Escape) << true;
        QTest::newRow("held Space") << int(Qt::Key_Space) << true;
    }

    void keysOutsideTheCellsNeitherCloseNorConfirm()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);

        UIShortcutsDialog dialog;
        show(dialog);
        // The focus starts on 确定, and each footer button is tried in turn.
        QCOMPARE(QApplication::focusWidget(), buttonOf(&dialog, "确定"));
        // Snapshot of the cells by name, compared at the end to show that no key reached a cell
        // and that the reset button was not triggered.
        QMap<QString, QString> texts;
        for (QLineEdit *cell : dialog.findChildren<QLineEdit *>("cell2"))
            texts[cell->property("name").toString()] = cell->text();
        QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);
        // Trying every button matters because each would betray an unwanted click differently: by
        // accepting, by closing or by resetting the texts.
        for (const QString text : {"确定", "取消", "恢复默认值"}) {
            buttonOf(&dialog, text)->setFocus();
            press(dialog, key, Qt::NoModifier, autoRepeat);
            // Gives anything the key has queued or delayed a moment to happen before the dialog is
            // checked.
            QTest::qWait(20);
            QVERIFY2(dialog.isVisible(), qPrintable(text));
        }
        dialog.setFocus();
        press(dialog, key, Qt::NoModifier, autoRepeat);
        QVERIFY(dialog.isVisible());
        // Rejected is 0, which is also the result of a dialog that has not finished, so this check
        // rules out an acceptance while the visibility check rules out a close.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!QFile::exists(shortcutsFile()));
        for (QLineEdit *cell : dialog.findChildren<QLineEdit *>("cell2"))
            QCOMPARE(cell->text(), texts.value(cell->property("name").toString()));
    }

    void escOutsideTheCellsClosesLikeTheCloseButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("确定") << "确定";
        QTest::newRow("取消") << "取消";
        QTest::newRow("恢复默认值") << "恢复默认值";
        QTest::newRow("the dialog") << QString();
    }

    void escOutsideTheCellsClosesLikeTheCloseButton()
    {
        QFETCH(QString, focus);
        UIShortcutsDialog dialog;
        show(dialog);
        // An edit is made first so that closing has something to discard; otherwise an unchanged
        // table would prove little.
        clickCell(dialog, "新建");
        QVERIFY(press(dialog, Qt::Key_F4));
        QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);
        // The empty name in the last data row stands for the dialog itself rather than a button.
        if (focus.isEmpty())
            dialog.setFocus();
        else
            buttonOf(&dialog, focus)->setFocus();
        QVERIFY(press(dialog, Qt::Key_Escape));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(appShortcuts()->table(), defaultTable());
        QCOMPARE(changed.size(), 0);
        QVERIFY(!QFile::exists(shortcutsFile()));
    }

    void okRefusesTwoActionsWithOneCombination()
    {
        UIShortcutsDialog dialog;
        show(dialog);
        clickCell(dialog, "图像大小");
        // H already belongs to 水平翻转画布 by default, so this one edit creates the conflict.
        QVERIFY(press(dialog, Qt::Key_H));
        QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);

        BoxAnswer answer([](QyxMessageBox *box) {
            box->grab().save(TestEnvironment::artifactPath("shortcutsdialog-conflict.png"));
            buttonOf(box, "确定")->click();
        });
        // Returns only after the box has been closed, so everything the answer caught can be read
        // straight afterwards.
        buttonOf(&dialog, "确定")->click();
        QVERIFY(answer.answered());
        // The lower id comes first in the message: 图像大小 is 50 and 水平翻转画布 is 52.
        QCOMPARE(answer.text(), "“图像大小”与“水平翻转画布”的快捷键冲突！");
        QCOMPARE(answer.title(), "提示");
        QVERIFY(dialog.isVisible());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(appShortcuts()->table(), defaultTable());
        QVERIFY(!QFile::exists(shortcutsFile()));
        QCOMPARE(cellText(dialog, "图像大小"), "H");
        show(dialog); // back from the box, as a click on the dialog would bring it

        // Moving the other one away settles it; two blank rows never clash.
        clickCell(dialog, "水平翻转画布");
        QVERIFY(press(dialog, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier));
        clickCell(dialog, "橡皮");
        // Shift alone here and Ctrl alone in 画笔 are both dropped, so two rows end up with four
        // zeros each. That equality must not count as a conflict, or the confirm below would be
        // refused.
        QVERIFY(press(dialog, Qt::Key_Shift));
        clickCell(dialog, "画笔");
        QVERIFY(press(dialog, Qt::Key_Control));
        QCOMPARE(cellText(dialog, "橡皮"), "");
        QCOMPARE(cellText(dialog, "画笔"), "");
        buttonOf(&dialog, "确定")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(appShortcuts()->keysOf(ShortcutsId::ImageSize).keys, (Codes{Qt::Key_H, 0, 0, 0}));
        QCOMPARE(appShortcuts()->keysOf(ShortcutsId::FlipCanvas).keys,
                 (Codes{Qt::Key_Control, Qt::Key_Shift, Qt::Key_J, 0}));
        QVERIFY(appShortcuts()->keysOf(ShortcutsId::ToolEraser).isEmpty());
        QVERIFY(appShortcuts()->keysOf(ShortcutsId::ToolBrush).isEmpty());
    }

    void theConflictNamesTheFirstPairInOrderOfIds_data()
    {
        QTest::addColumn<QVector<int>>("ids");
        QTest::addColumn<QString>("message");
        // Each listed id takes Ctrl+F11 in the live table before the dialog opens.
        QTest::newRow("two listed rows") << QVector<int>{261, 2} << "“打开”与“缩小”的快捷键冲突！";
        // Sorted, the ids are 150, 201 and 253, so the message names 150 and 201 although 253 was
        // set first.
        QTest::newRow("the lowest pair of three")
            << QVector<int>{253, 150, 201} << "“色相饱和度明度对比度”与“后退一步”的快捷键冲突！";
        // Id 999 has no row and no name, so the message shows its number. Entries without a row
        // still take part in the conflict check.
        QTest::newRow("an action the file brought") << QVector<int>{999, 3} << "“关闭”与“999”的快捷键冲突！";
    }

    void theConflictNamesTheFirstPairInOrderOfIds()
    {
        QFETCH(QVector<int>, ids);
        QFETCH(QString, message);
        // Written directly into the table, past the recording rule of the cells. That is how 选区
        // (253) can hold Ctrl+F11 although a key press in its cell would drop the Ctrl.
        for (const int id : ids)
            appShortcuts()->setKeys(ShortcutsId(id), Qt::Key_Control, Qt::Key_F11, 0, 0);
        const Shortcuts::Table before = appShortcuts()->table();

        UIShortcutsDialog dialog;
        show(dialog);
        // Closes the box without its button, unlike the test before; the refusal must come out the
        // same.
        BoxAnswer answer([](QyxMessageBox *box) { box->close(); });
        buttonOf(&dialog, "确定")->click();
        QVERIFY(answer.answered());
        QCOMPARE(answer.text(), message);
        QVERIFY(dialog.isVisible());
        QCOMPARE(appShortcuts()->table(), before);
        QVERIFY(!QFile::exists(shortcutsFile()));
        dialog.reject();
    }

    void okCopiesIntoTheLiveTableAndWritesTheFile()
    {
        // An entry the shortcuts file brought along without a row survives the round.
        appShortcuts()->setKeys(ShortcutsId(999), Qt::Key_F12, 0, 0, 0);
        UIShortcutsDialog dialog;
        show(dialog);
        clickCell(dialog, "向下合并图层");
        QVERIFY(press(dialog, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier));
        clickCell(dialog, "旋转画布");
        QVERIFY(press(dialog, Qt::Key_Y));

        QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);
        QVector<Shortcuts::Table> seen;
        QStringList busy;
        // Runs inside each announcement, so it captures the table and the box on screen at that
        // very moment, which the spy alone cannot do.
        const auto watch = connect(appShortcuts(), &Shortcuts::shortcutsChanged, this, [&seen, &busy] {
            seen.append(appShortcuts()->table());
            auto *box = qobject_cast<WaitingDialog *>(QApplication::activeModalWidget());
            busy.append(box ? box->text() : QString());
        });
        buttonOf(&dialog, "确定")->click();
        // The lambda refers to local variables by reference, while the connection belongs to the
        // test object that lives on. Left connected, a signal in a later test would write into
        // dead stack memory.
        disconnect(watch);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The table is taken while the busy box is up.
        QCOMPARE(busy.first(), "保存中...");

        Shortcuts::Table expected = defaultTable();
        // Modifiers come in the fixed order Ctrl, Shift, Alt, then the key, and zeros fill the
        // end. Ctrl+Alt+M thus leaves no gap where Shift would have been.
        expected[ShortcutsId::MergeLayerDown] = ShortcutKeys{{Qt::Key_Control, Qt::Key_Alt, Qt::Key_M, 0}};
        expected[ShortcutsId::ToolRotate] = ShortcutKeys{{Qt::Key_Y, 0, 0, 0}};
        expected[ShortcutsId(999)] = ShortcutKeys{{Qt::Key_F12, 0, 0, 0}};
        QCOMPARE(appShortcuts()->table(), expected);

        // One announcement per entry in ascending order, each after the whole table was taken.
        QCOMPARE(changed.size(), int(expected.size()));
        int i = 0;
        // Comparing every snapshot with the complete table, the first included, shows that no
        // listener sees a half-copied state.
        for (const auto &entry : expected) {
            QCOMPARE(changed[i].at(0).value<ShortcutsId>(), entry.first);
            QCOMPARE(seen[i], expected);
            ++i;
        }

        const QJsonArray stored = QJsonDocument::fromJson(fileBytes(shortcutsFile())).array();
        QCOMPARE(stored.size(), int(expected.size()));
        // Loading into a separate object checks the file itself, independently of what the live
        // table holds in memory.
        Shortcuts reread;
        QVERIFY(reread.load(shortcutsFile()));
        QCOMPARE(reread.table(), expected);
        QCOMPARE(stored.first().toObject().value("id").toInt(), 1);
    }

    void setDefaultResetsTheCopyOnly()
    {
        // Three departures from the defaults: a changed action, a blank one and an id without a
        // row. The reset must restore the first two and leave the third alone.
        appShortcuts()->setKeys(ShortcutsId::NewFile, Qt::Key_Control, Qt::Key_Y, 0, 0);
        appShortcuts()->setKeys(ShortcutsId::ToolText, 0, 0, 0, 0);
        appShortcuts()->setKeys(ShortcutsId(999), Qt::Key_F12, 0, 0, 0);
        const Shortcuts::Table live = appShortcuts()->table();

        // The order matters: cancelling leaves the live table as it was, so the second round can
        // start from the same state. Confirming first would put the defaults there and break the
        // opening checks of the next round.
        for (const QString leave : {"取消", "确定"}) {
            UIShortcutsDialog dialog;
            show(dialog);
            QCOMPARE(cellText(dialog, "新建"), "Ctrl+Y");
            QCOMPARE(cellText(dialog, "文字"), "");
            clickCell(dialog, "保存");
            QVERIFY(press(dialog, Qt::Key_F3));
            QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);

            buttonOf(&dialog, "恢复默认值")->click();
            QVERIFY(dialog.isVisible());
            // Also covers 保存, whose unsaved F3 from this round must go as well.
            for (const ShortcutsId id : allShortcutIds())
                QCOMPARE(cellText(dialog, shortcutName(id)), shortcutText(defaultTable().at(id)));
            QCOMPARE(appShortcuts()->table(), live);
            QCOMPARE(changed.size(), 0);
            QVERIFY(!QFile::exists(shortcutsFile()));

            buttonOf(&dialog, leave)->click();
            QVERIFY(!dialog.isVisible());
            if (leave == "取消") {
                QCOMPARE(appShortcuts()->table(), live);
                QCOMPARE(changed.size(), 0);
                QVERIFY(!QFile::exists(shortcutsFile()));
            } else {
                Shortcuts::Table expected = defaultTable();
                expected[ShortcutsId(999)] = ShortcutKeys{{Qt::Key_F12, 0, 0, 0}};
                QCOMPARE(appShortcuts()->table(), expected);
                Shortcuts reread;
                QVERIFY(reread.load(shortcutsFile()));
                QCOMPARE(reread.table(), expected);
            }
        }
    }

    void runsModally_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        // The results are those of QDialog: 0 for Rejected and 1 for Accepted.
        QTest::newRow("取消") << "取消" << 0;
        QTest::newRow("确定") << "确定" << 1;
    }

    void runsModally()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        // As the menu bar runs it: on the stack, without a parent.
        UIShortcutsDialog dialog(nullptr);
        // exec() blocks this function, so the click must come from a timer that ticks inside its
        // event loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // The window handle is read only once the dialog is the active modal widget. Being
            // exposed as well, it can take a real mouse click.
            if (QApplication::activeModalWidget() == &dialog && dialog.windowHandle()->isExposed()) {
                poll.stop();
                QTest::mouseClick(buttonOf(&dialog, button), Qt::LeftButton);
            }
        });
        poll.start(20);
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(QFile::exists(shortcutsFile()), result == 1);
    }

    void cancelAndCloseLeaveTheLiveTable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("取消") << "取消";
        // This is an object name rather than a label, so the lookup below treats it separately.
        QTest::newRow("close button") << "dialog-close";
    }

    void cancelAndCloseLeaveTheLiveTable()
    {
        QFETCH(QString, how);
        // Known content written beforehand lets the test detect a rewrite of the file, which a
        // mere check for existence would miss.
        const QByteArray earlier = "[]";
        {
            // The inner scope closes the file, and so flushes it, before the dialog is opened.
            QFile file(shortcutsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        UIShortcutsDialog dialog;
        show(dialog);
        clickCell(dialog, "新建");
        QVERIFY(press(dialog, Qt::Key_F4));
        // Gives a second action the same F4. Leaving without confirming must go through in spite
        // of the conflict, with no message box.
        clickCell(dialog, "选区");
        QVERIFY(press(dialog, Qt::Key_F4));
        QSignalSpy changed(appShortcuts(), &Shortcuts::shortcutsChanged);

        QPushButton *button = how == "dialog-close" ? dialog.findChild<QPushButton *>(how) : buttonOf(&dialog, how);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(appShortcuts()->table(), defaultTable());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(fileBytes(shortcutsFile()), earlier);

        // A dialog opened afterwards starts again from the live table.
        UIShortcutsDialog again;
        // Read without showing the dialog, since the cells are filled on construction.
        QCOMPARE(cellText(again, "新建"), "Ctrl+N");
        QCOMPARE(cellText(again, "选区"), "L");
    }
};

MORVATELLE_TEST_MAIN(TestShortcutsDialog)
#include "tst_shortcutsdialog.moc"
