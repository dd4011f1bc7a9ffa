/*
 * Drives the pen dialog through its blocking calls and checks what each one returns and writes
 * back through its reference arguments. Each test first queues an answer with `answerWith`, then
 * calls a dialog method. The queued step runs while the dialog is up, notes what it shows, changes
 * fields and answers. Notes go into locals of the test and are compared once the call has
 * returned.
 */
#include "panels/UIPenDialog.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

// The data table carries these values as int, a type Qt Test columns take without a metatype
// declaration, and the test casts them back.
enum class Answer { Ok, Cancel, Escape };

/// Does `act` on the dialog once it is up, then answers it.
void answerWith(UIPenDialog &dialog, Answer answer, const std::function<void(UIPenDialog &)> &act)
{
    // Must be queued before the dialog call, which blocks the test: the zero timer fires from the
    // event loop that runs while the dialog is shown. `act` is held by value, but what it captures
    // by reference has to live until the call returns.
    QTimer::singleShot(0, &dialog, [&dialog, answer, act] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (act)
            act(dialog);
        switch (answer) {
        case Answer::Ok:
            dialog.okButton()->click();
            break;
        case Answer::Cancel:
            dialog.cancelButton()->click();
            break;
        case Answer::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        }
        // An answer that fails to close the dialog would leave the test blocked. Ending it with
        // 42, which is neither QDialog::Accepted (1) nor Rejected (0), lets the call return.
        if (dialog.isVisible())
            dialog.done(42);
    });
}

void typeInto(UIPenDialog &dialog, const QString &text)
{
    // Clearing comes first because insert() works at the cursor and would otherwise add to the
    // text the dialog started with.
    QLineEdit *field = dialog.findChild<QLineEdit *>();
    field->clear();
    // Typed as the input method hands it over: the key simulation knows only Latin letters.
    field->insert(text);
}

} // namespace

class TestPenDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UI::applyStyle(qApp); }

    void namePagesReturnTheFieldAsTyped_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        const int ok = int(Answer::Ok);
        const int cancel = int(Answer::Cancel);
        const int escape = int(Answer::Escape);
        // A null `typed` means the field is left as it came up, so the start text has to come
        // back. A string that is empty but not null would still go through `typeInto` and clear
        // the field.
        QTest::newRow("group name kept") << false << "新建画笔组" << QString() << ok << true << "新建画笔组";
        QTest::newRow("group name typed") << false << "新建画笔组"
                                          << "水彩" << ok << true << "水彩";
        QTest::newRow("spaces untrimmed") << false << "x"
                                          << "  " << ok << true << "  ";
        // The name is overwritten even when the call returns false: "新建画笔组" goes in and "油画" comes
        // out. Callers therefore have to look at the returned bool before using the name.
        QTest::newRow("cancel keeps text") << false << "新建画笔组"
                                           << "油画" << cancel << false << "油画";
        QTest::newRow("escape keeps text") << true << "铅笔"
                                           << "炭笔" << escape << false << "炭笔";
        QTest::newRow("rename to empty") << true << "铅笔"
                                         << "" << ok << true << "";
    }

    void namePagesReturnTheFieldAsTyped()
    {
        QFETCH(bool, rename);
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, result);

        UIPenDialog dialog;
        QString seenTitle;
        QString seenStart;
        const bool nothingTyped = typed.isNull();
        // Only records here. A failed QCOMPARE inside the lambda would leave just the lambda, not
        // the test.
        answerWith(dialog, Answer(answer), [&](UIPenDialog &shown) {
            seenTitle = shown.windowTitle();
            seenStart = shown.findChild<QLineEdit *>()->text();
            if (!nothingTyped)
                typeInto(shown, typed);
        });
        // Goes in as the text to show and comes out as the text of the field.
        QString name = start;
        QCOMPARE(rename ? dialog.renameBrush(name) : dialog.newBox(name), accepted);
        QCOMPARE(seenTitle, rename ? QString("重命名画笔") : QString("新建画笔组"));
        QCOMPARE(seenStart, start);
        QCOMPARE(name, result);
    }

    void newPenOffersTheGroupsAndGivesTheChosenId_data()
    {
        QTest::addColumn<int>("pick");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QString>("id");
        // A `pick` of -1 leaves the combo box untouched, so the first group's id is expected.
        // Otherwise it is a zero-based index: 2 selects "油画" and gives "g-3".
        QTest::newRow("first by default") << -1 << false << "g-1";
        QTest::newRow("third chosen") << 2 << false << "g-3";
        QTest::newRow("without current parameters") << 1 << true << "g-2";
    }

    void newPenOffersTheGroupsAndGivesTheChosenId()
    {
        QFETCH(int, pick);
        QFETCH(bool, untick);
        QFETCH(QString, id);
        const QList<QPair<QString, QString>> groups = {{"素描", "g-1"}, {"水彩", "g-2"}, {"油画", "g-3"}};

        UIPenDialog dialog;
        QStringList offered;
        bool startedTicked = false;
        answerWith(dialog, Answer::Ok, [&](UIPenDialog &shown) {
            auto *combo = shown.findChild<QComboBox *>();
            for (int index = 0; index < combo->count(); ++index)
                offered << combo->itemText(index);
            if (pick >= 0)
                combo->setCurrentIndex(pick);
            // Read before the click, since the box has to start ticked in every row. In the last
            // row `useCurrent` goes in as false, yet the box comes up ticked and the click turns
            // it off.
            auto *tick = shown.findChild<QCheckBox *>();
            startedTicked = tick->isChecked();
            if (untick)
                tick->click();
            typeInto(shown, "新画笔");
            QVERIFY(shown.grab().save(TestEnvironment::artifactPath("pendialog-newpen.png")));
        });
        QString name = "铅笔-复制";
        QString groupId;
        bool useCurrent = !untick;
        QVERIFY(dialog.addNewPen(name, groups, groupId, useCurrent));
        QCOMPARE(offered, QStringList({"素描", "水彩", "油画"}));
        QVERIFY(startedTicked);
        QCOMPARE(groupId, id);
        QCOMPARE(useCurrent, !untick);
        QCOMPARE(name, QString("新画笔"));
    }

    // Both outputs are reset even though the dialog is cancelled: the stale id becomes empty and
    // `useCurrent` turns from false to true. The empty function passed to `answerWith` means that
    // nothing is done before the answer.
    void newPenWithoutGroupsGivesNoId()
    {
        UIPenDialog dialog;
        answerWith(dialog, Answer::Cancel, {});
        QString name = "a";
        QString groupId = "stale";
        bool useCurrent = false;
        QVERIFY(!dialog.addNewPen(name, {}, groupId, useCurrent));
        QCOMPARE(groupId, QString());
        QVERIFY(useCurrent);
    }

    void deleteQuestionNamesTheBrush()
    {
        UIPenDialog dialog;
        QString question;
        answerWith(dialog, Answer::Ok, [&](UIPenDialog &shown) {
            // The labels are searched by the start of their text, so the test does not depend on
            // an object name; the whole sentence is compared afterwards.
            for (QLabel *label : shown.findChildren<QLabel *>()) {
                if (label->text().startsWith("确定"))
                    question = label->text();
            }
        });
        QVERIFY(dialog.confirmDelete("铅笔"));
        QCOMPARE(question, QString("确定要删除画笔《铅笔》吗？"));
    }
};

MORVATELLE_TEST_MAIN(TestPenDialog)
#include "tst_pendialog.moc"
