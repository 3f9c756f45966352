/*
 * Lists the command lines or paths of the recorded launches in launch order, with repeated ones
 * kept.
 */
#include "RecordingLauncher.h"

namespace kavro::test {

QStringList RecordingLauncher::commandLines() const {
    QStringList out;
    for (const LaunchRequest& r : requests) out << r.commandLine;
    return out;
}

QStringList RecordingLauncher::paths() const {
    QStringList out;
    for (const LaunchRequest& r : requests) out << r.path;
    return out;
}

}  // namespace kavro::test
