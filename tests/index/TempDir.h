/*
 * Gives tests a scratch folder that lives as long as its object, and helpers that read and write a
 * whole file as raw bytes.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kavro::test {

// A private folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir final {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the six X in place, so the pattern must be a writable string. An empty
        // TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavro-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        // With an error code, remove_all reports filesystem errors there instead of throwing out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kavro::test
