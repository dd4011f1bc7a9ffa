#pragma once

#include "engine/canvas/ClipGroups.h"

#include <QString>

// A layer list in short, bottom first: "- B1 M1 T1" is a free layer under the base, middle and top of group 1.

/// The layers get their positions as ids.
ClipRoles parseClipRoles(const QString &notation);
QString clipNotation(const ClipRoles &roles);

/// Whether every group is one unbroken run of a base, middles and a top, with an id of its own.
bool followsClipRule(const ClipRoles &roles);
