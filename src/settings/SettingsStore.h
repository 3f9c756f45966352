#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace kavro {

// Section paths and the missing-value marker. A section "Kavro\Ini\X" is the INI group [X].
inline const QString kSectionGeneral = QStringLiteral("Kavro\\Ini\\General");
inline const QString kSectionHistory = QStringLiteral("Kavro\\Ini\\History");
inline const QString kSectionPermanentHistory = QStringLiteral("Kavro\\Ini\\Permanent History");
inline const QString kSectionSbutton = QStringLiteral("Kavro\\Ini\\Sbutton");
inline const QString kSectionMbutton1 = QStringLiteral("Kavro\\Ini\\Mbutton1");
inline const QString kSectionMbutton2 = QStringLiteral("Kavro\\Ini\\Mbutton2");
inline const QString kMissingMarker = QStringLiteral("ErRoR");

// "Entry" followed by n in decimal.
QString entryName(int n);

// Values of one section by name, in the order they are written.
using NamedTexts = QList<std::pair<QString, QString>>;
// Entry1 to EntryN holding the texts in order: a list section as one write.
NamedTexts entryList(const QStringList& texts);

// A store failure; what() is the user's text, e.g. "Failed to set data for 'Entry3'".
class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// One handle on the per-user settings file (INI, QSettings). Open one per operation and let it
// go at the operation's end. Every write reaches the file before it returns and throws
// StoreError when it cannot; values written before a failure stay written, and a failed value
// does not show in later reads.
//
// Sections are "Kavro\Ini\<name>" only: General is the INI group [General], the others the
// group of their name as QSettings escapes it ([Permanent%20History]). Reads of anything else
// give the default; writes throw "Failed to create key <section>".
//
// Texts are stored as they are. A text with lone surrogates (folder-name bytes that are not
// UTF-8) is stored as its bytes, @ByteArray(...), and reads back unchanged. A hand-edited value
// that QSettings splits at its commas reads as the line the user wrote (explorer.exe /n,/e,)
// and is stored back as that text by the next write. A value of another kind (@Rect, @Point,
// ...) throws "Invalid data type for '<name>'"; one that cannot be decoded (@Invalid())
// throws "Failed to get data for '<name>'".
//
// Before the first write of a handle the file is checked: when QSettings' rewrite of it would
// lose something the user had (a comment, a line it cannot parse, an empty section, one of two
// values of a key, bytes that are not UTF-8, a value it reads differently from how it is
// written), the original is first copied to Kavro.ini.damaged (or the first free .damaged.1,
// ...), unless one of these already holds exactly that content. A rewrite that only changes the
// order, blank lines or blanks around "=" leaves no copy. A file that exists but cannot be read is
// never written over: its reads give the defaults and its writes throw. Neither is anything that
// is not a regular file (a FIFO, a folder): it is not even opened, see fileProblem().
class SettingsStore final {
  public:
    // The file is $XDG_CONFIG_HOME/Kavro/Kavro.ini unless a path is given.
    SettingsStore();
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    static QString defaultIniPath();
    QString filePath() const;

    QString ReadString(const QString& section, const QString& name, const QString& def);
    void WriteString(const QString& section, const QString& name, const QString& text);
    // Several values of one section in one rewrite of the file: all of them reach it, or none
    // does and StoreError names the first value. A list (the history, the S buttons, a group)
    // is so never on disk half old and half new.
    void WriteStrings(const QString& section, const NamedTexts& values);
    int32_t ReadInteger(const QString& section, const QString& name, int32_t def);
    void WriteInteger(const QString& section, const QString& name, int32_t value);
    bool ReadBool(const QString& section, const QString& name, bool def);
    void WriteBool(const QString& section, const QString& name, bool value);
    // A missing section is no error; a failed erase throws "Failed to set data for '<section>'".
    void EraseSection(const QString& section);

    // True when the section holds at least one value (first start: General is absent).
    bool hasSection(const QString& section);

    // Why the file cannot be used, naming it ("cannot read <path>: it is not a regular file",
    // "cannot read <path>: Permission denied"); empty when it can, or does not exist yet.
    QString fileProblem() const;

  private:
    struct Impl;
    Impl* m_impl;
};

// The integer encoding: leading blanks skipped, optional sign and decimal digits, or "$" / "0x"
// and at most eight hexadecimal digits (a 32-bit pattern); the whole text must be consumed.
bool decodeStoredInteger(const QString& text, int32_t& value);

}  // namespace kavro
