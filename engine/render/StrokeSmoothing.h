#pragma once

class DrawLine;

/// Smooths the positions at the end of `raw` into the same points of `smoothed`; pressures stay as they are.
///
/// The point `level` places before the last is fitted to its `level` neighbours on each side; with `final` the points
/// after it are bent onto the same curve. Returns that point's index, or -1 when the stroke is too short for the level.
int smoothStrokeTail(bool final, int level, DrawLine &smoothed, const DrawLine &raw);
