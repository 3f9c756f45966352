#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "platform/Launcher.h"

namespace kavro::test {

// Records every launch instead of starting anything.
class RecordingLauncher final : public Launcher {
  public:
    LaunchResult launch(const LaunchRequest& request) override {
        requests.push_back(request);
        if (onLaunch) onLaunch(request);
        return outcome;
    }
    QStringList commandLines() const;
    QStringList paths() const;
    void clear() { requests.clear(); }

    std::vector<LaunchRequest> requests;
    // Runs at each launch (for looking at the window at that moment).
    std::function<void(const LaunchRequest&)> onLaunch;
    // What every launch reports (started, unless a test says otherwise).
    LaunchResult outcome;
};

}  // namespace kavro::test
