#pragma once

#include "engine/render/PixelRect.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

Q_DECLARE_METATYPE(PixelRect)

/// Lets QCOMPARE print rectangles.
inline char *toString(const PixelRect &rect)
{
    return qstrdup(qPrintable(QString::asprintf("(%d, %d, %d, %d)", rect.left, rect.top, rect.right, rect.bottom)));
}

template <typename Test, typename Application = QApplication>
int runTest(int argc, char **argv)
{
    const TestEnvironment environment;
    Application application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

/// The main function of a test: MORVATELLE_TEST_MAIN(TestClass), or with a second argument naming the application
/// class.
#define MORVATELLE_TEST_MAIN(...)                                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return runTest<__VA_ARGS__>(argc, argv);                                                                       \
    }
