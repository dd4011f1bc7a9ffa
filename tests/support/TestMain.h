/*
 * Supplies the main function of a test program. The environment is made before the application
 * and, as locals are destroyed in reverse order, its temporary folder goes last.
 */
#pragma once

#include "app/QyxApplication.h"
#include "engine/render/PixelRect.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

Q_DECLARE_METATYPE(PixelRect)

/// Lets QCOMPARE print rectangles.
inline char *toString(const PixelRect &rect)
{
    // QTest frees the returned text with delete[], so it has to be a copy from qstrdup.
    return qstrdup(qPrintable(QString::asprintf("(%d, %d, %d, %d)", rect.left, rect.top, rect.right, rect.bottom)));
}

template <typename Test>
int runTest(int argc, char **argv)
{
    // Needs come from the macros defined where this header is compiled.
    const TestEnvironment environment;
    QyxApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

#define MORVATELLE_TEST_MAIN(Test)                                                                                     \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return runTest<Test>(argc, argv);                                                                              \
    }
