/*
 * Checks the decisions made before the program's window comes up: which renderers count as
 * software, which GL dialect follows from a probe, when the user is warned, and how the screen
 * width sets the scale. Most tests feed fixed values to plain functions; one probes the real
 * renderer of the test environment.
 */
#include "app/StartupChecks.h"
#include "tests/support/TestMain.h"

class TestStartupChecks : public QObject
{
    Q_OBJECT

private slots:
    void softwareRenderersAreKnown_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("warp") << "Microsoft Basic Render Driver" << true;
        QTest::newRow("swiftshader") << "Google SwiftShader" << true;
        QTest::newRow("intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        // This name contains LLVM just as the first row does, so that word alone must not mark a
        // renderer as software.
        QTest::newRow("radeon") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << false;
    }

    void softwareRenderersAreKnown()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRenderer(renderer), software);
    }

    void theDialectFallsBackToEs()
    {
        // The values are in the order ok, software, renderer. An empty result therefore stands for
        // a failed probe.
        const GlProbeResult hardware{true, false, "GPU"};
        const GlProbeResult software{true, true, "llvmpipe"};
        const GlProbeResult failed{};
        QCOMPARE(chooseGlDialect(GlDialect::Desktop, hardware), GlDialect::Desktop);
        // A wish for ES is kept on good hardware; only the desktop dialect is ever given up.
        QCOMPARE(chooseGlDialect(GlDialect::Es, hardware), GlDialect::Es);
        QCOMPARE(chooseGlDialect(GlDialect::Desktop, software), GlDialect::Es);
        QCOMPARE(chooseGlDialect(GlDialect::Desktop, failed), GlDialect::Es);
        QVERIFY(driverWarning(hardware).isEmpty());
        QVERIFY(!driverWarning(software).isEmpty());
        QVERIFY(!driverWarning(failed).isEmpty());
        // Both cases end in ES, but the user is told different things about them.
        QVERIFY(driverWarning(software) != driverWarning(failed));
    }

    void theProbeSeesTheTestRenderer()
    {
        // Both dialects run on Mesa's processor renderer here.
        const GlProbeResult probe = probeOpenGl(*TestEnvironment::dialect());
        QVERIFY2(probe.ok, qPrintable(probe.renderer));
        QVERIFY2(probe.software, qPrintable(probe.renderer));
        QCOMPARE(chooseGlDialect(GlDialect::Desktop, probe), GlDialect::Es);
    }

    void theScaleFollowsTheScreenWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<double>("scale");
        QTest::newRow("full hd") << 1920 << 0 << 1.0;
        // The scale goes in steps and not in proportion: 2560 / 1920 would be 1.33, but the step
        // is 1.5. From 3840 on it stays at 2.0, so 5120 gives no more.
        QTest::newRow("qhd") << 2560 << 0 << 1.5;
        QTest::newRow("uhd") << 3840 << 0 << 2.0;
        QTest::newRow("wider") << 5120 << 0 << 2.0;
        // The same width gives 2.0 under rule 0 and 1.0 under rule 1, so the rule is seen to
        // matter.
        QTest::newRow("other rule") << 3840 << 1 << 1.0;
    }

    void theScaleFollowsTheScreenWidth()
    {
        QFETCH(int, width);
        QFETCH(int, algorithm);
        QFETCH(double, scale);
        QCOMPARE(displayScaleFor(width, algorithm), scale);
    }
};

MORVATELLE_TEST_MAIN(TestStartupChecks)
#include "tst_startupchecks.moc"
