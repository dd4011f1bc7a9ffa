#include "services/DeviceId.h"
#include "services/ScopedMutex.h"
#include "services/SmallServices.h"
#include "services/SystemReport.h"
#include "services/Upgrade.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <stdexcept>

class TestSmallServices : public QObject
{
    Q_OBJECT

private slots:
    void formatByteSize_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0bytes";
        QTest::newRow("exactly 1K stays bytes") << 1024 << "1024bytes";
        QTest::newRow("just above 1K") << 1025 << "1.00K";
        QTest::newRow("1.5K") << 1536 << "1.50K";
        QTest::newRow("exactly 1M stays K") << (1 << 20) << "1024.00K";
        QTest::newRow("2.25M") << (9 << 18) << "2.25M";
        QTest::newRow("exactly 1G stays M") << (1 << 30) << "1024.00M";
        QTest::newRow("largest") << 2147483647 << "2.00G";
        QTest::newRow("negative") << -5 << "-5bytes";
    }

    void formatByteSize()
    {
        QFETCH(int, bytes);
        QFETCH(QString, text);
        QCOMPARE(::formatByteSize(bytes), text);
    }

    void colorToHex_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("red") << QColor(255, 0, 0) << "#ff0000";
        QTest::newRow("small values keep their zero") << QColor(1, 2, 3) << "#010203";
        QTest::newRow("alpha is left out") << QColor(0x12, 0xab, 0xcd, 10) << "#12abcd";
        QTest::newRow("from hsv") << QColor::fromHsv(120, 255, 255) << "#00ff00";
    }

    void colorToHex()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(::colorToHex(color), text);
    }

    void md5Hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << ""
                               << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("abc") << "abc"
                             << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("utf-8 of chinese") << "中"
                                          << "aed1dfbc31703955e64806b799b67645";
    }

    void md5Hex()
    {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(::md5Hex(text), hex);
    }

    void newUuidIsBareLowerHex()
    {
        const QRegularExpression form("^[0-9a-f]{32}$");
        const QString first = newUuid();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY(newUuid() != first);
    }

    void theDeviceIdStaysTheSame()
    {
        QTemporaryDir folder;
        const QString id = deviceIdIn(folder.path());
        QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch(), qPrintable(id));
        QFile file(folder.filePath("deviceid"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(file.readAll()), id);
        file.close();
        QCOMPARE(deviceIdIn(folder.path()), id);

        // A file that holds something else is replaced by a proper id.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not an id");
        file.close();
        const QString again = deviceIdIn(folder.path());
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(again).hasMatch());
        QCOMPARE(deviceIdIn(folder.path()), again);

        QCOMPARE(deviceId(), deviceId());
        QCOMPARE(deviceId(),
                 deviceIdIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Morvatelle"));
    }

    void theScopedMutexUnlocksOnEveryWayOut()
    {
        QMutex mutex;
        try {
            ScopedMutex holder;
            holder.lock(&mutex);
            QVERIFY(!mutex.tryLock());
            throw std::runtime_error("out");
        } catch (const std::runtime_error &) {
        }
        QVERIFY(mutex.tryLock());
        mutex.unlock();
        {
            ScopedMutex holder(&mutex);
            holder.unlock();
            QVERIFY(mutex.tryLock());
            mutex.unlock();
        }
        QVERIFY(mutex.tryLock());
        mutex.unlock();
    }

    void theMemoryText()
    {
        QCOMPARE(
            SystemReport::memoryTextOf("MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    4194304 kB\n"),
            "可用 4.00 GB / 共 16.00 GB");
        QCOMPARE(SystemReport::memoryTextOf("MemTotal: 2097152 kB\nMemFree: 1048576 kB\n"),
                 "可用 1.00 GB / 共 2.00 GB");
        QVERIFY(QRegularExpression("^可用 \\d+\\.\\d\\d GB / 共 \\d+\\.\\d\\d GB$")
                    .match(SystemReport::memoryText())
                    .hasMatch());
    }

    void theDisplaysAndDisksTexts()
    {
        const QString displays = SystemReport::displaysText();
        QVERIFY2(QRegularExpression("^\\(\\d+像素 x \\d+像素\\) x \\d+个(、 \\(\\d+像素 x \\d+像素\\) x \\d+个)*$")
                     .match(displays)
                     .hasMatch(),
                 qPrintable(displays));
        const QString disks = SystemReport::disksText();
        QVERIFY2(QRegularExpression("^(\\S+ \\d+\\.\\dG/\\d+\\.\\dG       )*$").match(disks).hasMatch(),
                 qPrintable(disks));
    }

    void theInstalledVersion_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("code");
        QTest::newRow("good") << Upgrade::versionFileText("1.2.3", 10203) << "1.2.3" << 10203u;
        QTest::newRow("largest code") << Upgrade::versionFileText("9.9.9", 4294967295u) << "9.9.9" << 4294967295u;
        QByteArray tampered = Upgrade::versionFileText("1.2.3", 10203);
        tampered.replace("10203", "10204");
        QTest::newRow("wrong check") << tampered << "" << 0u;
        QTest::newRow("two numbers") << Upgrade::versionFileText("1.2", 102) << "" << 0u;
        QTest::newRow("garbage") << QByteArray("v1.2.3") << "" << 0u;
        QTest::newRow("missing") << QByteArray() << "" << 0u;
    }

    void theInstalledVersion()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(uint, code);
        QTemporaryDir folder;
        const QString path = folder.filePath("v.dat");
        if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        Upgrade upgrade;
        upgrade.versionCode = 77;
        upgrade.readVersionFile(path);
        QCOMPARE(upgrade.versionName, name);
        QCOMPARE(upgrade.versionCode, code);
        QCOMPARE(upgrade.latestVersionCode, 0u);
    }
};

MORVATELLE_TEST_MAIN(TestSmallServices)
#include "tst_smallservices.moc"
