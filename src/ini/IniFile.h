#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavro {

// The values of a settings file as QSettings (IniFormat) and the settings store read them, for the
// files QSettings itself writes: sections, keys of letters, digits, "_", "-" and ".", values with
// QSettings' quoting and escapes (\\, \", \n, \xHH, ...), @ByteArray(...) and @@.
//
// The reader is sure or it declines: parse() gives nothing for a file with anything it might read
// differently from Qt (bytes that are not UTF-8, control characters, a line QSettings cannot parse,
// a key with an escape, a section name it does not know how Qt decodes), and value() says Unsure
// for a value it does not read exactly (a comma list, octal escapes, @Variant, a key given twice).
// A caller that meets either asks the Qt program instead; its answers never rest on a guess.
class IniFile final {
  public:
    static std::optional<IniFile> parse(std::string_view bytes);
    // parse() of the file at path; a missing file reads as an empty one. Nothing when it cannot
    // be read or is not a regular file: it is opened without waiting (a FIFO in its place would
    // otherwise hold the reader until someone writes to it) and checked on the open descriptor.
    static std::optional<IniFile> load(const std::string& path);

    enum class Found { Missing, Value, Unsure };
    // group "" is [General]; others are decoded ("Permanent History" for [Permanent%20History]).
    // text receives what the settings store reads: the text, or for @ByteArray(...) the text of
    // those bytes by the folder-name codec.
    Found value(const std::string& group, const std::string& key, std::u16string& text) const;

  private:
    struct Raw {
        std::string value;  // the bytes after "=", to the end of the line
        bool twice = false;
    };
    std::map<std::pair<std::string, std::string>, Raw> m_values;
};

}  // namespace kavro
