#pragma once

#include "menus/UIFeedbackDialog.h"
#include "services/Upgrade.h"

#include <QString>

/// Puts the web client into the services of the layers below, which cannot reach it themselves: the update search
/// (services/Upgrade), the feedback form's requests, the web pictures of ImageWidget. Called once at start, before
/// any of them is used.
void installWebServices();

/// The update search's requests over the web client, and its questions in message boxes.
Upgrade::Services webUpdateServices();
/// The feedback form's requests over the web client; pictures are not uploaded yet (no object storage client).
FeedbackServices webFeedbackServices();

/// Sends every crash dump of the folder that is still there, one after the other, and deletes each once the web
/// service took it (status 1). A dump whose send failed stays for the next start, and so do those after it.
void sendCrashReports(const QString &folder);

/// The start's work on the web once the main window is up: the crash reports of earlier runs and the silent update
/// search.
void startWebServices();
