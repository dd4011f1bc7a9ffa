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

/// Paints a 4096 x 4096 work of ten layers, each with soft translucent waves over the whole canvas, and saves it as a
/// document. Needs a GL display.
void writeLargeDocument(const QString &path);

/// The start-up section runs the program itself in a child process of the benchmark, which these two recognise and
/// run.
bool isStartupChild(int argc, char **argv);
int runStartupChild(char **argv);
