#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

// The folders the user leaves out of the index, as the [Exclude] group of the drive table
// holds them (Names= folder names with * and ? wildcards, Paths= native absolute folders), in
// native bytes, empty entries dropped.
struct ExcludeLists {
    std::vector<std::string> names;
    std::vector<std::string> paths;
};

// Reads the [Exclude] group of the drive table at iniPath; a missing file or group gives empty
// lists. nullopt, with error set to a sentence for the user, when the file cannot be read, is
// damaged, or the group holds a line other than Names and Paths or a value that is not text:
// a build must then not start, since it would index what the user wanted left out.
std::optional<ExcludeLists> readExcludeLists(const QString& iniPath, QString& error);

// Gives a drive table that was just written for the first time an empty [Exclude] group and, at
// its top, a comment on what the group takes, with a few names worth leaving out (not switched
// on). Later rewrites of the file by QSettings drop the comment; the group stays.
void writeExcludeTemplate(const QString& iniPath);

}  // namespace kavro
