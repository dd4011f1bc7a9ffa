/*
 * Checks how the text by which a brush refers to an image is turned into a file path and a flag
 * for enciphered content. The form of the reference picks the place: a two-letter prefix leads to
 * the built-in images, a textures path to a package, and a bare name to the user's images or those
 * of a draft. References that would leave their folder must resolve to an empty path.
 */
#include "engine/BrushPkgManager.h"
#include "engine/render/BrushImages.h"
#include "engine/render/BrushPackageEntry.h"
#include "engine/render/CurrentBrushes.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/TestMain.h"

class BrushImagesTest : public QObject
{
    Q_OBJECT

    FreshBrushLibrary m_library;

private slots:
    void references_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("enciphered");
        const auto row = [](const char *reference, const QString &path, bool enciphered) {
            QTest::newRow(reference) << reference << path << enciphered;
        };
        const QString inPackage = ":/engine/resource/brushpkgs/pkg0/textures/paper.png";
        // The prefix outweighs the role: all rows are resolved as textures, yet ps leads to the
        // built-in shapes. The rest of the reference is the file name without its extension, so
        // ps12 becomes 12.png.
        row("ps12", m_library->builtInShapeFolder() + "12.png", true);
        row("ptwood", m_library->builtInTextureFolder() + "wood.jpg", true);
        row("ptscript", m_library->builtInTextureFolder() + "script.jpg", true);
        row("textures/paper.png", inPackage, true);
        row("textures\\paper.png", inPackage, true);
        // A bare name is a user image, which is stored as it is and without an extension.
        row("1700000000", m_library->texFolder() + "/1700000000", false);
    }

    void references()
    {
        QFETCH(QString, reference);
        const BrushImageFile file = resolveBrushImage(reference, BrushImageRole::Texture);
        QTEST(file.path, "path");
        QTEST(file.isEnciphered(), "enciphered");
    }

    void userImagesDependOnRoleAndDraft()
    {
        // The role chooses between the library's folders, but a draft folder replaces either of
        // them. The path is put together from the names alone; no file 17 is created here.
        QCOMPARE(resolveBrushImage("17", BrushImageRole::Shape).path, m_library->shapeFolder() + "/17");
        QCOMPARE(resolveBrushImage("17", BrushImageRole::Shape, "/draft/textures").path, "/draft/textures/17");
    }

    void packageImageIsFoundWhicheverPackageIsCurrent()
    {
        // Another package is made current first, and the reference must still lead to a file that
        // exists.
        CurrentBrushes::instance().currentPackage = m_library->addPackage("mine")->id;
        QVERIFY(QFile::exists(resolveBrushImage("textures/paper.png", BrushImageRole::Texture).path));
    }

    void noReferenceLeadsOutOfItsFolder()
    {
        // Covers each form of reference: bare names, both prefixes and the package path, with
        // either kind of slash. The last entry is joined from pieces because a null character
        // inside a literal would end it there.
        const QStringList references{"",
                                     "..",
                                     "../x",
                                     "..\\x",
                                     "/etc/passwd",
                                     "a/b",
                                     "ps../../x",
                                     "pt..\\x",
                                     "textures/../setting",
                                     "textures/..",
                                     QString("a") + QChar(0) + "b"};
        for (const QString &reference : references) {
            // An empty path is the answer for a refused reference, with or without a draft folder.
            QCOMPARE(resolveBrushImage(reference, BrushImageRole::Shape).path, "");
            QCOMPARE(resolveBrushImage(reference, BrushImageRole::Texture, "/draft/textures").path, "");
        }
    }
};

MORVATELLE_TEST_MAIN(BrushImagesTest)
#include "tst_brushimages.moc"
