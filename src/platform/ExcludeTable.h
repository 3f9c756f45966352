#pragma once

#include <QString>
#include <QStringList>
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
    // Sentences for standard error: a line whose value a semicolon cut short (what follows is
    // a comment, so an entry written there is not in the list).
    QStringList notes;
};

// Reads the [Exclude] group of the drive table at iniPath; a missing file or group gives empty
// lists. nullopt, with error set to a sentence for the user, when the file cannot be read, is
// damaged, or the group is not read as it stands: a line other than Names and Paths, a value
// that is not text, a Names= or Paths= line given twice, the group given twice or in another
// case. A build must then not start, since it would index what the user wanted left out.
std::optional<ExcludeLists> readExcludeLists(const QString& iniPath, QString& error);

// Gives a drive table that was just written for the first time an empty [Exclude] group and, at
// its top, a comment on what the group takes, with a few names worth leaving out (not switched
// on). Later rewrites of the file by QSettings drop the comment; the group stays.
void writeExcludeTemplate(const QString& iniPath);

}  // namespace kavro
