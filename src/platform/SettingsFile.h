#pragma once

#include <QString>

namespace kavro {

// Why the settings file at path (Kavro.ini, drives.ini) cannot be read, as a sentence naming the
// file; empty when it is a readable regular file or does not exist (the defaults then hold).
// Anything else in its place (a FIFO, a folder, a device) is refused before anyone opens it: a
// FIFO without a writer would hold the first read for good.
QString settingsFileProblem(const QString& path);

}  // namespace kavro
