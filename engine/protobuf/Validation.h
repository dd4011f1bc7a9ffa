#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <QSize>

#include <string>

class Brush;

// Checks for values that come from files or room peers, before they index a list, size a loop or name a file.

constexpr bool isValidIndex(int index, int count)
{
    return index >= 0 && index < count;
}

/// Whether `length` bytes from `begin` lie within `total` bytes.
constexpr bool isRangeInside(qint64 begin, qint64 length, qint64 total)
{
    return begin >= 0 && length >= 0 && begin <= total && length <= total - begin;
}

/// Layer ids name files, so they hold only what a UUID or a decimal member key can hold.
bool isValidLayerId(const std::string &id);

/// One file name: not empty, "." or "..", and without slash, backslash or NUL.
bool isSafeFileName(const std::string &name);

/// Safe file names joined by "/": a path that stays inside the folder it is appended to.
bool isSafeRelativePath(const std::string &path);

/// A DraftFileInfo.filePath: "/" followed by a safe relative path.
bool isSafeContainerPath(const std::string &path);

/// For a brush from a file or a peer: clears each image reference that is more than the bare name of a file (in the
/// package's "textures/" folder, or none), so that it cannot make the program read, or pass on, a file from anywhere
/// else.
void clearUnsafeBrushImages(Brush &brush);

/// Whether no float of the message, in its own fields, lists and nested messages at every depth, is infinite or NaN.
/// The content of a packed Any is not looked at.
bool hasFiniteFloats(const google::protobuf::Message &message);

/// Whether a stroke can be painted with the brush: every value finite, and no dab wider than the largest canvas.
bool isUsableBrush(const Brush &brush);

/// False when an unwrapped action holds values that cannot be applied to a canvas of that size: a float that is not
/// finite, a layer id or picture name that is not one, a frame id that names no frame, more stroke points than a
/// stroke can hold, fills, filters, sizes and warps beyond what the canvas can run. Positions in the layer and frame
/// lists, and whether the named layers and frames exist, remain to be checked against those lists.
bool isValidAction(const Any &action, QSize canvasSize);
