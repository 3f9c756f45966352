#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace kavro {

class SettingsStore;
struct AppSettings;

// One value of the section "Kavro\Ini\General", read and written as T: QString (text), int32_t
// (integer) or bool (boolean), in the store's encodings.
template <typename T>
struct GeneralValue {
    const char* name;

    QString key() const { return QLatin1String(name); }
    T read(SettingsStore& store, const T& def) const;
    void write(SettingsStore& store, const T& value) const;
};

extern template struct GeneralValue<QString>;
extern template struct GeneralValue<int32_t>;
extern template struct GeneralValue<bool>;

// A value with a default of its own. A text's default is a Latin-1 literal, so the table is
// built at compile time.
template <typename T>
struct GeneralValueWithDefault : GeneralValue<T> {
    std::conditional_t<std::is_same_v<T, QString>, const char*, T> def;

    using GeneralValue<T>::read;
    T defaultValue() const { return T(def); }
    T read(SettingsStore& store) const { return GeneralValue<T>::read(store, defaultValue()); }
};

// Every value of the General section, each with its name, its type and its default. AppSettings
// (one field per value, named after it) takes its initial values from here.
namespace General {
// The window's place and font; their defaults are the window's own designed place and font.
inline constexpr GeneralValue<int32_t> LeftPos{"LeftPos"};
inline constexpr GeneralValue<int32_t> TopPos{"TopPos"};
inline constexpr GeneralValue<QString> FontName{"FontName"};
inline constexpr GeneralValue<int32_t> FontSize{"FontSize"};
// The values of the running copy.
inline constexpr GeneralValueWithDefault<int32_t> PropLeftPos{{"PropLeftPos"}, 225};
inline constexpr GeneralValueWithDefault<int32_t> PropTopPos{{"PropTopPos"}, 209};
inline constexpr GeneralValueWithDefault<QString> Drives{{"Drives"}, "C"};
// Missing (or holding the missing-value marker): the default data folder (defaultDataPath).
inline constexpr GeneralValue<QString> DataPath{"DataPath"};
inline constexpr GeneralValueWithDefault<QString> FileManager{{"FileManager"},
                                                              "explorer.exe /n,/e,"};
inline constexpr GeneralValueWithDefault<bool> UseExplorer{{"UseExplorer"}, false};
inline constexpr GeneralValueWithDefault<bool> CloseFormAfter{{"CloseFormAfter"}, true};
inline constexpr GeneralValueWithDefault<bool> FullSearch{{"FullSearch"}, false};
inline constexpr GeneralValueWithDefault<bool> StayInTray{{"StayInTray"}, true};
inline constexpr GeneralValueWithDefault<bool> StartInTray{{"StartInTray"}, false};
inline constexpr GeneralValueWithDefault<bool> StartSmall{{"StartSmall"}, false};
}  // namespace General

// The values of the General section that the window keeps itself instead of in AppSettings.
struct WindowLook {
    int32_t LeftPos = 0;
    int32_t TopPos = 0;
    QString FontName;
    int32_t FontSize = 0;
};

// The order of the drive letters in the Properties dialog's lists, and so in the Drives value
// its Save writes: by letter without regard to case, an upper-case letter before its lower case.
bool driveLetterBefore(QChar a, QChar b);

// The stored DataPath; none when it is missing or holds the missing-value marker.
std::optional<QString> readDataPath(SettingsStore& store);

// Start-up: reads every General value, in the order LeftPos, TopPos, PropLeftPos, PropTopPos,
// Drives, FontName, FontSize, DataPath, FileManager, UseExplorer, CloseFormAfter, FullSearch,
// StayInTray, StartInTray, StartSmall. A missing value keeps what `settings` or `look` holds
// (DataPath too, so the caller sets it to the default data folder first). Each field is set as
// its value is read: a store error stops the reading there with the values before it taken.
void loadGeneral(SettingsStore& store, AppSettings& settings, WindowLook& look);

// The first start: the values just read, which are then the defaults, in the order Drives,
// DataPath, FileManager, UseExplorer, CloseFormAfter, FullSearch, StayInTray.
void writeFirstStartDefaults(SettingsStore& store, const AppSettings& settings);

// The Properties dialog's Save: Drives, DataPath, FileManager, UseExplorer, CloseFormAfter,
// StayInTray, StartInTray, StartSmall, FullSearch.
void writeSavedProperties(SettingsStore& store, const AppSettings& settings);

// The real exit: LeftPos and TopPos of the window, then PropLeftPos and PropTopPos.
void writeExitPositions(SettingsStore& store, int32_t left, int32_t top,
                        const AppSettings& settings);

// "Change font": FontName, then FontSize in points.
void writeChosenFont(SettingsStore& store, const QString& name, int32_t points);

}  // namespace kavro
