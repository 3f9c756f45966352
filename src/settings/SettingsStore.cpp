#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "drives/DataPlace.h"
#include "platform/PathCodec.h"
#include "platform/SettingsFile.h"
#include "settings/SurrogateEscape.h"

namespace kavro {

namespace {

const QString kSectionPrefix = QStringLiteral("Kavro\\Ini\\");
const QString kGeneralName = QStringLiteral("General");
// A text with lone surrogates that have no byte form is kept as its raw UTF-16 under this key.
const QString kUtf16Key = QStringLiteral("utf16");
constexpr int kMaxBackups = 100;

QString setDataFailed(const QString& name) {
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

// "Kavro\Ini\X" is the INI group X; General is QSettings' top level, which it writes as
// [General] (a group named General would become [%General]).
bool groupOf(const QString& section, QString& group) {
    if (!section.startsWith(kSectionPrefix)) return false;
    const QString name = section.mid(kSectionPrefix.size());
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
        return false;
    group = name == kGeneralName ? QString() : name;
    return true;
}

bool validValueName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

QString keyOf(const QString& group, const QString& name) {
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

QByteArray readAllBytes(const QString& path, bool& ok) {
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

bool writeAllBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(bytes) == bytes.size();
    return file.flush() && written;
}

// The text a user wrote on a line that QSettings split at its commas (an unquoted value such as
// explorer.exe /n,/e,). QSettings trims blanks around each part, so the original line is looked
// up in the file and taken when it splits into exactly these parts; otherwise the parts are
// joined with ", ".
QString listText(const QByteArray& fileBytes, const QString& group, const QString& name,
                 const QStringList& parts) {
    const QString wantedHeader = group.isEmpty() ? kGeneralName : group;
    QString escapedHeader = wantedHeader;
    escapedHeader.replace(QLatin1Char(' '), QStringLiteral("%20"));
    QString found;
    bool inSection = false;
    for (const QByteArray& rawLine : fileBytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString header = line.mid(1, line.size() - 2);
            inSection = header == wantedHeader || header == escapedHeader;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0 || line.left(eq).trimmed() != name) continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\\'))) continue;
        QStringList split = value.split(QLatin1Char(','));
        for (QString& part : split) part = part.trimmed();
        if (split == parts) found = value;
    }
    return found.isNull() ? parts.join(QStringLiteral(", ")) : found;
}

// The lines of an INI file as QSettings understands them: section headers and key lines.
struct IniLines {
    QSet<QString> sections;  // header names, decoded
    // (section, key) to the value as written, blanks around it removed; keys before any header
    // belong to General, as QSettings reads them.
    std::map<std::pair<QString, QString>, QByteArray> values;
    bool other = false;  // a comment, a line QSettings cannot parse, or a key given twice
};

QString decodedName(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

IniLines scanIni(const QByteArray& bytes) {
    IniLines lines;
    QString section = kGeneralName;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                lines.other = true;
                continue;
            }
            section = decodedName(line.mid(1, line.size() - 2));
            lines.sections.insert(section);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = eq < 0 ? QByteArray() : line.left(eq).trimmed();
        if (key.isEmpty() || key.startsWith(';') || key.startsWith('#')) {
            lines.other = true;
            continue;
        }
        const QByteArray value = line.mid(eq + 1).trimmed();
        const auto [it, inserted] = lines.values.try_emplace({section, decodedName(key)}, value);
        if (!inserted && it->second != value) lines.other = true;  // only one of them is kept
    }
    return lines;
}

// Text, lines and blanks only: no NUL or other control bytes, nothing that is not UTF-8.
bool plainText(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    }
    return QByteArrayView(bytes).isValidUtf8();
}

// A value QSettings reads exactly as it stands (commas included: the store reads such a value
// back as the line's text). Backslashes, quotes, ";" (which starts a comment) and a leading "@"
// are read differently from how they are written.
bool readsAsWritten(const QByteArray& value) {
    return !value.contains('\\') && !value.contains('"') && !value.contains(';') &&
           !value.startsWith('@');
}

// Whether QSettings' rewrite of the file drops something the user had in it: a comment or a line
// it could not parse, a section without values, one of two values given for a key, bytes that
// are not text, or a value it reads differently from how it was written. Order, blank lines,
// blanks around "=" and QSettings' own escaping of names lose nothing.
bool rewriteLoses(const QByteArray& original, const QByteArray& rewritten) {
    if (original == rewritten) return false;
    if (!plainText(original)) return true;
    const IniLines before = scanIni(original);
    const IniLines after = scanIni(rewritten);
    if (before.other) return true;
    for (const QString& section : before.sections)
        if (!after.sections.contains(section)) return true;
    for (const auto& [key, value] : before.values) {
        const auto it = after.values.find(key);
        if (it == after.values.end()) return true;
        if (it->second != value && !readsAsWritten(value)) return true;
    }
    return false;
}

QString utf16Text(const QByteArray& raw) {
    return QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
}

// Plain text is stored as it is. A text with lone surrogates (raw folder-name bytes that are not
// UTF-8) cannot be written as INI text, so it is stored as its bytes, which QSettings writes as
// @ByteArray(...) and reads back as a byte array; one without a byte form as its raw UTF-16.
QVariant storedValue(const QString& text) {
    if (!hasLoneSurrogate(text)) return text;
    const QByteArray bytes = escapedToBytes(text);
    if (bytesToEscaped(bytes) == text) return bytes;
    QVariantMap raw;
    raw.insert(kUtf16Key, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    return raw;
}

}  // namespace

QString entryName(int n) { return QStringLiteral("Entry") + QString::number(n); }

NamedTexts entryList(const QStringList& texts) {
    NamedTexts values;
    for (qsizetype i = 0; i < texts.size(); ++i)
        values.append({entryName(static_cast<int>(i + 1)), texts[i]});
    return values;
}

struct SettingsStore::Impl {
    QString path;
    // Null while the file is refused (see fileProblem): QSettings is never given it.
    std::unique_ptr<QSettings> settings;
    QString problem;
    // The file exists but could not be read: writing would replace it with what little was read.
    bool unreadable = false;
    bool preparedForWrite = false;

    explicit Impl(const QString& iniPath) : path(iniPath) { open(); }

    void open() {
        problem = settingsFileProblem(path);
        if (!problem.isEmpty()) {
            settings.reset();
            unreadable = true;
            return;
        }
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        unreadable = settings->status() == QSettings::AccessError && QFileInfo::exists(path);
    }

    QString fileBytesListText(const QString& group, const QString& name, const QStringList& parts) {
        bool ok = false;
        const QByteArray bytes = readAllBytes(path, ok);
        return listText(bytes, group, name, parts);
    }

    // Never a null string: an empty stored text is a value, unlike a missing one.
    QString textOf(const QString& group, const QString& name, const QVariant& value) {
        QString text = anyTextOf(group, name, value);
        return text.isNull() ? QStringLiteral("") : text;
    }

    QString anyTextOf(const QString& group, const QString& name, const QVariant& value) {
        if (!value.isValid())
            throw StoreError(QStringLiteral("Failed to get data for '%1'").arg(name));
        switch (value.typeId()) {
            case QMetaType::QString:
                return value.toString();
            case QMetaType::QByteArray:
                return bytesToEscaped(value.toByteArray());
            case QMetaType::QStringList:
                return fileBytesListText(group, name, value.toStringList());
            case QMetaType::QVariantMap: {
                const QVariant raw = value.toMap().value(kUtf16Key);
                if (raw.typeId() == QMetaType::QByteArray && raw.toByteArray().size() % 2 == 0)
                    return utf16Text(raw.toByteArray());
                break;
            }
            default:
                break;
        }
        throw StoreError(QStringLiteral("Invalid data type for '%1'").arg(name));
    }

    // Copies the file aside when QSettings' rewrite would lose something the user had in it
    // (see rewriteLoses), so a write never throws it away; the same content is never copied
    // twice. Returns false when the copy could not be made.
    bool backUpIfRewriteLoses() {
        bool ok = false;
        const QByteArray original = readAllBytes(path, ok);
        if (!ok || original.isEmpty()) return true;
        // The scratch copy lives beside the file: if that folder takes no files, the write
        // itself cannot succeed either.
        QTemporaryDir scratch(QFileInfo(path).absolutePath() +
                              QStringLiteral("/.Kavro-probe-XXXXXX"));
        if (!scratch.isValid()) return false;
        const QString probePath = scratch.filePath(QStringLiteral("probe.ini"));
        if (!writeAllBytes(probePath, original)) return false;
        {
            QSettings probe(probePath, QSettings::IniFormat);
            const QString probeKey = QStringLiteral("KavroProbe/Probe");
            // QSettings writes only what changed; adding and then removing a key in two
            // syncs leaves exactly its rewrite of the original content.
            probe.setValue(probeKey, 1);
            probe.sync();
            probe.remove(probeKey);
            probe.sync();
        }
        bool probeOk = false;
        const QByteArray rewritten = readAllBytes(probePath, probeOk);
        if (probeOk && !rewriteLoses(original, rewritten)) return true;
        QString freeSlot;
        for (int n = 0; n < kMaxBackups; ++n) {
            const QString backup = path + QStringLiteral(".damaged") +
                                   (n == 0 ? QString() : QStringLiteral(".%1").arg(n));
            if (!QFileInfo::exists(backup)) {
                if (freeSlot.isEmpty()) freeSlot = backup;
                continue;
            }
            bool backupOk = false;
            if (readAllBytes(backup, backupOk) == original && backupOk) return true;
        }
        return !freeSlot.isEmpty() && writeAllBytes(freeSlot, original);
    }

    // Values that QSettings parsed as lists are stored back as the text they read as, so the
    // rewrite keeps what the user wrote instead of QSettings' list form.
    void storeListsAsText() {
        bool ok = false;
        const QByteArray bytes = readAllBytes(path, ok);
        for (const QString& key : settings->allKeys()) {
            if (key.isEmpty() || key.endsWith(QLatin1Char('/'))) continue;
            const QVariant value = settings->value(key);
            if (value.typeId() != QMetaType::QStringList) continue;
            const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
            const QString group = slash < 0 ? QString() : key.left(slash);
            const QString name = key.mid(slash + 1);
            settings->setValue(key, listText(bytes, group, name, value.toStringList()));
        }
    }

    void prepareWrite(const QString& failName) {
        if (unreadable) throw StoreError(setDataFailed(failName));
        if (preparedForWrite) return;
        if (!backUpIfRewriteLoses()) throw StoreError(setDataFailed(failName));
        storeListsAsText();
        preparedForWrite = true;
    }

    // The values of the keys a write is about to change, to put back when the write fails.
    using Snapshot = std::vector<std::pair<QString, std::optional<QVariant>>>;

    Snapshot snapshot(const QStringList& keys) const {
        Snapshot saved;
        for (const QString& key : keys) {
            saved.emplace_back(key, settings->contains(key)
                                        ? std::optional<QVariant>(settings->value(key))
                                        : std::nullopt);
        }
        return saved;
    }

    // Reads what really is on disk. A second QSettings on the same path would answer from the
    // in-process cache that every handle on the file shares, and so would see a value that never
    // reached the disk; a private copy of the bytes under another name is read afresh.
    bool fileOnDiskHolds(const std::function<bool(QSettings&)>& holds) const {
        bool ok = false;
        const QByteArray bytes = readAllBytes(path, ok);
        if (!ok) return false;
        QTemporaryDir dir;
        if (!dir.isValid()) return false;
        const QString copy = dir.filePath(QStringLiteral("check.ini"));
        if (!writeAllBytes(copy, bytes)) return false;
        QSettings check(copy, QSettings::IniFormat);
        return check.status() != QSettings::AccessError && holds(check);
    }

    // Syncs and confirms that the file now says what was written. QSettings keeps the first
    // error it met (a format error of a damaged file hides a later access error), so when the
    // status is not clean the file is read back with a fresh handle. On failure the changed keys
    // get their old values back: QSettings shares unsaved changes between all handles on the
    // file, and a value that did not reach the file must not show in the next operation.
    void commit(const QString& failName, const Snapshot& before,
                const std::function<bool(QSettings&)>& holds) {
        settings->sync();
        if (settings->status() == QSettings::NoError) return;
        if (fileOnDiskHolds(holds)) {
            open();  // the file has been rewritten cleanly; start again from it
            return;
        }
        for (const auto& [key, value] : before) {
            if (value)
                settings->setValue(key, *value);
            else
                settings->remove(key);
        }
        throw StoreError(setDataFailed(failName));
    }
};

SettingsStore::SettingsStore() : SettingsStore(defaultIniPath()) {}

SettingsStore::SettingsStore(const QString& iniPath) : m_impl(new Impl(iniPath)) {}

SettingsStore::~SettingsStore() {
    if (m_impl->settings) m_impl->settings->sync();
    delete m_impl;
}

QString SettingsStore::defaultIniPath() { return fromNativeBytes(drives::settingsFile()); }

QString SettingsStore::filePath() const { return m_impl->path; }

QString SettingsStore::fileProblem() const { return m_impl->problem; }

QString SettingsStore::ReadString(const QString& section, const QString& name, const QString& def) {
    QString group;
    if (!groupOf(section, group) || !validValueName(name) || !m_impl->settings) return def;
    const QString key = keyOf(group, name);
    if (!m_impl->settings->contains(key)) return def;
    return m_impl->textOf(group, name, m_impl->settings->value(key));
}

void SettingsStore::WriteString(const QString& section, const QString& name, const QString& text) {
    WriteStrings(section, {{name, text}});
}

void SettingsStore::WriteStrings(const QString& section, const NamedTexts& values) {
    QString group;
    if (!groupOf(section, group))
        throw StoreError(QStringLiteral("Failed to create key %1").arg(section));
    if (values.isEmpty()) return;
    const QString failName = values.first().first;
    for (const auto& [name, text] : values)
        if (!validValueName(name)) throw StoreError(setDataFailed(name));
    m_impl->prepareWrite(failName);

    QStringList keys;
    QVariantList stored;
    for (const auto& [name, text] : values) {
        keys.append(keyOf(group, name));
        stored.append(storedValue(text));
    }
    const Impl::Snapshot before = m_impl->snapshot(keys);
    for (qsizetype i = 0; i < keys.size(); ++i) m_impl->settings->setValue(keys[i], stored[i]);
    m_impl->commit(failName, before, [&](QSettings& check) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (check.value(keys[i]) != stored[i]) return false;
        return true;
    });
}

int32_t SettingsStore::ReadInteger(const QString& section, const QString& name, int32_t def) {
    const QString text = ReadString(section, name, QString());
    int32_t value = 0;
    return decodeStoredInteger(text, value) ? value : def;
}

void SettingsStore::WriteInteger(const QString& section, const QString& name, int32_t value) {
    WriteString(section, name, QString::number(value));
}

bool SettingsStore::ReadBool(const QString& section, const QString& name, bool def) {
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void SettingsStore::WriteBool(const QString& section, const QString& name, bool value) {
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsStore::EraseSection(const QString& section) {
    QString group;
    if (!groupOf(section, group)) return;
    if (m_impl->unreadable) throw StoreError(setDataFailed(section));  // its sections are unknown
    if (!hasSection(section)) return;
    m_impl->prepareWrite(section);
    QSettings& settings = *m_impl->settings;
    QStringList keys;
    if (group.isEmpty()) {
        keys = settings.childKeys();
    } else {
        for (const QString& key : settings.allKeys()) {
            if (key.startsWith(group + QLatin1Char('/'))) keys.append(key);
        }
    }
    const Impl::Snapshot before = m_impl->snapshot(keys);
    if (group.isEmpty()) {
        for (const QString& key : settings.childKeys()) settings.remove(key);
    } else {
        settings.remove(group);
    }
    m_impl->commit(section, before, [&](QSettings& check) {
        if (group.isEmpty()) return check.childKeys().isEmpty();
        return !check.childGroups().contains(group);
    });
}

bool SettingsStore::hasSection(const QString& section) {
    QString group;
    if (!groupOf(section, group) || !m_impl->settings) return false;
    QSettings& settings = *m_impl->settings;
    if (group.isEmpty()) return !settings.childKeys().isEmpty();
    settings.beginGroup(group);
    const bool any = !settings.allKeys().isEmpty();
    settings.endGroup();
    return any;
}

bool decodeStoredInteger(const QString& text, int32_t& value) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    const QStringView rest = QStringView(text).mid(i);

    const auto hexDigit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };

    qsizetype hexStart = -1;
    if (rest.startsWith(QLatin1Char('$')))
        hexStart = 1;
    else if (rest.size() > 2 &&
             (rest.startsWith(QLatin1String("0x")) || rest.startsWith(QLatin1String("0X"))))
        hexStart = 2;
    if (hexStart > 0) {
        if (rest.size() == hexStart) return false;
        uint32_t pattern = 0;
        int significant = 0;
        for (qsizetype k = hexStart; k < rest.size(); ++k) {
            const int digit = hexDigit(rest[k]);
            if (digit < 0) return false;
            if (significant > 0 || digit != 0) ++significant;
            if (significant > 8) return false;
            pattern = (pattern << 4) | uint32_t(digit);
        }
        value = static_cast<int32_t>(pattern);
        return true;
    }

    qsizetype k = 0;
    bool negative = false;
    if (k < rest.size() && (rest[k] == QLatin1Char('+') || rest[k] == QLatin1Char('-'))) {
        negative = rest[k] == QLatin1Char('-');
        ++k;
    }
    if (k == rest.size()) return false;
    int64_t magnitude = 0;
    for (; k < rest.size(); ++k) {
        const char16_t u = rest[k].unicode();
        if (u < '0' || u > '9') return false;
        magnitude = magnitude * 10 + (u - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN) return false;
    value = static_cast<int32_t>(result);
    return true;
}

}  // namespace kavro
