#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <string>

#include "drives/DriveLetters.h"

namespace kavro::drives {
namespace {

// The front answers for a folder only when it cleans it as the Qt programs do; every absolute
// path of up to eight characters made of separators, dots, a letter and a backslash.
TEST(CleanPath, AgreesWithQtForEveryShortAbsolutePath) {
    const char alphabet[] = {'/', '.', 'a', '\\'};
    std::string path = "/";
    std::size_t differ = 0;
    const auto visit = [&](auto& self, std::size_t left) -> void {
        const std::string qt = QDir::cleanPath(QString::fromStdString(path)).toStdString();
        if (cleanPath(path) != qt && ++differ <= 5)
            ADD_FAILURE() << path << " gives " << cleanPath(path) << ", Qt " << qt;
        if (left == 0) return;
        for (const char c : alphabet) {
            path.push_back(c);
            self(self, left - 1);
            path.pop_back();
        }
    };
    visit(visit, 8);
    EXPECT_EQ(differ, 0u);
}

// The [Drives] lines of one table as the settings store lists them, and what they map.
TEST(DriveLines, TheFirstLineOfALetterWithAFolderCounts) {
    DriveLines lines;
    for (const auto& [key, folder] : std::initializer_list<std::pair<const char*, const char*>>{
             {"C", "/"},
             {"H", ""},  // no folder: the lower-case line gives it, the letter stays reserved
             {"h", "/home/me/"},
             {"K", "/k/./a/../"},
             {"k", "/other"},
             {"R", "relative/"},  // kept as written
             {"X", ""},
             {"note", "/n"},
             {"1", "/one"},
             {"\xC4\xB1", "/dotless-i"}}) {
        lines.take(key, folder);
    }
    const Folders expected{{'C', "/"}, {'H', "/home/me"}, {'K', "/k"}, {'R', "relative/"}};
    EXPECT_EQ(lines.folders(), expected);
    std::string reserved;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (lines.reserves(c)) reserved.push_back(c);
    EXPECT_EQ(reserved, "CHKRX");
    EXPECT_TRUE(lines.reserves('x'));
}

}  // namespace
}  // namespace kavro::drives
