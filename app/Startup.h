#pragma once

#include "services/Setting.h"

#include <QStringList>

/// Makes the engine ready for works: its folders, the brush library and the list of drafts. Runs once, after the
/// application object exists and before the main window does.
void startEngine(double displayScale);

/// The web service options of this start, made fit for use: a base that the web client would not take (no http or
/// https address with a host) and a certificate file that cannot be read are dropped with a message in `messages`,
/// so the stored setting stays in force for them; a certificate file is made absolute against the working folder.
/// A base of plain http beyond this computer is raised to https, as the stored one would be, and said so.
setting::ServiceOverrides checkedServiceOverrides(setting::ServiceOverrides overrides, QStringList *messages);
