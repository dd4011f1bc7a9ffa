#pragma once

#include <QString>

/// What setup mode registers for the installed program, in the user's data folder ($XDG_DATA_HOME, by default
/// ~/.local/share):
/// - bit 0 (1): the launcher "applications/morvatelle.desktop", and a copy of it on the desktop, with its icon
///   "morvatelle" (the program's logo) in the user's hicolor icon theme;
/// - bit 1 (2): the file types of .qyx and .bru ("mime/packages/morvatelle.xml", with the MIME database brought up to
///   date when the desktop's tool is there, and the launcher made their default in the user's "mimeapps.list"),
///   their icons "application-x-morvatelle-qyx" and "-bru" (the document picture beside the program) in the icon
///   theme, and the install record "Morvatelle/install.ini" with the uninstaller and the program folder.
/// The files follow the desktop entry, shared MIME info, MIME applications and icon theme specifications.
/// Failures go to the debug output only.
void registerInstallation(int flags);

/// Takes back what registerInstallation made: both launchers, the icons, the file types (with the MIME database
/// brought up to date), the uninstall entry and the program folder of the install record. The record's other values
/// stay.
void unregisterInstallation();

/// The program folder that the install record names; empty when there is none.
QString registeredInstallPath();

/// The user's data folder that registerInstallation writes into.
QString installationDataHome();
