/*
 * Maps each General setting to typed reads and writes on the settings store, and groups those into
 * the batches that start-up, the Properties dialog, exit and a font change need. The type of a
 * table entry picks the store call, so the batch functions name only the value and its field.
 * Nothing is cached here: loading fills the caller's structs, and saving goes straight to the
 * store. Every value is written on its own, so a StoreError part way leaves the earlier values of
 * that batch stored.
 */
#include "settings/GeneralSettings.h"

#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

namespace kavro {

template <typename T>
T GeneralValue<T>::read(SettingsStore& store, const T& def) const {
    // The last branch takes every type that is neither text nor boolean. A boolean is decoded as
    // an integer: a stored "2" reads as true, while "true" is no number and gives def.
    if constexpr (std::is_same_v<T, QString>)
        return store.ReadString(kSectionGeneral, key(), def);
    else if constexpr (std::is_same_v<T, bool>)
        return store.ReadBool(kSectionGeneral, key(), def);
    else
        return store.ReadInteger(kSectionGeneral, key(), def);
}

template <typename T>
void GeneralValue<T>::write(SettingsStore& store, const T& value) const {
    if constexpr (std::is_same_v<T, QString>)
        store.WriteString(kSectionGeneral, key(), value);
    else if constexpr (std::is_same_v<T, bool>)
        store.WriteBool(kSectionGeneral, key(), value);
    else
        store.WriteInteger(kSectionGeneral, key(), value);
}

// The header declares these three as extern, so other files link to the code generated here; a
// further value type needs a line in both places.
template struct GeneralValue<QString>;
template struct GeneralValue<int32_t>;
template struct GeneralValue<bool>;

bool driveLetterBefore(QChar a, QChar b) {
    const QChar foldedA = a.toCaseFolded();
    const QChar foldedB = b.toCaseFolded();
    // The raw comparison decides only between cases of one letter: 'a' comes before 'B', but 'C'
    // before 'c'. Only identical characters tie, which keeps this a strict order for sorting.
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

std::optional<QString> readDataPath(SettingsStore& store) {
    // With the marker as default, a missing value and a stored marker look the same. A stored
    // empty text is still returned as a value.
    const QString stored = General::DataPath.read(store, kMissingMarker);
    if (stored == kMissingMarker) return std::nullopt;
    return stored;
}

void loadGeneral(SettingsStore& store, AppSettings& s, WindowLook& look) {
    using namespace General;
    // The current field doubles as the default, which is how a missing value leaves it unchanged.
    look.LeftPos = LeftPos.read(store, look.LeftPos);
    look.TopPos = TopPos.read(store, look.TopPos);
    s.PropLeftPos = PropLeftPos.read(store, s.PropLeftPos);
    s.PropTopPos = PropTopPos.read(store, s.PropTopPos);
    s.Drives = Drives.read(store, s.Drives);
    look.FontName = FontName.read(store, look.FontName);
    look.FontSize = FontSize.read(store, look.FontSize);
    if (const std::optional<QString> dataPath = readDataPath(store)) s.DataPath = *dataPath;
    s.FileManager = FileManager.read(store, s.FileManager);
    s.UseExplorer = UseExplorer.read(store, s.UseExplorer);
    s.CloseFormAfter = CloseFormAfter.read(store, s.CloseFormAfter);
    s.FullSearch = FullSearch.read(store, s.FullSearch);
    s.StayInTray = StayInTray.read(store, s.StayInTray);
    s.StartInTray = StartInTray.read(store, s.StartInTray);
    s.StartSmall = StartSmall.read(store, s.StartSmall);
}

void writeFirstStartDefaults(SettingsStore& store, const AppSettings& s) {
    using namespace General;
    Drives.write(store, s.Drives);
    DataPath.write(store, s.DataPath);
    FileManager.write(store, s.FileManager);
    UseExplorer.write(store, s.UseExplorer);
    CloseFormAfter.write(store, s.CloseFormAfter);
    FullSearch.write(store, s.FullSearch);
    // StartInTray and StartSmall are not written, so they stay missing and later loads keep their
    // defaults.
    StayInTray.write(store, s.StayInTray);
}

void writeSavedProperties(SettingsStore& store, const AppSettings& s) {
    using namespace General;
    Drives.write(store, s.Drives);
    DataPath.write(store, s.DataPath);
    FileManager.write(store, s.FileManager);
    UseExplorer.write(store, s.UseExplorer);
    CloseFormAfter.write(store, s.CloseFormAfter);
    StayInTray.write(store, s.StayInTray);
    StartInTray.write(store, s.StartInTray);
    StartSmall.write(store, s.StartSmall);
    FullSearch.write(store, s.FullSearch);
}

void writeExitPositions(SettingsStore& store, int32_t left, int32_t top, const AppSettings& s) {
    using namespace General;
    LeftPos.write(store, left);
    TopPos.write(store, top);
    PropLeftPos.write(store, s.PropLeftPos);
    PropTopPos.write(store, s.PropTopPos);
}

void writeChosenFont(SettingsStore& store, const QString& name, int32_t points) {
    // If the size fails to store, the new name remains beside the old size.
    General::FontName.write(store, name);
    General::FontSize.write(store, points);
}

}  // namespace kavro
