#pragma once

class Brush;
class QJsonObject;
struct BrushEntry;

// One brush in the settings file of a built-in package.

/// A missing key reads as empty, 0 or false.
BrushEntry brushEntryFromJson(const QJsonObject &object);
Brush brushFromEntry(const BrushEntry &entry);
QJsonObject brushToJson(const Brush &brush);
