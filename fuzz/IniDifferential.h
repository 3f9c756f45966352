#pragma once

// The Qt-free settings reader (ini/IniFile.h) against the settings store on the same file: for
// every value the front program reads (DataPath, Entry1.., the drive letters) in every section it
// reads, a value the reader is sure of must be exactly the text the store reads, and a value it
// calls missing must be missing for the store. Used by the differential test and the fuzz target.
#include <QFile>
#include <QString>
#include <string>

#include "ini/IniFile.h"
#include "settings/SettingsStore.h"
#include "text/NameCodec.h"

namespace kavro::ini_check {

struct Section {
    const char* group;  // the reader's name
    const char* store;  // the store's section
};
inline constexpr Section kSections[] = {{"", "Kavro\\Ini\\General"},
                                        {"History", "Kavro\\Ini\\History"},
                                        {"Permanent History", "Kavro\\Ini\\Permanent History"},
                                        {"Drives", "Kavro\\Ini\\Drives"}};
inline constexpr const char* kKeys[] = {"DataPath", "Drives", "Entry1", "Entry2", "C", "c", "D"};

inline std::string printable(const std::u16string& text) {
    std::string out;
    for (const char16_t u : text) {
        if (u >= 0x20 && u < 0x7F) {
            out.push_back(static_cast<char>(u));
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "<%04X>", unsigned(u));
            out += hex;
        }
    }
    return out;
}

// Empty when the two agree on the file at path (which is read, not written); else what differs.
// unsure, when given, counts the values the reader declined.
inline std::string disagreement(const std::string& bytes, const QString& path,
                                int* unsure = nullptr) {
    const std::optional<IniFile> ini = IniFile::parse(bytes);
    if (!ini) {
        if (unsure) ++*unsure;
        return {};
    }
    const QString missing = QStringLiteral("\u0001missing");
    SettingsStore store(path);
    for (const Section& section : kSections) {
        for (const char* key : kKeys) {
            std::u16string text;
            const IniFile::Found found = ini->value(section.group, key, text);
            if (found == IniFile::Found::Unsure) {
                if (unsure) ++*unsure;
                continue;
            }
            const std::string where = std::string("[") + section.group + "] " + key + ": ";
            QString stored;
            try {
                stored = store.ReadString(QString::fromLatin1(section.store),
                                          QString::fromLatin1(key), missing);
            } catch (const StoreError& e) {
                return where + "the store fails (" + e.what() + "), the reader does not";
            }
            const std::u16string storeText(reinterpret_cast<const char16_t*>(stored.utf16()),
                                           static_cast<std::size_t>(stored.size()));
            if (found == IniFile::Found::Missing && stored != missing)
                return where + "missing for the reader, \"" + printable(storeText) +
                       "\" for the store";
            if (found == IniFile::Found::Value && storeText != text)
                return where + "\"" + printable(text) + "\" for the reader, \"" +
                       printable(storeText) + "\" for the store";
        }
    }
    return {};
}

}  // namespace kavro::ini_check
