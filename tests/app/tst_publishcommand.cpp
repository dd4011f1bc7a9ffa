#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/Startup.h"
#include "engine/EngineWork.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "net/QyxLoginDialog.h"
#include "net/QyxPublishDialog.h"
#include "services/Setting.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "widgets/QyxMessageBox.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

/// Answers every message box in turn with 确定, or with 取消 where `cancel` says so, and keeps their texts.
struct Notices
{
    QStringList texts;
    std::unique_ptr<ModalAnswer> answer;
    bool cancel = false;

    void next()
    {
        answer = ModalAnswer::on<QyxMessageBox>([this](QyxMessageBox *box) {
            texts << (box->findChild<QLabel *>("message-text") ? box->findChild<QLabel *>("message-text")->text()
                                                               : QString());
            if (cancel && box->cancelButton())
                box->cancelButton()->click();
            else
                box->okButton()->click();
        });
    }
};

} // namespace

/// The main window's 发布: who may publish, and the save that comes first.
class TestPublishCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        startEngine(1);
        QVERIFY(m_service.isRunning());
        m_service.useForSettings();
        QVERIFY(accountTesting::signIn(m_service, "13900000456"));

        m_window = std::make_unique<QyxMainWin>();
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The profile refresh of the first show says whether the phone is bound.
        QVERIFY(QTest::qWaitFor([] { return appSetting()->user.isPhoneSeted; }, 10000));
        QTest::qWait(200);
        m_window->workArea()->newWork("画", 300, 200, 72);
        QVERIFY(QTest::qWaitFor([this] { return m_window->workArea()->currentWork() != nullptr; }, 10000));
        m_publish = m_window->findChild<QToolButton *>("titlePublish");
        QVERIFY(m_publish);
        QVERIFY(QTest::qWaitFor([this] { return m_publish->isVisible(); }, 5000));
    }

    void cleanupTestCase() { m_window.reset(); }

    void aPhoneMustBeBound()
    {
        appSetting()->user.isPhoneSeted = false;
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([](QyxPublishDialog *d) { d->close(); });
        Notices notices;
        notices.next();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QCOMPARE(notices.texts, QStringList{"发布作品需要先绑定手机号！"});
        QTest::qWait(100);
        QVERIFY(!dialog->answered());
        appSetting()->user.isPhoneSeted = true;
    }

    void aCancelledSaveQuestionPublishesNothing()
    {
        EngineWork *work = m_window->workArea()->currentWork();
        work->addLayer();
        QVERIFY(QTest::qWaitFor([work] { return work->isModified(); }, 5000));
        bool asked = false;
        m_window->workArea()->setPathAsker([&](QyxWorkArea::PathQuestion, const QString &) {
            asked = true;
            return QString();
        });
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([](QyxPublishDialog *d) { d->close(); });
        Notices notices;
        notices.cancel = true;
        notices.next();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QCOMPARE(notices.texts, QStringList{"请先保存草稿再发布！"});
        QTest::qWait(100);
        QVERIFY(!asked);
        QVERIFY(!dialog->answered());

        // Answered, but the save is cancelled: the work keeps its changes and is not published either.
        notices.cancel = false;
        notices.next();
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QTest::qWait(100);
        QVERIFY(asked);
        QVERIFY(!dialog->answered());
    }

    void aSavedWorkOpensTheDialog()
    {
        const QString path = m_folder.filePath("published.qyx");
        m_window->workArea()->setPathAsker([path](QyxWorkArea::PathQuestion, const QString &) { return path; });
        Notices notices;
        notices.next();
        bool opened = false;
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([&opened](QyxPublishDialog *d) {
            opened = true;
            d->close();
        });
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return dialog->answered(); }, 20000));
        QVERIFY(opened);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!m_window->workArea()->currentWork()->isModified());
    }

    void nobodySignedInIsAskedToLogIn()
    {
        appSetting()->user.logout();
        Notices notices;
        notices.next();
        const auto login = ModalAnswer::on<QyxLoginDialog>([](QyxLoginDialog *d) { d->hide(); });
        const auto dialog = ModalAnswer::on<QyxPublishDialog>([](QyxPublishDialog *d) { d->close(); });
        m_publish->click();
        QVERIFY(QTest::qWaitFor([&] { return notices.answer->answered(); }, 10000));
        QCOMPARE(notices.texts, QStringList{"请先登录！"});
        QVERIFY(QTest::qWaitFor([&] { return login->answered(); }, 10000));
        QVERIFY(!dialog->answered());
    }

private:
    QTemporaryDir m_folder;
    WebService m_service;
    std::unique_ptr<QyxMainWin> m_window;
    QToolButton *m_publish = nullptr;
};

MORVATELLE_TEST_MAIN(TestPublishCommand)
#include "tst_publishcommand.moc"
