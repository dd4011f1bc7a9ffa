#pragma once

#include "engine/render/GlDialect.h"

#include <functional>
#include <optional>

class QyxMainWin;

/// What a caller other than the program's own entry point changes in the start: the benchmark runs the real start in
/// a process of its own and measures it.
struct ProgramHooks
{
    /// Paint with this dialect whatever the probe finds.
    std::optional<GlDialect> dialect;
    /// Leave the single-instance block alone, so that a running program does not take the start over.
    bool singleInstance = true;
    /// Called from the event loop once the main window has been shown.
    std::function<void(QyxMainWin &window)> afterShow;
};

/// The whole life of the program: start, event loop, stop. Returns the exit code.
int runProgram(int argc, char **argv, const ProgramHooks &hooks = {});
