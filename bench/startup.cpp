#include "app/Program.h"
#include "app/QyxMainWin.h"
#include "app/QyxSaveQuestion.h"
#include "app/QyxWorkArea.h"
#include "bench/Benchmark.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 5;
constexpr int ChildTimeoutMs = 300000;
constexpr char ChildArgument[] = "--startup-child";

/// Runs the event loop until the widget's next frame is on the screen.
void waitForFrame(QOpenGLWidget *widget)
{
    QEventLoop loop;
    QObject::connect(widget, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    widget->update();
    loop.exec();
}

void waitForExposure(QWidget &window)
{
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The first paint of the start page.
    QCoreApplication::processEvents();
}

/// Closes the current work, giving up what it holds: a new work counts as unsaved, so the work area asks.
void discardCurrent(QyxWorkArea &area)
{
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *question = qobject_cast<QyxSaveQuestion *>(QApplication::activeModalWidget()))
            question->done(QyxSaveQuestion::Discard);
    });
    answer.start(10);
    if (!area.closeCurrent())
        qFatal("The work did not close");
}

QOpenGLWidget *currentCanvas(const QyxWorkArea &area)
{
    EngineWork *work = area.currentWork();
    if (!work)
        qFatal("No work is open");
    return work->canvas();
}

/// In the child: what the user sees first, then a new work, then a large document.
void driveProgram(QyxMainWin &window, const QString &document)
{
    waitForExposure(window);
    std::printf("startpage\n");
    std::fflush(stdout);

    QyxWorkArea &area = *window.workArea();
    QElapsedTimer timer;
    timer.start();
    area.newWork("bench", 2048, 2048, 300);
    waitForFrame(currentCanvas(area));
    std::printf("newwork %f\n", timer.nsecsElapsed() / 1e6);

    discardCurrent(area);
    timer.restart();
    area.openFile(document);
    waitForFrame(currentCanvas(area));
    std::printf("open %f\n", timer.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    discardCurrent(area);
    QCoreApplication::exit(0);
}

struct StartupFigures
{
    double startPageMs = 0;
    double newWorkMs = 0;
    double openMs = 0;
};

StartupFigures runChild(const QString &document)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, document});
    StartupFigures figures;
    while (child.state() != QProcess::NotRunning || child.canReadLine()) {
        if (!child.canReadLine() && !child.waitForReadyRead(ChildTimeoutMs))
            break;
        while (child.canReadLine()) {
            const QStringList words = QString::fromLatin1(child.readLine()).trimmed().split(' ');
            if (words[0] == "startpage")
                figures.startPageMs = timer.nsecsElapsed() / 1e6;
            else if (words[0] == "newwork" && words.size() == 2)
                figures.newWorkMs = words[1].toDouble();
            else if (words[0] == "open" && words.size() == 2)
                figures.openMs = words[1].toDouble();
        }
    }
    child.waitForFinished(ChildTimeoutMs);
    if (child.exitCode() != 0 || figures.openMs == 0)
        qFatal("The program did not run through its start");
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void run()
{
    const QTemporaryDir folder;
    const QString document = folder.filePath("large.qyx");
    writeLargeDocument(document);
    std::vector<double> startPage, newWork, open;
    for (int i = 0; i < Runs; ++i) {
        const StartupFigures figures = runChild(document);
        startPage.push_back(figures.startPageMs);
        newWork.push_back(figures.newWorkMs);
        open.push_back(figures.openMs);
    }
    printFigure("process start to the start page shown", median(startPage), "ms");
    printFigure("new 2048 x 2048 work, to ready to paint", median(newWork), "ms");
    printFigure("4096 x 4096 document of 10 layers, to open and shown", median(open), "ms");
}

const Benchmark benchmark("startup", Benchmark::Gl, run);

} // namespace

bool isStartupChild(int argc, char **argv)
{
    return argc == 3 && qstrcmp(argv[1], ChildArgument) == 0;
}

int runStartupChild(char **argv)
{
    const QString document = QString::fromLocal8Bit(argv[2]);
    ProgramHooks hooks;
    hooks.dialect = TestEnvironment::dialect();
    hooks.singleInstance = false;
    hooks.afterShow = [document](QyxMainWin &window) { driveProgram(window, document); };
    int argc = 1;
    return runProgram(argc, argv, hooks);
}
