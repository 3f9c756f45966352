#include "ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "posix/UniqueFd.h"
#include "text/NameCodec.h"

namespace kavro {

namespace {

// The characters QSettings writes in a key or section name without escaping them.
bool plainNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Text of UTF-8 lines (newlines only, no other control characters, no U+FEFF): what the
// lines and values below are read as is then exactly what Qt reads.
bool plainUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\n') return false;
        char32_t cp = 0;
        const std::size_t length = decodeUtf8(bytes, i, cp);
        // U+FEFF: Qt drops it where a value's text begins, as a byte-order mark.
        if (length == 0 || cp == 0xFEFF) return false;
        i += length;
    }
    return true;
}

// One logical line from pos, as QSettings splits the file: a newline outside quotes ends it, so
// does a ";" that does not start it (what follows is a comment); a backslash takes the next
// character with it; a line that starts with ";" is a comment and is skipped. equals receives the
// position of the first "=" outside quotes, or npos.
bool nextLine(std::string_view data, std::size_t& pos, std::size_t& start, std::size_t& length,
              std::size_t& equals) {
    const std::size_t n = data.size();
    bool inQuotes = false;
    equals = std::string_view::npos;
    start = pos;
    while (start < n && (data[start] == ' ' || data[start] == '\n')) ++start;
    std::size_t i = start;
    while (i < n) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
        } else if (c == '\n') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < n && data[i] != '\n') ++i;
                while (i < n && (data[i] == ' ' || data[i] == '\n')) ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    length = i - start;
    return length > 0;
}

// A section header's name as QSettings decodes it: General (any case) is the top level, ""; a
// blank is written as %20. Anything else escaped is declined.
std::optional<std::string> sectionName(std::string_view line) {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos || !trimmed(line.substr(close + 1)).empty())
        return std::nullopt;
    const std::string_view name = trimmed(line.substr(1, close - 1));
    if (name.size() == 7) {
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(c | 0x20);
        if (lower == "general") return std::string();
    }
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 3, "%20") == 0) {
            decoded.push_back(' ');
            i += 2;
        } else if (plainNameChar(name[i]) || name[i] == ' ') {
            decoded.push_back(name[i]);
        } else {
            return std::nullopt;
        }
    }
    if (decoded.empty()) return std::nullopt;
    return decoded;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char16_t simpleEscape(char c) {
    switch (c) {
        case 'a':
            return u'\a';
        case 'b':
            return u'\b';
        case 'f':
            return u'\f';
        case 'n':
            return u'\n';
        case 'r':
            return u'\r';
        case 't':
            return u'\t';
        case 'v':
            return u'\v';
        case '"':
            return u'"';
        case '?':
            return u'?';
        case '\'':
            return u'\'';
        case '\\':
            return u'\\';
        default:
            return 0;
    }
}

void chopBlanks(std::u16string& text, std::size_t limit) {
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
}

// The text of a value as QSettings unescapes it: blanks before it skipped, quotes removed,
// escapes decoded, blanks after it dropped unless quoted or escaped. false for what this reader
// does not decode: a comma outside quotes (QSettings reads a list), octal escapes, an escaped line
// end, a backslash or "\x" at the end.
bool unescapedText(std::string_view raw, std::u16string& out) {
    out.clear();
    const std::size_t n = raw.size();
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    };
    skipBlanks();
    std::size_t chopLimit = 0;
    bool inQuotes = false;
    bool quoted = false;
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            if (i + 1 >= n) return false;
            const char e = raw[i + 1];
            i += 2;
            if (const char16_t plain = simpleEscape(e)) {
                out.push_back(plain);
            } else if (e == 'x' && i < n && hexValue(raw[i]) >= 0) {
                uint16_t unit = 0;
                for (; i < n && hexValue(raw[i]) >= 0; ++i)
                    unit = static_cast<uint16_t>((unit << 4) + hexValue(raw[i]));
                out.push_back(unit);
            } else {
                return false;
            }
            chopLimit = out.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = out.size();
            }
        } else if (c == ',' && !inQuotes) {
            return false;
        } else {
            std::size_t j = i + 1;
            while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
            appendText(out, raw.substr(i, j - i));
            i = j;
        }
    }
    if (!quoted) chopBlanks(out, chopLimit);
    return true;
}

}  // namespace

std::optional<IniFile> IniFile::parse(std::string_view data) {
    if (!plainUtf8(data)) return std::nullopt;
    IniFile file;
    std::string group;
    std::size_t pos = 0, start = 0, length = 0, equals = 0;
    while (nextLine(data, pos, start, length, equals)) {
        const std::string_view line = data.substr(start, length);
        if (line.front() == '[') {
            std::optional<std::string> name = sectionName(line);
            if (!name) return std::nullopt;
            group = std::move(*name);
            continue;
        }
        if (equals == std::string_view::npos) {
            if (line.front() == ';') continue;
            return std::nullopt;  // QSettings reports a format error and reads on
        }
        const std::string_view key = trimmed(data.substr(start, equals - start));
        if (key.empty() || !std::all_of(key.begin(), key.end(), plainNameChar)) return std::nullopt;
        const std::string_view value = data.substr(equals + 1, start + length - equals - 1);
        const auto [it, inserted] =
            file.m_values.try_emplace({group, std::string(key)}, Raw{std::string(value)});
        if (!inserted) it->second.twice = true;
    }
    return file;
}

IniFile::Found IniFile::value(const std::string& group, const std::string& key,
                              std::u16string& text) const {
    const auto it = m_values.find({group, key});
    if (it == m_values.end()) return Found::Missing;
    if (it->second.twice || !unescapedText(it->second.value, text)) return Found::Unsure;
    if (text.empty() || text[0] != u'@') return Found::Value;
    if (text.compare(0, 2, u"@@") == 0) {
        text.erase(0, 1);
        return Found::Value;
    }
    const std::u16string_view prefix = u"@ByteArray(";
    if (text.size() < prefix.size() + 1 || text.compare(0, prefix.size(), prefix) != 0 ||
        text.back() != u')')
        return Found::Unsure;
    std::string bytes;
    for (std::size_t i = prefix.size(); i + 1 < text.size(); ++i) {
        if (text[i] > 0xFF) return Found::Unsure;  // Qt would make it "?"
        bytes.push_back(static_cast<char>(text[i]));
    }
    text = bytesToText(bytes);
    return Found::Value;
}

std::optional<IniFile> IniFile::load(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = file.get();
    if (fd < 0) return errno == ENOENT ? parse(std::string_view()) : std::nullopt;
    std::string bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[1 << 14];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (!ok) return std::nullopt;
    return parse(bytes);
}

}  // namespace kavro
