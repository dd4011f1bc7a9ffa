#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: an application object without a display, and a private folder that stands in for
// the home and data folders, so that no input can reach the user's files.

/// Called once from LLVMFuzzerInitialize.
void startFuzzEnvironment(int *argc, char ***argv);

/// Stops protobuf from logging what it refuses to parse. Part of startFuzzEnvironment().
void silenceProtobuf();

/// The private folder, or a path inside it.
QString fuzzPath(const QString &name = {});

/// Writes the input to a file of the private folder and returns its path.
QString writeFuzzInput(const uint8_t *data, size_t size, const QString &name);

/// The input of the targets whose first byte chooses what the rest is read as: false for an empty input.
bool splitFuzzInput(const uint8_t *data, size_t size, uint8_t *choice, QByteArray *rest);

/// Writes the bytes to the path, making its folder first.
void writeFuzzFile(const QString &path, const QByteArray &bytes);
