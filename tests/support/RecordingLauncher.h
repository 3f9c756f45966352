#pragma once

#include <QStringList>
#include <vector>

#include "platform/Launcher.h"

namespace kavro::test {

// Records every launch instead of starting anything.
class RecordingLauncher final : public Launcher {
public:
    void launch(const LaunchRequest& request) override { requests.push_back(request); }
    QStringList commandLines() const;
    QStringList paths() const;
    void clear() { requests.clear(); }

    std::vector<LaunchRequest> requests;
};

}  // namespace kavro::test
