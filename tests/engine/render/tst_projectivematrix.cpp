/*
 * Solves a projective matrix from four pairs of corners and checks where it sends points. Each
 * solving test passes two quads to setPolyToPoly and then reads the outcome through map,
 * toMatrix4x4 or a comparison of whole matrices. The data functions supply the pairs of quads, and
 * corners belong together by index, so the order in which a quad lists them decides whether it is
 * turned or mirrored. The remaining tests cover quads that have no solution and a point whose
 * divisor is zero.
 */
#include "engine/render/ProjectiveMatrix.h"
#include "tests/support/TestMain.h"

#include <QVector4D>

namespace {

using Quad = std::array<QPointF, 4>;

// The corners run top left, top right, bottom right, bottom left with y pointing down. The target
// quads below pair with them by index, so reordering these would change the meaning of the rows.
const Quad Canvas{QPointF(0, 0), QPointF(1000, 0), QPointF(1000, 600), QPointF(0, 600)};

// The tolerance follows the size of the expected value b and never falls below 1e-9: at 1000 it is
// 1e-6, at 0 it is 1e-9. A NaN in either point makes the comparison false, so it never counts as
// near.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) <= 1e-9 * std::max(1.0, std::abs(b.x()))
           && std::abs(a.y() - b.y()) <= 1e-9 * std::max(1.0, std::abs(b.y()));
}

} // namespace

// Test data columns need Quad to be a known metatype. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace and ahead of the first addColumn<Quad>.
Q_DECLARE_METATYPE(Quad)

class TestProjectiveMatrix : public QObject
{
    Q_OBJECT

private slots:
    void cornersMapExactly_data()
    {
        QTest::addColumn<Quad>("from");
        QTest::addColumn<Quad>("to");
        QTest::newRow("the same") << Canvas << Canvas;
        QTest::newRow("moved") << Canvas
                               << Quad{QPointF(-40, 25), QPointF(960, 25), QPointF(960, 625), QPointF(-40, 625)};
        QTest::newRow("scaled") << Canvas << Quad{QPointF(0, 0), QPointF(250, 0), QPointF(250, 450), QPointF(0, 450)};
        // This is x' = 600 - y, y' = x; the corner (1000, 0) goes to (600, 1000).
        QTest::newRow("turned a quarter")
            << Canvas << Quad{QPointF(600, 0), QPointF(600, 1000), QPointF(0, 1000), QPointF(0, 0)};
        QTest::newRow("sheared") << Canvas
                                 << Quad{QPointF(100, 0), QPointF(1100, 0), QPointF(1000, 600), QPointF(0, 600)};
        QTest::newRow("in perspective") << Canvas
                                        << Quad{QPointF(120, 40), QPointF(880, 10), QPointF(990, 590),
                                                QPointF(30, 560)};
        QTest::newRow("mirrored") << Canvas
                                  << Quad{QPointF(1000, 0), QPointF(0, 0), QPointF(0, 600), QPointF(1000, 600)};
        // The third corner lies inside the triangle of the other three, but no three are on one
        // line, so a solution exists. With the last entry at 1 the divisor is 1 at the first
        // corner and negative at the other three, so map has to accept negative divisors.
        QTest::newRow("concave") << Canvas << Quad{QPointF(0, 0), QPointF(1000, 0), QPointF(300, 200), QPointF(0, 600)};
        QTest::newRow("between two general quads")
            << Quad{QPointF(3.5, 7.25), QPointF(812, -40), QPointF(901.5, 655), QPointF(-12, 590)}
            << Quad{QPointF(-300, 20), QPointF(4096, 100), QPointF(3900, 3000), QPointF(10, 2800)};
    }

    void cornersMapExactly()
    {
        QFETCH(Quad, from);
        QFETCH(Quad, to);
        ProjectiveMatrix matrix;
        QVERIFY(matrix.setPolyToPoly(from, to));
        const QMatrix4x4 fourByFour = matrix.toMatrix4x4();
        for (int corner = 0; corner < 4; ++corner) {
            const std::optional<QPointF> mapped = matrix.map(from[corner]);
            QVERIFY(mapped);
            QVERIFY2(near(*mapped, to[corner]), qPrintable(QString("corner %1 went to %2, %3")
                                                               .arg(corner)
                                                               .arg(mapped->x(), 0, 'g', 17)
                                                               .arg(mapped->y(), 0, 'g', 17)));

            // What the GL programs are handed maps the same, in single precision.
            const QVector4D clip = fourByFour * QVector4D(float(from[corner].x()), float(from[corner].y()), 0, 1);
            // Multiplying by the matrix leaves the division by w undone, so it is done here;
            // without it the perspective rows would miss their corners. The wide margin of 0.05
            // allows for float arithmetic on coordinates in the thousands.
            QVERIFY(std::abs(clip.x() / clip.w() - to[corner].x()) < 0.05);
            QVERIFY(std::abs(clip.y() / clip.w() - to[corner].y()) < 0.05);
        }
        // Multiplying all nine entries by one factor leaves the mapping the same, so the solver
        // has to settle on a scale: the last entry is 1.
        QCOMPARE(matrix[ProjectiveMatrix::Perspective2], 1.0);
    }

    void theIdentityAndATranslationAreExact()
    {
        ProjectiveMatrix matrix;
        QVERIFY(matrix.setPolyToPoly(Canvas, Canvas));
        QCOMPARE(matrix, ProjectiveMatrix());

        const Quad moved{QPointF(7, -3), QPointF(1007, -3), QPointF(1007, 597), QPointF(7, 597)};
        QVERIFY(matrix.setPolyToPoly(Canvas, moved));
        // The nine values go row by row, so the shift stands at the end of the first two rows: 123
        // + 7 = 130 and 456 - 3 = 453.
        QCOMPARE(matrix, ProjectiveMatrix({1, 0, 7, 0, 1, -3, 0, 0, 1}));
        QCOMPARE(*matrix.map(QPointF(123, 456)), QPointF(130, 453));
    }

    void aDegenerateQuadrilateralIsReported_data()
    {
        QTest::addColumn<Quad>("from");
        QTest::addColumn<Quad>("to");
        const Quad collinear{QPointF(0, 0), QPointF(500, 0), QPointF(1000, 0), QPointF(0, 600)};
        const Quad point{QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), QPointF(5, 5)};
        const Quad twoTheSame{QPointF(0, 0), QPointF(0, 0), QPointF(1000, 600), QPointF(0, 600)};
        const Quad line{QPointF(0, 0), QPointF(100, 100), QPointF(200, 200), QPointF(300, 300)};
        QTest::newRow("three corners on one line") << Canvas << collinear;
        QTest::newRow("one point") << Canvas << point;
        QTest::newRow("two corners the same") << Canvas << twoTheSame;
        QTest::newRow("all on one line") << Canvas << line;
        // The source quad must be checked as well as the target; here the flaw is on the source
        // side.
        QTest::newRow("from a degenerate one") << collinear << Canvas;
        QTest::newRow("not a number") << Canvas
                                      << Quad{QPointF(qQNaN(), 0), QPointF(1000, 0), QPointF(1000, 600),
                                              QPointF(0, 600)};
    }

    void aDegenerateQuadrilateralIsReported()
    {
        QFETCH(Quad, from);
        QFETCH(Quad, to);
        // A failed solve must leave the matrix as it was. The starting value differs from the
        // identity so that a reset to the identity would be noticed too.
        const ProjectiveMatrix before({2, 0, 10, 0, 3, 20, 0, 0, 1});
        ProjectiveMatrix matrix = before;
        QVERIFY(!matrix.setPolyToPoly(from, to));
        QCOMPARE(matrix, before);
    }

    void aPointOnTheHorizonMapsNowhere()
    {
        // The divisor is 0.01 * x + 1. At x = -100 it is 0 and there is no image; at x = 100 it is
        // 2, which halves (100, 50) to (50, 25).
        const ProjectiveMatrix matrix({1, 0, 0, 0, 1, 0, 0.01, 0, 1});
        QVERIFY(!matrix.map(QPointF(-100, 5)));
        QCOMPARE(*matrix.map(QPointF(100, 50)), QPointF(50, 25));
    }
};

MORVATELLE_TEST_MAIN(TestProjectiveMatrix)
#include "tst_projectivematrix.moc"
