/*
 * Checks the program's dialogs as they appear on a real screen: Qt's own texts in Chinese, the
 * folder a file dialog starts in, and the frame drawn when the screen has no compositing. Frames
 * are judged by pixels grabbed from the screen, because a translucent shadow goes wrong there and
 * not inside the widget. Where X is available, a further test plays a compositing manager over its
 * own connection and checks that screenComposites() follows it.
 */
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/Compositing.h"
#include "widgets/FramelessDialog.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/StandardDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#ifdef MORVATELLE_TEST_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#ifdef MORVATELLE_TEST_XCB
namespace {
/// A round trip: what was sent before it is done by the server when it returns.
void roundTrip(xcb_connection_t *connection)
{
    // The focus is of no interest. The server handles the requests of one connection in order, and
    // waiting for a reply also sends what is still buffered. The reply is allocated with malloc
    // and belongs to the caller.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
} // namespace
#endif

using MakeWindow = std::function<QWidget *()>;
// Lets the function type travel in a QVariant, which a column of test data requires. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(MakeWindow)

namespace {

/// What the screen shows of the window: with translucency, what the window's alpha let through.
QImage onScreen(QWidget *window)
{
    // Gives the window system time to put the painted window on the screen; a grab right after the
    // window is exposed could still show what was there before.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

/// The number of pixels of the outer `band` of the picture that are dark, as a shadow shows without compositing.
int darkEdgePixels(const QImage &picture, int band)
{
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool inBand = x < band || y < band || x >= picture.width() - band || y >= picture.height() - band;
            if (inBand && qGray(picture.pixel(x, y)) < 100)
                ++dark;
        }
    }
    return dark;
}

} // namespace

class TestDialogFrames : public QObject
{
    Q_OBJECT

private slots:
    void qtTextsAreChinese()
    {
        // The application object has installed them.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), "查找范围：");
        QFileDialog dialog(nullptr, "打开", QDir::homePath(), "作品 (*.qyx)");
        // Only Qt's own dialog has the labels that are looked up by name below; a native one would
        // bring its own texts.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.findChild<QLabel *>("lookInLabel")->text(), "查找范围：");
        QCOMPARE(dialog.findChild<QLabel *>("fileNameLabel")->text(), "文件名称(&N)：");
        QCOMPARE(dialog.findChild<QLabel *>("fileTypeLabel")->text(), "文件类型：");
        onScreen(&dialog).save(TestEnvironment::artifactPath("filedialog-chinese.png"));
    }

    // The rows spell out the order of preference: the document's folder, the last one used, the
    // pictures folder, and at the end the home folder. A folder that is not there is passed over
    // like one that was not given.
    void startFolder_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<QString>("expected");
        // Folder names: "doc" and "last" exist, "gone" does not; "pictures" and "home" stand for those folders.
        QTest::newRow("document folder") << "doc"
                                         << "last" << true << "doc";
        QTest::newRow("document folder without pictures") << "doc"
                                                          << "" << false << "doc";
        QTest::newRow("document folder gone, last folder") << "gone"
                                                           << "last" << true << "last";
        QTest::newRow("no document, last folder") << ""
                                                  << "last" << true << "last";
        QTest::newRow("no document, last folder gone") << ""
                                                       << "gone" << true << "pictures";
        QTest::newRow("no document, nothing remembered") << ""
                                                         << "" << true << "pictures";
        QTest::newRow("everything gone") << "gone"
                                         << "gone" << false << "home";
        QTest::newRow("no pictures folder") << ""
                                            << "" << false << "home";
    }

    void startFolder()
    {
        QFETCH(QString, document);
        QFETCH(QString, last);
        QFETCH(bool, pictures);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("doc") && QDir(root.path()).mkpath("last"));
        const QString picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The folder may be deleted with all its content a few lines below, so the test stops here
        // unless it lies under the home folder.
        QVERIFY(picturesFolder.startsWith(QDir::homePath()));
        // The pictures folder outlives a single row, so each row puts it into the state it needs
        // instead of relying on the row before. Removing a folder that does not exist counts as
        // success.
        if (pictures)
            QVERIFY(QDir().mkpath(picturesFolder));
        else
            QVERIFY(QDir(picturesFolder).removeRecursively());
        // Turns the short names of the table into paths. An empty name stays an empty string and
        // does not become the root folder.
        const auto folder = [&](const QString &name) {
            if (name.isEmpty())
                return QString();
            if (name == "pictures")
                return picturesFolder;
            if (name == "home")
                return QDir::homePath();
            return QDir(root.path()).filePath(name);
        };
        QCOMPARE(standardDialogs::startFolder(folder(document), folder(last)), folder(expected));
        // Nothing is made on the way.
        QCOMPARE(QFileInfo::exists(folder("gone")), false);
        QCOMPARE(QFileInfo::exists(picturesFolder), pictures);
    }

    // None of the three levels of not/yet/there exists, so the picker has to climb to the
    // temporary folder itself.
    void folderPickerStartsAtTheNearestFolder()
    {
        QTemporaryDir root;
        const QString current = QDir(root.path()).filePath("not/yet/there");
        QString shown;
        // existingFolder() does not return until its dialog is closed, so the answer must be set
        // up before the call. It notes the folder shown and rejects the dialog, which is why the
        // result is an empty string.
        const auto look = ModalAnswer::on<QFileDialog>([&shown](QFileDialog *dialog) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
        QCOMPARE(standardDialogs::existingFolder(nullptr, "缓存文件路径", current), QString());
        QCOMPARE(shown, root.path());
    }

    // Each row holds a function that makes the window, not the window itself, so nothing is built
    // until its row runs.
    void noFrameWithoutCompositing_data()
    {
        QTest::addColumn<MakeWindow>("make");
        QTest::newRow("dialog") << MakeWindow([] {
            auto *dialog = new FramelessDialog;
            dialog->setTitle("新建画布");
            auto *body = new QLabel("内容");
            body->setContentsMargins(20, 0, 20, 0);
            dialog->setBody(body);
            dialog->setButtons("确定", "取消");
            return static_cast<QWidget *>(dialog);
        });
        QTest::newRow("message box") << MakeWindow(
            [] { return static_cast<QWidget *>(new QyxMessageBox("确定要删除吗？", "提示", true)); });
    }

    // Without compositing there is nothing to blend a shadow with, and it would show as a dark
    // rim. The dialog must then be opaque, with a one pixel border and no shadow.
    void noFrameWithoutCompositing()
    {
        QFETCH(MakeWindow, make);
        // The test display has no compositing manager.
        QVERIFY(!screenComposites());
        // The function hands over a new window without a parent; the pointer deletes it even when
        // a check ends the test early.
        const std::unique_ptr<QWidget> window(make());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QImage picture = onScreen(window.get());
        picture.save(TestEnvironment::artifactPath(QString("frame-%1.png").arg(QTest::currentDataTag())));
        // The grey border does not disturb this count: it is checked below to be lighter than 150,
        // and only values under 100 count as dark.
        QCOMPARE(darkEdgePixels(picture, 3), 0);
        // The border is drawn at the window's edge, the face right inside it.
        const QRgb edge = picture.pixel(picture.width() / 2, 0);
        QVERIFY2(qGray(edge) < 240 && qGray(edge) > 150, qPrintable(QString::number(edge, 16)));
        QCOMPARE(picture.pixel(picture.width() / 2, 3), qRgb(255, 255, 255));
        QVERIFY(!window->testAttribute(Qt::WA_TranslucentBackground));
        // Both rows rely on this cast, so the message box has to be a FramelessDialog as well.
        auto *dialog = qobject_cast<FramelessDialog *>(window.get());
        QVERIFY(!dialog->hasShadow());
        QCOMPARE(dialog->edgeWidth(), 1);
        // The dialog keeps its width; the band of the shadow is the face's.
        QCOMPARE(dialog->width(), 560);
    }

#ifdef MORVATELLE_TEST_XCB
    void aCompositorThatComesOrGoesIsSeen()
    {
        // A compositing manager can start or stop while the program runs: the answer is asked for at each dialog,
        // over a connection kept for the session.
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("not on X");
        QVERIFY(!screenComposites());
        int screen = 0;
        xcb_connection_t *manager = xcb_connect(nullptr, &screen);
        // A failed check returns from the function at once, and the guard still closes the
        // connection. It is also right after a failed connect, since xcb returns an object to be
        // released in that case too.
        const auto closer = qScopeGuard([manager] { xcb_disconnect(manager); });
        QVERIFY(!xcb_connection_has_error(manager));
        const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data;
        const xcb_window_t window = xcb_generate_id(manager);
        // The window is there just to own the selection: one pixel, input only and never mapped,
        // so nothing of it is seen.
        xcb_create_window(manager, XCB_COPY_FROM_PARENT, window, root->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // By convention a compositing manager owns a selection named after its screen, for example
        // _NET_WM_CM_S0 for screen 0. Owning it is all that is needed to count as one.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(manager, xcb_intern_atom(manager, false, name.size(), name.constData()), nullptr);
        QVERIFY(atom);
        const xcb_atom_t selection = atom->atom;
        std::free(atom);
        xcb_set_selection_owner(manager, window, selection, XCB_CURRENT_TIME);
        // screenComposites() asks over another connection, and the server promises no order
        // between two connections. Without the round trip the question could arrive before the
        // change of owner.
        roundTrip(manager);
        QVERIFY(screenComposites());
        // An owner of none gives the selection up, as if the manager had quit.
        xcb_set_selection_owner(manager, XCB_WINDOW_NONE, selection, XCB_CURRENT_TIME);
        roundTrip(manager);
        QVERIFY(!screenComposites());
    }
#endif
};

MORVATELLE_TEST_MAIN(TestDialogFrames)
#include "tst_dialogframes.moc"
