#pragma once

#include <QString>

class QSettings;

/// What the user last worked with, kept across runs in a small INI file. GUI thread only.
namespace ToolMemory {

enum ColorKind : int {
    BrushColor = 1,
    WordsColor = 2,
};

QSettings *settings();

int toolType();
void setToolType(int type);

QString lastBrush();
void setLastBrush(const QString &id);
QString lastEraser();
void setLastEraser(const QString &id);
QString lastPackage();
void setLastPackage(const QString &id);

/// ARGB.
int lastColor(ColorKind kind);
void setLastColor(int argb, ColorKind kind);

} // namespace ToolMemory
