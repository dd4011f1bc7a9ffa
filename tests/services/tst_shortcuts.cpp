/*
 * Checks the shortcut table and the way key events are turned into actions. A combination is four
 * key slots compared in order, so the tests fix the slot order, the conflict search and the saved
 * file, and also which changes are announced by signals. The later tests install the dispatch and
 * send synthetic key events to a widget, reading the outcome from activated, released and the
 * signals of the run-time settings. Most work on a local Shortcuts; the last one uses the
 * application-wide objects, whose state outlives it.
 */
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

// Both types are used as test data columns, which QTest can only store and fetch for types known
// to the meta-type system.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(ShortcutKeys)

namespace {

// Unused slots are 0. The position counts: modifiers have to be given first, in the order Ctrl,
// Shift, Alt.
ShortcutKeys keys(int k0, int k1 = 0, int k2 = 0, int k3 = 0)
{
    return ShortcutKeys{{k0, k1, k2, k3}};
}

// Takes the id from the first argument of each recorded signal, in the order of emission, and
// leaves the spy as it was.
QList<int> idsOf(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const QVariantList &arguments : spy)
        ids.append(int(arguments[0].value<ShortcutsId>()));
    return ids;
}

// sendEvent() delivers synchronously, so the effects of the key are there when this returns and
// the event can live on the stack. The modifiers are passed exactly as given; for a modifier key
// the caller has to supply the state from before the press.
void press(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(widget, &event);
}

void release(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestShortcuts : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy copies arguments by their meta-type, so the id type has to be registered before
    // the first spy on these signals is made. QTest runs this slot ahead of all the tests.
    void initTestCase() { qRegisterMetaType<ShortcutsId>(); }

    void theDefaultTable_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QList<std::tuple<int, const char *, const char *>> rows = {
            {1, "新建", "Ctrl+N"},
            {2, "打开", "Ctrl+O"},
            {3, "关闭", "Ctrl+W"},
            {4, "保存", "Ctrl+S"},
            {5, "另存为", "Ctrl+Shift+S"},
            {50, "图像大小", "Ctrl+Alt+I"},
            {51, "画布大小", "Ctrl+Alt+C"},
            {52, "水平翻转画布", "H"},
            {100, "新建图层", "Ctrl+Shift+N"},
            {101, "复制图层", "Ctrl+J"},
            {102, "删除图层", "Del"},
            {103, "清除图层", "Ctrl+Q"},
            {104, "向下合并图层", "Ctrl+E"},
            {105, "自由变换", "Ctrl+T"},
            {150, "色相饱和度明度对比度", "Ctrl+U"},
            {200, "前进一步", "Ctrl+Shift+Z"},
            {201, "后退一步", "Ctrl+Z"},
            {202, "画笔/画笔设置", "F5"},
            {203, "缩小笔刷", "["},
            {204, "放大笔刷", "]"},
            {205, "移动画布", "Space"},
            {250, "画笔", "B"},
            {251, "橡皮", "E"},
            {252, "柳叶笔", "D"},
            {253, "选区", "L"},
            {254, "油漆桶", "G"},
            {255, "吸管工具", "Alt"},
            {256, "形状工具", "U"},
            {257, "文字", "T"},
            {258, "旋转画布", "R"},
            {259, "放大镜", "Z"},
            {260, "放大", "Ctrl++"},
            {261, "缩小", "Ctrl+-"},
        };
        // The id doubles as the row name, so a failure points straight at the shortcut concerned.
        for (const auto &[id, name, text] : rows)
            QTest::addRow("%d", id) << id << QString::fromUtf8(name) << QString::fromUtf8(text);
    }

    void theDefaultTable()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, text);
        Shortcuts shortcuts;
        // Matches the number of rows above, so an entry added to the defaults without a row fails
        // here.
        QCOMPARE(int(shortcuts.table().size()), 33);
        QCOMPARE(shortcutText(shortcuts.keysOf(ShortcutsId(id))), text);
        QCOMPARE(shortcutName(ShortcutsId(id)), name);
        // Brush size, canvas moving and the tools still work while Ctrl or Shift is held. 260 and
        // 261 must stay out of this group, because their own combinations contain Ctrl.
        QCOMPARE(ignoresCtrlAndShift(ShortcutsId(id)), id == 203 || id == 204 || id == 205 || (id >= 250 && id <= 259));
    }

    void theDefaultsHoldTheModifiersFirst()
    {
        Shortcuts shortcuts;
        QCOMPARE(shortcuts.keysOf(ShortcutsId::SaveFileAs), keys(Qt::Key_Control, Qt::Key_Shift, Qt::Key_S));
        QCOMPARE(shortcuts.keysOf(ShortcutsId::ImageSize), keys(Qt::Key_Control, Qt::Key_Alt, Qt::Key_I));
        QCOMPARE(shortcuts.keysOf(ShortcutsId::ZoomIn), keys(Qt::Key_Control, Qt::Key_Plus));
        QCOMPARE(shortcuts.keysOf(ShortcutsId::ToolColorPicker), keys(Qt::Key_Alt));
    }

    void setDefaultsLeavesOtherIdsAndSaysNothing()
    {
        Shortcuts shortcuts;
        QSignalSpy changed(&shortcuts, &Shortcuts::shortcutsChanged);
        // An id outside the default table is accepted and gets an entry of its own.
        QVERIFY(shortcuts.setKeys(ShortcutsId(999), Qt::Key_F9, 0, 0, 0));
        QVERIFY(shortcuts.setKeys(ShortcutsId::Undo, Qt::Key_F1, 0, 0, 0));
        QCOMPARE(idsOf(changed), (QList<int>{999, 201}));
        shortcuts.setDefaults();
        // Still the two signals from setKeys(): setDefaults() restores Undo without announcing it,
        // so callers that need a refresh must trigger it themselves.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(shortcuts.keysOf(ShortcutsId::Undo), keys(Qt::Key_Control, Qt::Key_Z));
        QCOMPARE(shortcuts.keysOf(ShortcutsId(999)), keys(Qt::Key_F9));
        QVERIFY(shortcuts.keysOf(ShortcutsId(1000)).isEmpty());
        // 33 defaults, plus 999, plus 1000. Merely asking keysOf() for the unknown id 1000 has
        // added an empty entry to the table.
        QCOMPARE(int(shortcuts.table().size()), 35);
    }

    void fromKeyEvent_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("ignoreCtrl");
        QTest::addColumn<bool>("ignoreShift");
        QTest::addColumn<bool>("ignoreAlt");
        QTest::addColumn<ShortcutKeys>("expected");
        const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
        QTest::newRow("plain key") << int(Qt::Key_B) << Qt::KeyboardModifiers() << false << false << false
                                   << keys(Qt::Key_B);
        QTest::newRow("all three and a key") << int(Qt::Key_S) << all << false << false << false
                                             << keys(Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_S);
        // The press of a modifier key itself reports that modifier flipped, as the platform saw it before.
        QTest::newRow("ctrl alone") << int(Qt::Key_Control) << Qt::KeyboardModifiers() << false << false << false
                                    << keys(Qt::Key_Control);
        // With its own modifier ignored nothing is left of the press, and the result is the empty
        // combination.
        QTest::newRow("ctrl ignored alone")
            << int(Qt::Key_Control) << Qt::KeyboardModifiers() << true << true << false << ShortcutKeys{};
        QTest::newRow("shift ignored") << int(Qt::Key_BracketLeft) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true
                                       << true << false << keys(Qt::Key_BracketLeft);
        // Ctrl and Shift are dropped while Alt stays, so Ctrl+Shift+Alt+B becomes Alt+B and does
        // not match the plain B of the brush.
        QTest::newRow("alt kept where ctrl and shift go")
            << int(Qt::Key_B) << all << true << true << false << keys(Qt::Key_Alt, Qt::Key_B);
        QTest::newRow("alt ignored") << int(Qt::Key_B) << Qt::KeyboardModifiers(Qt::AltModifier) << false << false
                                     << true << keys(Qt::Key_B);
        // Shift comes from the key itself and Ctrl from the modifiers; the key is not repeated in
        // a third slot.
        QTest::newRow("shift key with ctrl") << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                             << false << false << false << keys(Qt::Key_Control, Qt::Key_Shift);
        QTest::newRow("alt key") << int(Qt::Key_Alt) << Qt::KeyboardModifiers() << false << false << false
                                 << keys(Qt::Key_Alt);
    }

    void fromKeyEvent()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, ignoreCtrl);
        QFETCH(bool, ignoreShift);
        QFETCH(bool, ignoreAlt);
        QFETCH(ShortcutKeys, expected);
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const ShortcutKeys made = ShortcutKeys::fromKeyEvent(event, ignoreCtrl, ignoreShift, ignoreAlt);
        // The texts are compared first because a mismatch then prints both combinations, while the
        // exact check below can only report false.
        QCOMPARE(shortcutText(made), shortcutText(expected));
        QVERIFY(made == expected);
        QCOMPARE(made.isEmpty(), expected.isEmpty());
    }

    void theFirstConflictInIdOrder()
    {
        Shortcuts shortcuts;
        QVERIFY(!shortcuts.firstConflict());
        // Both "H" and empty combinations: the empty ones never clash.
        shortcuts.setKeys(ShortcutsId::ClearLayer, 0, 0, 0, 0);
        shortcuts.setKeys(ShortcutsId::HueSaturation, 0, 0, 0, 0);
        QVERIFY(!shortcuts.firstConflict());
        // Creates two conflicts at once: 50 with 52 on H, and 1 with 257 on Ctrl+N.
        shortcuts.setKeys(ShortcutsId::ImageSize, Qt::Key_H, 0, 0, 0);
        shortcuts.setKeys(ShortcutsId::ToolText, Qt::Key_Control, Qt::Key_N, 0, 0);
        const auto conflict = shortcuts.firstConflict();
        QVERIFY(conflict);
        // The pair 50 and 52 is reported although 1 is the lowest id involved. What counts is
        // where a combination turns up for the second time in id order: 52 is reached before 257.
        // Once 50 moves to F2, the pair 1 and 257 is next.
        QCOMPARE(int(conflict->first), 50);
        QCOMPARE(int(conflict->second), 52);
        shortcuts.setKeys(ShortcutsId::ImageSize, Qt::Key_F2, 0, 0, 0);
        QCOMPARE(int(shortcuts.firstConflict()->first), 1);
        QCOMPARE(int(shortcuts.firstConflict()->second), 257);
    }

    void theOrderOfCombinations()
    {
        // The order is lexicographic by slot: the first difference decides, so 1,9,9,9 comes
        // before 2, and even a difference in the last slot counts. Equal combinations are not less
        // than each other, as ordered containers require.
        QVERIFY(keys(1, 2) < keys(1, 3));
        QVERIFY(keys(1, 9, 9, 9) < keys(2));
        QVERIFY(!(keys(1, 2) < keys(1, 2)));
        QVERIFY(ShortcutKeys{} < keys(0, 0, 0, 1));
    }

    void aCopyTakesTheTableOnly()
    {
        // Declared before its child so that it is destroyed after it; the other way round the
        // parent would try to delete an object on the stack.
        QObject parent;
        Shortcuts original(&parent);
        original.setKeys(ShortcutsId::Undo, Qt::Key_F1, 0, 0, 0);
        const Shortcuts copy(original);
        QCOMPARE(copy.parent(), nullptr);
        QVERIFY(copy.table() == original.table());
    }

    void assignAnnouncesEveryIdInAscendingOrder()
    {
        Shortcuts target;
        Shortcuts edited(target);
        // An id the target does not have yet, which makes 34 entries after the assignment.
        edited.setKeys(ShortcutsId(7), Qt::Key_F7, 0, 0, 0);
        edited.setKeys(ShortcutsId::Undo, Qt::Key_F1, 0, 0, 0);
        QSignalSpy changed(&target, &Shortcuts::shortcutsChanged);
        target.assign(edited);
        QList<int> expected;
        for (const auto &entry : edited.table())
            expected.append(int(entry.first));
        // assign() announces every entry, including the 32 that did not change, so listeners must
        // cope with signals for unchanged keys.
        QCOMPARE(idsOf(changed), expected);
        QCOMPARE(expected.size(), 34);
        QVERIFY(std::is_sorted(expected.begin(), expected.end()));
        QCOMPARE(target.keysOf(ShortcutsId::Undo), keys(Qt::Key_F1));
    }

    void theFileComesBack()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("shortcuts");
        Shortcuts saved;
        saved.setKeys(ShortcutsId::Undo, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Z, 0);
        // An emptied shortcut is written like any other and has to come back empty instead of
        // falling back to B.
        saved.setKeys(ShortcutsId::ToolBrush, 0, 0, 0, 0);
        QVERIFY(saved.save(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(entries.size(), 33);
        // All four slots are stored, with zeros for the unused ones.
        QCOMPARE(entries[0].toObject(),
                 (QJsonObject{{"id", 1}, {"keys", QJsonArray{int(Qt::Key_Control), int(Qt::Key_N), 0, 0}}}));

        Shortcuts loaded;
        QSignalSpy changed(&loaded, &Shortcuts::shortcutsChanged);
        QVERIFY(loaded.load(path));
        QVERIFY(loaded.table() == saved.table());
        // Unlike assign(), load() announces only the ids whose keys differ from the table before:
        // the two edited above.
        QCOMPARE(idsOf(changed), (QList<int>{201, 250}));

        QVERIFY(!loaded.load(folder.filePath("missing")));
        QFile broken(folder.filePath("broken"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Well-formed JSON, but with two keys instead of four. The file is refused and the table
        // stays as it was.
        broken.write("[{\"id\": 1, \"keys\": [1, 2]}]");
        broken.close();
        QVERIFY(!loaded.load(broken.fileName()));
        QVERIFY(loaded.table() == saved.table());
    }

    void keyPressesStartTheirActions()
    {
        Shortcuts shortcuts;
        shortcuts.installDispatch();
        QSignalSpy activated(&shortcuts, &Shortcuts::activated);
        QSignalSpy released(&shortcuts, &Shortcuts::released);
        QWidget window;

        press(&window, Qt::Key_S, Qt::ControlModifier);
        release(&window, Qt::Key_S, Qt::ControlModifier);
        press(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        release(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // The tools take their key with Shift held as well; other actions do not.
        press(&window, Qt::Key_B, Qt::ShiftModifier);
        release(&window, Qt::Key_B, Qt::ShiftModifier);
        // H needs an exact match, so with Shift held nothing starts and 52 is absent from the
        // lists below.
        press(&window, Qt::Key_H, Qt::ShiftModifier);
        // A modifier key alone reports the modifiers before it.
        press(&window, Qt::Key_Alt);
        release(&window, Qt::Key_Alt, Qt::AltModifier);
        // Held: the repeats of the system are swallowed.
        press(&window, Qt::Key_Space);
        press(&window, Qt::Key_Space, Qt::NoModifier, true);
        release(&window, Qt::Key_Space);
        // One entry per press that matched: save, save as, brush, colour picker and canvas moving.
        // Space appears once despite its repeat event.
        QCOMPARE(idsOf(activated), (QList<int>{4, 5, 250, 255, 205}));
        QCOMPARE(idsOf(released), (QList<int>{4, 5, 250, 255, 205}));

        activated.clear();
        auto *edit = new QLineEdit(&window);
        window.show();
        edit->setFocus();
        QApplication::setActiveWindow(&window);
        // Activation by the window system takes effect later, so the test waits for the focus
        // before it types.
        QTRY_VERIFY(edit->hasFocus());
        // B would select the brush elsewhere, but a text field with the focus keeps its letters.
        press(edit, Qt::Key_B);
        QCOMPARE(activated.size(), 0);
    }

    void aHeldBrushKeyRepeatsUntilReleased()
    {
        // The brush steps and zooms are emitted by the settings object of the application, so this
        // test needs the shared instances rather than local ones.
        QSignalSpy steps(&appSetting()->runTime, &setting::RunTime::incBrushSize);
        QSignalSpy zooms(&appSetting()->runTime, &setting::RunTime::canvasZoom);
        appShortcuts()->installDispatch();
        QWidget window;
        press(&window, Qt::Key_BracketRight);
        // Only one press is sent and no repeat events, so the further steps come from the
        // program's own repetition. The 60 seconds are a limit, not a wait: the check ends as soon
        // as three steps are in.
        QTRY_VERIFY_WITH_TIMEOUT(steps.size() >= 3, 60000);
        release(&window, Qt::Key_BracketRight);
        const int count = steps.size();
        for (const QVariantList &arguments : steps)
            QCOMPARE(arguments[0].toInt(), 5);
        // Leaves time for a repetition that was not stopped to show itself as an extra step.
        QTest::qWait(200);
        QCOMPARE(steps.size(), count);

        steps.clear();
        press(&window, Qt::Key_BracketLeft);
        release(&window, Qt::Key_BracketLeft);
        // Even a press released at once gives one step, because the first does not wait for the
        // repetition. The sign gives the direction: 5 grows the brush, -5 shrinks it.
        QCOMPARE(steps.takeFirst(), QVariantList{-5});

        press(&window, Qt::Key_Minus, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(zooms.size() >= 2, 60000);
        // Letting go of Ctrl first ends the repeat as well.
        release(&window, Qt::Key_Control, Qt::ControlModifier);
        const int zoomCount = zooms.size();
        // False stands for zooming out, the action of Ctrl+-. The minus key itself is never
        // released in this test, so the count can only stay still because of the Ctrl release.
        QCOMPARE(zooms[0], QVariantList{false});
        QTest::qWait(200);
        QCOMPARE(zooms.size(), zoomCount);
    }
};

MORVATELLE_TEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
