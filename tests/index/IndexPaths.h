#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "index/IndexFile.h"

namespace kavro::test {

// Every record's path of the index file, in file order.
inline std::vector<std::string> indexPaths(const std::string& indexPath) {
    MappedIndex mapped(indexPath);
    const IndexView view = mapped.view();
    std::vector<std::string> paths;
    view.forEachFolderPath([&paths](const std::string& path) { paths.push_back(path); });
    return paths;
}

// Whether the reference walk leaves out the folder name (its lstat is st) besides the dot-named
// ones.
using LeftOut = std::function<bool(const std::string& name, const struct stat& st)>;

// The records a build must write below the folder native (drive form drivePath), found
// independently of the walkers: readdir delivers what getdents delivers, lstat tells folders from
// the rest; names that begin with a dot, and the folders leftOut names, go with everything below.
inline void referenceWalk(const std::string& native, const std::string& drivePath,
                          std::vector<std::string>& out, const LeftOut& leftOut = {}) {
    DIR* dir = ::opendir(native.c_str());
    ASSERT_NE(dir, nullptr) << native;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name[0] == '.') continue;
        struct stat st {};
        ASSERT_EQ(::lstat((native + "/" + name).c_str(), &st), 0);
        if (!S_ISDIR(st.st_mode) || (leftOut && leftOut(name, st))) continue;
        const std::string child =
            drivePath.back() == '\\' ? drivePath + name : drivePath + "\\" + name;
        out.push_back(child);
        referenceWalk(native + "/" + name, child, out, leftOut);
    }
    ::closedir(dir);
}

}  // namespace kavro::test
