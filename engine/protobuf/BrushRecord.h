#pragma once

#include <string>

class Brush;
class BrushData;

/// h = 31 * h + b over the bytes, each taken as signed, wrapping at 32 bits.
int stringHash31(const std::string &bytes);

/// The hash of the brush's serialised form as text; keyForBrush tries that of the recorded brush first. Equal brushes
/// in equal colours share one.
std::string brushKey(const Brush &brush);

/// The brush as a work's record keeps it: without the room's mark, and with rgbToAlpha always present.
Brush recordedBrush(const Brush &painted);

/// The key under which a work keeps the brush, `recent` being the brushes recorded since the last save and `saved`
/// those of the save: the brush key unless another brush holds it, else the next number that is free or holds this
/// brush (recent before saved). The brush belongs under the key only when `recent` lacks the key.
std::string keyForBrush(const BrushData &recent, const BrushData &saved, const Brush &painted);

/// Adds the brush, or replaces the one stored under that key.
void storeBrush(BrushData &record, const std::string &penId, const Brush &brush);

/// Null when the record has no such key. Valid until the record changes.
const Brush *brushOfEntry(const BrushData &record, const std::string &penId);

/// Copies the entries whose keys `saved` lacks.
void mergeBrushRecords(BrushData &saved, const BrushData &recent);
