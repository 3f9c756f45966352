#pragma once

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace kavro::test {

// The first of the programs that is not an executable on PATH; empty when all are there.
inline std::string missingTool(std::initializer_list<const char*> tools) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (const char* tool : tools) {
        bool found = false;
        for (std::size_t begin = 0; !found && begin <= dirs.size();) {
            std::size_t end = dirs.find(':', begin);
            if (end == std::string::npos) end = dirs.size();
            const std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
            found = ::access((dir + "/" + tool).c_str(), X_OK) == 0;
            begin = end + 1;
        }
        if (!found) return tool;
    }
    return {};
}

// What a test that cannot run without the tool says as it fails; the shell tests say the same
// (require-tools.sh).
inline std::string notInstalled(const std::string& tool) {
    return "failed: " + tool + " is not installed (script/bootstrap --test installs it)";
}

}  // namespace kavro::test

// Fails the test (GTEST_FAIL) unless every program named is installed: script/bootstrap --test
// installs them all, so a missing one is never counted as a pass or a skip.
#define KAVRO_REQUIRE_TOOLS(...)                                                    \
    if (const std::string kavroMissing = ::kavro::test::missingTool({__VA_ARGS__}); \
        !kavroMissing.empty())                                                      \
    GTEST_FAIL() << ::kavro::test::notInstalled(kavroMissing)
