#pragma once

#include <QString>

/// Figures of this computer for the system information dialog and reports.
class SystemReport
{
public:
    /// "可用 %1 GB / 共 %2 GB" with the available and the total memory.
    static QString memoryText();
    /// One "(宽像素 x 高像素) x 个数个" per distinct screen size, in the order first seen, joined by "、 ".
    static QString displaysText();
    /// "名称 空闲/总共       " per disk, in GB with one decimal and "G".
    static QString disksText();

    /// The memory text of a /proc/meminfo text.
    static QString memoryTextOf(const QByteArray &meminfo);

    // --- Processor ---
    /// The processor's model name as /proc/cpuinfo gives it; empty when the system names none.
    static QString processorName();
    /// The first "model name" of a /proc/cpuinfo text, runs of spaces made single; empty when there is none.
    static QString processorNameOf(const QByteArray &cpuinfo);
    // --- end of processor ---

    /// How the windowing system hands pen events to the program: "xinput2" on X11, "wayland" on Wayland, otherwise
    /// the name of Qt's platform plug-in as it is. Qt reads the pen through whatever the platform offers; the program
    /// has nothing to choose.
    static QString tabletInput();
    /// The same for a platform plug-in's name.
    static QString tabletInputOf(const QString &platformName);
};
