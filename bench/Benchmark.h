#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CoreFunctionWidget;
class DraftFolder;
class ShownCanvas;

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

/// Waits until the canvas's context has done all it was asked to.
void finishGl(CoreFunctionWidget *canvas);

constexpr double Megabyte = 1e6;

/// Prints how many times `ours` the figure `theirs` is, for figures where larger is better.
void printRatio(const QString &label, double ours, double theirs);

/// A 4096 x 4096 work of ten layers painted over the whole canvas with textured brushes, saved as a document, with
/// what liblz4 alone does with its layer bytes on one thread (bytes per second).
struct LargeDocument
{
    QString path;
    qint64 layerBytes = 0;
    double lz4Ratio = 0;
    double lz4CompressRate = 0;
    double lz4DecompressRate = 0;
};

/// Paints layer `index` of a `side` x `side` work as the large work's layers are painted: loose strokes of grainy
/// textured brushes across the whole canvas, on the active layer. Returns the canvas pixels that the strokes' bounds
/// cover together.
qint64 paintCoveringLayer(ShownCanvas &canvas, int side, int index);

/// The exponent k of cost = c x size^k that fits the (size, cost) points best, by least squares on their logarithms.
double costExponent(const std::vector<std::pair<double, double>> &points);

/// Painted once per process, on first use; needs a GL display and lasts until the process ends.
const LargeDocument &largeDocument();

/// Checks and unpacks a document into `folder`, as opening it does before the canvas loads it.
std::unique_ptr<DraftFolder> unpackDocument(const QString &path, const QString &folder);

/// Copies the large document to `path`.
void writeLargeDocument(const QString &path);

/// The start-up section runs the program itself in a child process of the benchmark, which these two recognise and
/// run.
bool isStartupChild(int argc, char **argv);
int runStartupChild(char **argv);
/// The opening section does the same, to time a first open and to see the memory of a process that opens one work.
bool isOpeningChild(int argc, char **argv);
int runOpeningChild(char **argv);
