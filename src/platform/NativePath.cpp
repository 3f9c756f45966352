/*
 * Adapts the Qt-free path rules in drives/ to QString and DriveTable: text becomes native bytes,
 * the rules work on those with the table's folders, and a changed result is decoded back.
 */
#include "platform/NativePath.h"

#include <QString>

#include "drives/DriveLetters.h"
#include "drives/NativePath.h"
#include "platform/DriveTable.h"
#include "platform/PathCodec.h"

namespace kavro {

drives::FolderOf folderOf(const DriveTable& table) {
    return [&table](char letter) -> std::optional<std::string> {
        // The letter is looked up in upper case, so c and C give the same folder.
        const auto it = table.folders().find(drives::upperLetter(letter));
        if (it == table.folders().end()) return std::nullopt;
        return it->second;
    };
}

std::string foldedName(std::string_view name) {
    return toNativeString(fromNativeBytes(name).toCaseFolded());
}

void setNativePathFolderReadObserver(std::function<void(const QByteArray&)> observer) {
    // An empty function has to become nullptr here: wrapped in the lambda below it would count as
    // set, and calling it would throw std::bad_function_call.
    if (!observer) return drives::setFolderReadObserver(nullptr);
    drives::setFolderReadObserver([observer = std::move(observer)](const std::string& dir) {
        observer(QByteArray(dir.data(), static_cast<qsizetype>(dir.size())));
    });
}

// A path the rules leave as it is comes back as the very text given.
std::optional<QString> NativePath(const QString& path, const DriveTable& table) {
    const std::string bytes = toNativeString(path);
    if (!drives::hasDrivePrefix(bytes)) return path;
    const std::optional<std::string> native =
        drives::nativePath(bytes, folderOf(table), foldedName);
    // Text without a drive prefix has already returned, so nullopt means a drive path that the
    // rules could not turn into a native one.
    if (!native) return std::nullopt;
    return fromNativeBytes(*native);
}

QString toDrivePath(const QString& nativePath, const DriveTable& table) {
    const std::string bytes = toNativeString(nativePath);
    const std::string drivePath = drives::toDrivePath(bytes, table.folders());
    return drivePath == bytes ? nativePath : fromNativeBytes(drivePath);
}

}  // namespace kavro
