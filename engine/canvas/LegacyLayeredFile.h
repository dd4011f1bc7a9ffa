#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class CoreFunctionWidget;
class Layer;
class LayerStack;

// The older layered file: a 200-byte header ("qyxpc", width, height, version 1, layer count; little-endian) and per
// layer its name, id and raw pixels. Both need the canvas's GL context current.

/// Width and height come from the first layer; names are written as UTF-8. False for no layers or when the file cannot
/// be written.
bool writeLayeredFile(const QString &path, QList<Layer *> *layers);
/// Sets the canvas up as a blank document of the file's size with one layer per entry, and gives the own member's
/// layers the entries' names, ids and pixels, bottom first. A name is read as UTF-8 when it is valid UTF-8, else as
/// GBK, the code page of older files. A file that is damaged anywhere is refused before anything changes.
bool readLayeredFile(const QString &path, CoreFunctionWidget *canvas, LayerStack *layers);
/// The layer names that readLayeredFile would give, bottom first, or nothing when it would refuse the file. Needs no
/// canvas: it checks the reader on its own (the fuzz target).
std::optional<QStringList> readLayeredFileNames(const QString &path);
