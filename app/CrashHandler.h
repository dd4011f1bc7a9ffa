#pragma once

#include <QString>

/// Writes a small dump into the dump folder when the program dies of a fatal signal, then lets it die as it would
/// have. The folder is "dmps" beside the program, or "dmps" in the data folder when the program's folder cannot be
/// written.
void installCrashHandler();

/// The same with the dumps going into the folder; a later call replaces the folder.
void installCrashHandler(const QString &dumpFolder);

/// Where the dumps go.
QString crashDumpFolder();

/// The dump folder beside the program in `programFolder`, which the program makes at its start.
QString crashDumpFolderBeside(const QString &programFolder);

/// True for the name of a dump that the handler writes: "<seconds>-<process id>.dmp".
bool isCrashDumpName(const QString &fileName);
