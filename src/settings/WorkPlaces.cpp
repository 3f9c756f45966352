/*
 * Collects the folders of both history sections through one store handle, History first and in
 * entry order; a folder listed twice is returned twice.
 */
#include "WorkPlaces.h"

#include <optional>
#include <utility>

#include "platform/DriveTable.h"
#include "platform/PathCodec.h"
#include "settings/SettingsStore.h"

namespace kavro {

std::vector<std::string> workPlaces(const DriveTable& drives) {
    std::vector<std::string> places;
    SettingsStore store;
    for (const auto& [section, entries] :
         {std::pair(kSectionHistory, 10), std::pair(kSectionPermanentHistory, 5)}) {
        for (int n = 1; n <= entries; ++n) {
            const QString folder = store.ReadString(section, entryName(n), QString());
            // A gap does not end the list: with Entry2 empty, Entry3 is still read.
            if (folder.isEmpty() || folder == kMissingMarker) continue;
            if (const std::optional<QString> native = NativePath(folder, drives))
                places.push_back(toNativeBytes(*native).toStdString());
        }
    }
    return places;
}

}  // namespace kavro
