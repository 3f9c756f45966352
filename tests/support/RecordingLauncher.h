#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "platform/Launcher.h"

namespace kavro::test {

// Records every launch instead of starting anything.
class RecordingLauncher final : public Launcher {
  public:
    void launch(const LaunchRequest& request) override {
        requests.push_back(request);
        if (onLaunch) onLaunch(request);
    }
    QStringList commandLines() const;
    QStringList paths() const;
    void clear() { requests.clear(); }

    std::vector<LaunchRequest> requests;
    // Runs at each launch (for looking at the window at that moment).
    std::function<void(const LaunchRequest&)> onLaunch;
};

}  // namespace kavro::test
