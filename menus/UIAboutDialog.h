#pragma once

#include "widgets/FramelessDialog.h"

/// The about page and the system information page of the help menu. The caller makes one dialog per use and runs the
/// page it wants; each page is built when it runs.
class UIAboutDialog : public FramelessDialog
{
    Q_OBJECT

public:
    /// Builds nothing yet.
    explicit UIAboutDialog(QWidget *parent = nullptr);

    /// The logo, the program's name and version, and links to the program's web pages. Runs modally and returns what
    /// exec() returned.
    int execAbout();
    /// A read-only report of the program and the computer, which 复制 puts on the clipboard. Runs modally and returns
    /// what exec() returned.
    int execSystemInfo();
};
