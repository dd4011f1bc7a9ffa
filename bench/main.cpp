/*
 * Runs the registered sections and holds the timing and printing helpers they share. Benchmark
 * objects add themselves to a list before main() looks at it. A process without a GL dialect runs
 * the Cpu sections and then starts the program again for each dialect, with the same section
 * names, to run the Gl ones.
 */
#include "bench/Benchmark.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<const Benchmark *> &benchmarks()
{
    // Made on the first call, because Benchmark objects in other files register during static
    // initialisation, whose order between files is not fixed.
    static std::vector<const Benchmark *> all;
    return all;
}

} // namespace

Benchmark::Benchmark(const char *name, Kind kind, void (*run)())
    : name(name)
    , kind(kind)
    , run(run)
{
    benchmarks().push_back(this);
}

double medianSeconds(int runs, const std::function<void()> &work)
{
    // An untimed call first, to keep first-call costs out of the figures. The work is thus done
    // runs + 1 times, and runs must be at least 1 for a median to exist.
    work();
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void printFigure(const QString &label, double value, const char *unit)
{
    std::printf("  %-64s %12.2f %s\n", qPrintable(label), value, unit);
    std::fflush(stdout);
}

void printRatio(const QString &label, double ours, double theirs)
{
    printFigure(label, ours / theirs, "x");
}

// Arguments name the sections to run; none means all.
int main(int argc, char **argv)
{
    // The start-up section measures the program's own start, in a process that runs nothing else.
    if (isStartupChild(argc, argv))
        return runStartupChild(argv);

    const TestEnvironment environment;
    const QApplication application(argc, argv);
    if (isOpeningChild(argc, argv))
        return runOpeningChild(argv);
    const QStringList wanted = QApplication::arguments().mid(1);
    const bool hasGl = TestEnvironment::dialect().has_value();

    for (const Benchmark *benchmark : benchmarks()) {
        if ((benchmark->kind == Benchmark::Gl) != hasGl || !(wanted.isEmpty() || wanted.contains(benchmark->name)))
            continue;
        std::printf("%s (%s)\n", benchmark->name, hasGl ? qgetenv("MORVATELLE_TEST_GL").constData() : "cpu");
        benchmark->run();
    }
    // Without this return each GL process would start further processes in its turn.
    if (hasGl)
        return 0;

    // A process keeps the dialect it started with, so each dialect gets a process of its own.
    std::fflush(stdout);
    for (const char *dialect : {"es", "desktop"}) {
        qputenv("MORVATELLE_TEST_GL", dialect);
        if (QProcess::execute(QApplication::applicationFilePath(), wanted) != 0)
            return 1;
    }
    return 0;
}
