#pragma once

#include <QStringList>

/// The sans faces that stand in for the Windows faces the program's texts ask for, best first: the Simplified
/// Chinese sans faces that Linux systems ship, then the desktop's Latin sans. The last entry is the generic family.
QStringList sansCjkFamilies();

/// The style sheets and texts ask for Windows faces (Microsoft YaHei, SimSun, 宋体 ...). Where a system lacks them,
/// fontconfig would answer SimSun with a serif face and take the Chinese glyphs from whichever CJK face it likes best
/// for the locale, often the Japanese one. This makes every such face come out in `sansCjkFamilies()` and gives the
/// application that chain as its default font. Run once at the start of each program, after the application object
/// exists; a face the system does have is used as it is.
void installFontFallbacks();
