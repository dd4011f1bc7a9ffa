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
};
