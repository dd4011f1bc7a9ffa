#include "engine/render/FilterRunner.h"
#include "tests/support/TestMain.h"

#include <climits>
#include <cmath>

namespace {

using Weights = std::vector<double>;

/// The blur's kernel worked out afresh in double precision: the normal density for a standard deviation of 2 at
/// 0 .. size taps from the centre, raised evenly so that the 2 x size + 1 taps of the whole kernel add up to 1.
Weights referenceWeights(int size)
{
    const double peak = 1 / (2 * std::sqrt(2 * M_PI));
    Weights weights;
    double sum = 0;
    for (int i = 0; i <= size; ++i) {
        weights.push_back(peak * std::exp(-i * i / 8.0));
        sum += (i == 0 ? 1 : 2) * weights.back();
    }
    for (double &weight : weights)
        weight += (1 - sum) / (2 * size + 1);
    return weights;
}

/// What single precision may lose on the way, summing up to 33 weights.
constexpr double Tolerance = 1e-7;

} // namespace

class GaussianWeightsTest : public QObject
{
    Q_OBJECT

private slots:
    void weights_data()
    {
        // The size asked for, the size of the kernel that is made, and the weights when they are known by heart.
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("taps");
        QTest::addColumn<Weights>("known");
        QTest::newRow("centre alone") << 0 << 0 << Weights{1};
        QTest::newRow("the dialog's size") << 1 << 1 << Weights{0.348959, 0.325521};
        QTest::newRow("two") << 2 << 2 << Weights();
        QTest::newRow("five") << 5 << 5 << Weights();
        QTest::newRow("twelve, the density nearly whole") << 12 << 12 << Weights();
        QTest::newRow("the shader's largest") << 32 << 32 << Weights();
        QTest::newRow("beyond the shader's taps") << INT_MAX << 32 << Weights();
        QTest::newRow("negative") << -4 << 0 << Weights{1};
    }

    void weights()
    {
        QFETCH(int, size);
        QFETCH(int, taps);
        QFETCH(Weights, known);
        const std::vector<float> weights = FilterRunner::gaussianWeights(size);
        QCOMPARE(int(weights.size()), taps + 1);

        const Weights reference = referenceWeights(taps);
        for (int i = 0; i <= taps; ++i) {
            if (std::abs(weights[i] - reference[i]) > Tolerance)
                QFAIL(qPrintable(QString("weight %1 is %2 instead of %3").arg(i).arg(weights[i]).arg(reference[i])));
        }
        for (int i = 0; i < int(known.size()); ++i)
            QCOMPARE(weights[i], float(known[i]));

        // The array holds one side; every tap but the centre's is used on both sides of it.
        double sum = weights[0];
        for (int i = 1; i <= taps; ++i)
            sum += 2.0 * weights[i];
        QVERIFY2(std::abs(sum - 1) < 1e-6, qPrintable(QString::number(sum, 'g', 10)));

        // Falling off from the centre, and nowhere negative.
        QVERIFY(weights[0] > 0);
        for (int i = 1; i <= taps; ++i) {
            QVERIFY(weights[i] >= 0);
            QVERIFY(weights[i] <= weights[i - 1]);
            if (reference[i - 1] - reference[i] > Tolerance)
                QVERIFY(weights[i] < weights[i - 1]);
        }
    }

    // Summed tap by tap in single precision, the density of twelve taps already reaches 1 and is not raised.
    void twelveTapsKeepTheRawDensity()
    {
        const std::vector<float> weights = FilterRunner::gaussianWeights(12);
        for (int i = 0; i <= 12; ++i)
            QCOMPARE(weights[i], float(std::exp(-i * i / 8.0) * 0.19947114020071635));
    }
};

MORVATELLE_TEST_MAIN(GaussianWeightsTest)
#include "tst_gaussianweights.moc"
