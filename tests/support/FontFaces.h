#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

/// The faces that draw `text` in `font`, fallbacks included, in the order the text layout uses them.
QStringList facesDrawing(const QString &text, const QFont &font);

/// The texts below `root` (labels, buttons, line edits, combo boxes, text documents) that do not come out in
/// Noto Sans CJK SC, each with the face its font resolves to and the faces that draw it; empty when all do. A sign
/// that face lacks may be drawn by one of the sans faces behind it. Hidden
/// widgets count too, so a page need not be shown. `checked` receives how many texts were looked at.
QStringList textsOutsideSansCjk(QWidget *root, int *checked = nullptr);
