/*
 * Checks the picker of numbered pictures in both its forms, shapes (true) and textures (false).
 * The helpers turn the picker's items into lists of paths or captions, so one comparison covers
 * content, order and number. Choices are observed through the `checked` signal, which carries a
 * path and whether the picture is built in. The tests that need icons or the file dialog first
 * show the picker and wait for its window.
 */
#include "panels/UIPenShape.h"
#include "panels/UIPenShapeItem.h"
#include "services/Setting.h"
#include "tests/panels/WindowAnswer.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

// Keeps the order of `items()`, which the comparison with the numbered list relies on.
QStringList itemPaths(const UIPenShape &picker)
{
    QStringList paths;
    for (const UIPenShapeItem *item : picker.items())
        paths << item->property("img").toString();
    return paths;
}

QStringList captions(const UIPenShape &picker)
{
    QStringList texts;
    for (const UIPenShapeItem *item : picker.items()) {
        // An item without this label still adds a null string, so positions in the list stay in
        // step with the items.
        const auto *label = item->findChild<QLabel *>("lb-12-4-3");
        texts << (label ? label->text() : QString());
    }
    return texts;
}

QStringList checkedPaths(const UIPenShape &picker)
{
    QStringList paths;
    for (const UIPenShapeItem *item : picker.items()) {
        // The item and its image each have a checked state. Either one counts, so a mark left
        // behind on half of an earlier choice makes the list too long.
        if (item->isChecked() || item->image()->isChecked())
            paths << item->property("img").toString();
    }
    return paths;
}

} // namespace

class TestPenShape : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UI::applyStyle(qApp); }

    void gridsListTheBuiltInPicturesInNumberOrder_data()
    {
        QTest::addColumn<bool>("shapes");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("addButton");
        // Shapes have no captions, hence the null first and last texts.
        QTest::newRow("shapes") << true << "%1/shape/%2.png" << QString() << QString() << true;
        QTest::newRow("textures") << false << "%1/texture/%2.jpg"
                                  << "大理石"
                                  << "砖" << false;
    }

    void gridsListTheBuiltInPicturesInNumberOrder()
    {
        QFETCH(bool, shapes);
        QFETCH(QString, pattern);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, addButton);

        UIPenShape picker(shapes);
        QStringList expected;
        // Builds the paths by counting, so 2 has to come before 10; an order by file name would
        // put 10 first.
        for (int number = 1; number <= 20; ++number)
            expected << pattern.arg(appSetting()->runTime.iconsFolder).arg(number);
        QCOMPARE(itemPaths(picker), expected);
        const QStringList texts = captions(picker);
        QCOMPARE(texts.first(), first);
        QCOMPARE(texts.last(), last);
        // For shapes all 20 captions have to be empty, for textures none.
        QCOMPARE(texts.count(QString()), shapes ? 20 : 0);
        // Positions 1 to 4 are pictures 2 to 5, since the list starts at zero and the pictures at
        // one.
        if (!shapes)
            QCOMPARE(texts.mid(1, 4), QStringList({"大理石2", "海洋", "金箔", "金属"}));
        QCOMPARE(picker.findChild<QPushButton *>("add-btn") != nullptr, addButton);
        for (const UIPenShapeItem *item : picker.items())
            QVERIFY(item->isBuiltIn());
        QCOMPARE(picker.mode(), 4);
    }

    void choosingKeepsOneItemChecked()
    {
        UIPenShape picker(false);
        QSignalSpy chosen(&picker, &UIPenShape::checked);
        const QList<UIPenShapeItem *> items = picker.items();
        // Items count from zero and pictures from one: `items[4]` is picture 5 and `items[6]` is
        // picture 7. The second click has to clear the first choice, leaving only picture 7 in
        // `checkedPaths`.
        QTest::mouseClick(items[4], Qt::LeftButton);
        QTest::mouseClick(items[6], Qt::LeftButton);
        const QString seventh = UIPenShape::builtInPath(false, 7);
        QCOMPARE(checkedPaths(picker), QStringList({seventh}));
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(0).at(0).toString(), UIPenShape::builtInPath(false, 5));
        QCOMPARE(chosen.at(1), QVariantList({seventh, true}));

        // Pressing the checked item again, or with another button, chooses nothing.
        QTest::mouseClick(items[6], Qt::LeftButton);
        QTest::mouseClick(items[2], Qt::RightButton);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(picker.currentItem(), items[6]);
    }

    void builtInPicturesShowOnceDeciphered()
    {
        UIPenShape picker(true);
        picker.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // The icons may arrive after the window is up, so this polls with the event loop running,
        // for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!picker.items().first()->image()->icon().isNull(), 20000);
        // Waiting for the pool blocks this thread, so results its workers have queued for it are
        // delivered only by the processEvents() that follows. Without both steps the loop could
        // meet items that still have no icon.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        for (const UIPenShapeItem *item : picker.items())
            QVERIFY2(!item->image()->icon().isNull(), qPrintable(item->property("img").toString()));
        picker.items()[2]->setChecked(true);
        QVERIFY(picker.grab().save(TestEnvironment::artifactPath("penshape-shapes.png")));
        picker.close();

        UIPenShape textures(false);
        textures.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&textures));
        QThreadPool::globalInstance()->waitForDone();
        // Polling after the pool is done runs the event loop, which here takes the place of a
        // separate processEvents().
        QTRY_VERIFY_WITH_TIMEOUT(!textures.items().last()->image()->icon().isNull(), 20000);
        QVERIFY(textures.grab().save(TestEnvironment::artifactPath("penshape-textures.png")));
    }

    void addedFileIsNotBuiltInAndLeavesTheGridAlone()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("mine.png");
        QImage image(32, 32, QImage::Format_ARGB32);
        // A QImage made from a size starts with uninitialised pixels, so it is filled before
        // saving.
        image.fill(Qt::black);
        QVERIFY(image.save(file));

        UIPenShape picker(true);
        picker.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy chosen(&picker, &UIPenShape::checked);
        // Gives the grid a choice to keep: picture 20 is checked and makes the first of the two
        // signals expected below.
        QTest::mouseClick(picker.items().last(), Qt::LeftButton);
        {
            // Set up before the click that brings up the file dialog. The block ends its life
            // before the next answer is made.
            FileAnswer answer(file);
            buttonOf(&picker, "添加")->click();
            QVERIFY(answer.answered());
        }
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.last(), QVariantList({file, false}));
        // The added file was announced with false for built in, yet picture 20 stays the checked
        // one in the grid.
        QCOMPARE(checkedPaths(picker), QStringList({UIPenShape::builtInPath(true, 20)}));

        // A cancelled file dialog chooses nothing.
        FileAnswer cancel{QString()};
        buttonOf(&picker, "添加")->click();
        QVERIFY(cancel.answered());
        QCOMPARE(chosen.count(), 2);
    }
};

MORVATELLE_TEST_MAIN(TestPenShape)
#include "tst_penshape.moc"
