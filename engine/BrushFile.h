#pragma once

#include <QString>

class QDataStream;

// The helpers of BrushPkgManager::importBrushes() and exportBrushes().

/// Copies the next `length` bytes into a new file. A stream that ends early fails and leaves no file.
bool copyStreamToFile(QDataStream &in, int length, const QString &path);

/// The number of bytes appended; 0 when the file cannot be read.
int appendFileToStream(QDataStream &out, const QString &path);
