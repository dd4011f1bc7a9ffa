#include "app/Program.h"
#include "app/QyxMainWin.h"
#include "app/QyxSaveQuestion.h"
#include "app/QyxWorkArea.h"
#include "bench/Benchmark.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "net/AccountForm.h"
#include "services/Setting.h"
#include "services/SettingStorage.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WebService.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int Runs = 5;
/// The whole section's runs of the program; a run still going then is stopped.
constexpr int SectionBoundMs = 180000;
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

/// One run of the program to its end, or none when it failed or did not end within the deadline (it is then stopped).
std::optional<StartupFigures> runChild(const QString &document, const QProcessEnvironment &environment,
                                       const QDeadlineTimer &deadline)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {ChildArgument, document});
    StartupFigures figures;
    while (!deadline.hasExpired() && (child.state() != QProcess::NotRunning || child.canReadLine())) {
        if (!child.canReadLine())
            child.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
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
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        std::printf("  the program did not end within the section's %d s; it was stopped\n", SectionBoundMs / 1000);
        return std::nullopt;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.openMs == 0) {
        std::printf("  the program did not run through its start\n");
        return std::nullopt;
    }
    return figures;
}

/// The program wants an account before it goes on: an account of the loopback service is logged in, in settings of
/// the program's own in `dataHome`, as a user who logged in before finds them at the start. This process's settings
/// are left as they were.
bool storeLogin(WebService &service, const QString &dataHome)
{
    const QString phone = "13700000000";
    if (!service.addAccount(phone, "secret1"))
        return false;
    setting::RunTime &runTime = appSetting()->runTime;
    setting::User &user = appSetting()->user;
    const QJsonObject userBefore = user.toJson();
    const QString apiBase = runTime.apiBase;
    const QString roomBase = runTime.roomBase;
    service.useForSettings();
    const ApiAnswer login = callApi([&](QyxApi *api, ApiCallback done, void *context) {
        api->phoneLogin(phone, "secret1", done, false, context);
    });
    runTime.apiBase = apiBase;
    runTime.roomBase = roomBase;
    if (!login.ok)
        return false;
    accountForm::storeLogin(login.reply);
    user.isPhoneSeted = true;
    const QJsonObject settings = appSetting()->toJson();
    const bool loggedIn = !user.token.isEmpty();
    user.fromJson(userBefore);
    return loggedIn && SettingStorage::write(QDir(dataHome).filePath("Morvatelle"), settings);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void run()
{
    WebService service;
    if (!service.isRunning()) {
        printFigure("the loopback web service did not start; no figures", 0, "");
        return;
    }
    // The program's start reads its settings from the data folder: the runs get one of their own.
    const QTemporaryDir dataHome;
    if (!storeLogin(service, dataHome.path())) {
        printFigure("no account could be logged in at the loopback web service; no figures", 0, "");
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome.path());
    environment.insert(setting::ServiceOverrides::ApiBaseVariable, service.apiBase());
    environment.insert(setting::ServiceOverrides::RoomBaseVariable, service.base());
    const QTemporaryDir folder;
    const QString document = folder.filePath("large.qyx");
    writeLargeDocument(document);
    std::vector<double> startPage, newWork, open;
    const QDeadlineTimer deadline(SectionBoundMs);
    for (int i = 0; i < Runs; ++i) {
        const std::optional<StartupFigures> figures = runChild(document, environment, deadline);
        if (!figures)
            break;
        startPage.push_back(figures->startPageMs);
        newWork.push_back(figures->newWorkMs);
        open.push_back(figures->openMs);
    }
    if (startPage.empty())
        return;
    const QString runs = startPage.size() == size_t(Runs) ? QString() : QString(", %1 runs").arg(startPage.size());
    printFigure("process start to the start page shown" + runs, median(startPage), "ms");
    printFigure("new 2048 x 2048 work, to ready to paint" + runs, median(newWork), "ms");
    printFigure("4096 x 4096 document of 10 layers, to open and shown" + runs, median(open), "ms");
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
