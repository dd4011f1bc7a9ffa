/*
 * Checks in which folder the file dialogs start, which name they offer and what is remembered
 * afterwards. One main window serves the whole run and is driven through its menu or its work
 * area. The dialogs are modal, so dialogOf() arms a reader, runs the command and hands back what
 * the reader saw. Settings, temporary folder and pictures folder are shared, so a test sets what
 * it depends on before it opens a dialog, and cleanup() closes the current work after it.
 */
#include "app/QyxMainWin.h"
#include "app/QyxWorkArea.h"
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "menus/QyxMenuBar.h"
#include "services/Setting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/SignedIn.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
constexpr int TimeoutMs = 20000;

/// What a file dialog showed when it came up.
struct Shown
{
    QString folder;
    QString name;
    QString lookIn;
};
} // namespace

/// The file dialogs that the 文件 menu opens, as the user meets them: in Chinese, in the folder the user works in.
class TestFileDialogs : public QObject
{
    Q_OBJECT

private:
    QyxWorkArea *area() const { return m_window->workArea(); }

    QAction *fileMenuRow(const QString &text) const { return menuRow(m_window->menuBar()->fileMenu(), text); }

    /// Runs the command and reads the file dialog it opens; `answer` is typed in and accepted, else it is cancelled.
    Shown dialogOf(const std::function<void()> &command, const QString &answer = QString(),
                   const QString &screenshot = QString())
    {
        Shown shown;
        // Armed before the command, because a modal dialog can keep command() from returning. The
        // callback fills `shown` by reference, so both must live until the wait below has ended.
        const auto reader = ModalAnswer::on<QFileDialog>([&](QFileDialog *dialog) {
            shown.folder = dialog->directory().absolutePath();
            // fileNameEdit and lookInLabel are children of Qt's own widget dialog. A native dialog
            // has neither, and these lookups would give null.
            shown.name = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
            shown.lookIn = dialog->findChild<QLabel *>("lookInLabel")->text();
            if (!screenshot.isEmpty())
                dialog->grab().save(TestEnvironment::artifactPath(screenshot));
            if (answer.isEmpty()) {
                // Queued, so the dialog ends only after this callback has returned to the event
                // loop.
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            } else {
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(answer);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        command();
        // QTRY_VERIFY returns without a value on failure, which this function cannot do, so it
        // sits in a void lambda. After a timeout the code goes on and returns `shown` as it is.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reader->answered(), TimeoutMs); }();
        return shown;
    }

    void openDocument()
    {
        area()->openFile(m_document);
        QVERIFY(QTest::qWaitFor([this] { return area()->currentWork() && !area()->isCurrentUntitled(); }, TimeoutMs));
    }

    // Turns a name from the data rows into a path. An empty name stays empty, so that "nothing
    // remembered" writes an empty setting and not a path inside the temporary folder.
    QString folder(const QString &name) const
    {
        if (name == "pictures")
            return m_pictures;
        if (name == "home")
            return QDir::homePath();
        return name.isEmpty() ? QString() : m_folder.filePath(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        startEngine(1);
        appSetting()->menu.lastBuildCanvasWidth = 400;
        appSetting()->menu.lastBuildCanvasHeight = 300;
        QVERIFY(QDir(m_folder.path()).mkpath("doc") && QDir(m_folder.path()).mkpath("kept"));
        m_pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The rows below create and remove this folder, so its place is checked before any of them
        // runs; a failure here keeps QtTest from running the tests.
        QVERIFY(m_pictures.startsWith(QDir::homePath()));

        m_document = m_folder.filePath("doc/山水.qyx");
        EngineWork *work = appEngineRuntime()->createWork("山水", 400, 300, 300);
        CanvasDriver driver(work->canvas());
        driver.show(ShownCanvas::DefaultWidgetSize);
        QVERIFY(work->saveToFile(m_document));
        work->close();
        appEngineRuntime()->releaseWork(work);

        m_window = std::make_unique<QyxMainWin>();
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Runs after each test and each data row. The rows without a document count on closeCurrent()
    // returning true with no work open.
    void cleanup() { QVERIFY(area()->closeCurrent()); }

    void cleanupTestCase() { m_window.reset(); }

    // The rows walk down the order of preference: folder of the open document, remembered folder
    // if it exists, pictures folder if it exists, home. In the first row all four are there, so
    // "doc" has to win over "kept" and pictures.
    void openStartsInTheUsersFolder_data()
    {
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<QString>("expected");
        // "kept" exists, "gone" does not.
        QTest::newRow("beside the open document") << true << "kept" << true << "doc";
        QTest::newRow("no document: the last folder") << false << "kept" << true << "kept";
        QTest::newRow("last folder gone: pictures") << false << "gone" << true << "pictures";
        QTest::newRow("nothing remembered: pictures") << false << "" << true << "pictures";
        QTest::newRow("no pictures folder: home") << false << "" << false << "home";
    }

    void openStartsInTheUsersFolder()
    {
        QFETCH(bool, withDocument);
        QFETCH(QString, remembered);
        QFETCH(bool, pictures);
        QFETCH(QString, expected);
        // Set up anew in every row, because the rows share the disk. The last row leaves the
        // folder removed, and chosenFolderIsRemembered() makes it again.
        QVERIFY(pictures ? QDir().mkpath(m_pictures) : QDir(m_pictures).removeRecursively());
        appSetting()->menu.lastFileFolder = folder(remembered);
        if (withDocument)
            openDocument();
        QAction *open = fileMenuRow("打开...");
        QVERIFY(open);
        const QString screenshot = withDocument ? "filedialog-open.png" : QString();
        const Shown shown = dialogOf([open] { open->trigger(); }, QString(), screenshot);
        QCOMPARE(shown.folder, folder(expected));
        QCOMPARE(shown.lookIn, "查找范围：");
        // A cancelled dialog changes nothing, and nothing was made on the way.
        QCOMPARE(appSetting()->menu.lastFileFolder, folder(remembered));
        QCOMPARE(QFileInfo::exists(m_pictures), pictures);
        QVERIFY(!QFileInfo::exists(folder("gone")));
    }

    void chosenFolderIsRemembered()
    {
        QVERIFY(QDir().mkpath(m_pictures));
        appSetting()->menu.lastFileFolder.clear();
        QVERIFY(QFile::copy(m_document, folder("kept/副本.qyx")));
        QAction *open = fileMenuRow("打开...");
        dialogOf([open] { open->trigger(); }, folder("kept/副本.qyx"));
        QVERIFY(QTest::qWaitFor([this] { return area()->currentWork() != nullptr; }, TimeoutMs));
        QCOMPARE(appSetting()->menu.lastFileFolder, folder("kept"));
        QCOMPARE(appSetting()->toJson().value("Menu").toObject().value("lastFileFolder").toString(), folder("kept"));

        // With the work closed, the next dialog goes back there.
        QVERIFY(area()->closeCurrent());
        // The copy lies in "kept" itself, so while it was open the document's folder would have
        // given the same answer. Closed, only the setting can lead there.
        QCOMPARE(dialogOf([open] { open->trigger(); }).folder, folder("kept"));
    }

    // A saved document offers its own folder although "kept" is remembered; a new work has no
    // folder yet and falls back to the remembered one.
    void exportOffersTheWorksName_data()
    {
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("document") << true << "doc";
        QTest::newRow("new work") << false << "kept";
    }

    void exportOffersTheWorksName()
    {
        QFETCH(bool, withDocument);
        QFETCH(QString, expected);
        appSetting()->menu.lastFileFolder = folder("kept");
        if (withDocument) {
            openDocument();
        } else {
            area()->newWork("新画", 400, 300, 300);
            QVERIFY(QTest::qWaitFor([this] { return area()->currentWork() != nullptr; }, TimeoutMs));
        }
        const Shown shown = dialogOf([this] { area()->exportAs("png"); });
        QCOMPARE(shown.folder, folder(expected));
        QCOMPARE(shown.name, withDocument ? "山水.png" : "新画.png");
        QCOMPARE(shown.lookIn, "查找范围：");
        if (!withDocument) {
            // The question comes up from inside closeCurrent(), so its answer is armed first. A
            // widget without a 不保存 button is left alone. With the work gone here, cleanup() meets
            // no question.
            const auto discard = ModalAnswer::on<QWidget>([](QWidget *box) {
                if (QPushButton *button = findButton(box, "不保存"))
                    button->click();
            });
            QVERIFY(area()->closeCurrent());
        }
    }

private:
    // The main window asks a signed-out user to sign in first.
    SignedIn m_account;
    QTemporaryDir m_folder;
    QString m_document;
    QString m_pictures;
    std::unique_ptr<QyxMainWin> m_window;
};

MORVATELLE_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
