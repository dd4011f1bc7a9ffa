#pragma once

#include <string>

class Brush;
class BrushData;

/// h = 31 * h + b over the bytes, each taken as signed, wrapping at 32 bits.
int stringHash31(const std::string &bytes);

/// The key (DrawLine.penId) under which a work stores the brush. Equal brushes in equal colours share one.
std::string brushKey(const Brush &brush);

/// Adds the brush, or replaces the one stored under that key.
void storeBrush(BrushData &record, const std::string &penId, const Brush &brush);

/// Null when the record has no such key. Valid until the record changes.
const Brush *brushOfEntry(const BrushData &record, const std::string &penId);

/// Copies the entries whose keys `saved` lacks.
void mergeBrushRecords(BrushData &saved, const BrushData &recent);
