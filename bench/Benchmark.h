#pragma once

#include <QString>

#include <functional>

/// One section of the benchmark program. A static object of this type adds the section.
struct Benchmark
{
    enum Kind {
        Cpu, ///< runs once, without a display
        Gl, ///< runs once per GL dialect
    };

    Benchmark(const char *name, Kind kind, void (*run)());

    const char *name;
    Kind kind;
    void (*run)();
};

/// The median time of `work` in seconds, after one run to warm up. GL work has to end with glFinish.
double medianSeconds(int runs, const std::function<void()> &work);

void printFigure(const QString &label, double value, const char *unit);
