#pragma once

#include <chrono>
#include <functional>

namespace kavro {

// Calls update now and then once per interval, sleeping in between, until SIGINT, SIGTERM or
// SIGHUP arrives: they are blocked in the calling thread (and in the threads it starts) and read
// from a descriptor, so a signal during an update ends the loop once that update is done, with
// the index whole. Returns the signal that ended it.
int runWatchLoop(const std::function<void()>& update, std::chrono::milliseconds interval);

}  // namespace kavro
