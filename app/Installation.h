#pragma once

#include <QString>

/// What setup mode registers for the installed program, in the user's data folder ($XDG_DATA_HOME, by default
/// ~/.local/share):
/// - bit 0 (1): the launcher "applications/morvatelle.desktop", and a copy of it on the desktop;
/// - bit 1 (2): the file types of .qyx and .bru ("mime/packages/morvatelle.xml", with the MIME database brought up to
///   date when the desktop's tool is there, and the launcher made their default in the user's "mimeapps.list"), and
///   the install record "Morvatelle/install.ini" with the uninstaller and the program folder.
/// Failures go to the debug output only.
void registerInstallation(int flags);

/// Takes back what registerInstallation made: both launchers, the file types (with the MIME database brought up to
/// date), the uninstall entry and the program folder of the install record. The record's other values stay.
void unregisterInstallation();

/// The program folder that the install record names; empty when there is none.
QString registeredInstallPath();

/// The user's data folder that registerInstallation writes into.
QString installationDataHome();
