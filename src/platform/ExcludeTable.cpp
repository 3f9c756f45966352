#include "platform/ExcludeTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

#include "platform/PathCodec.h"

namespace kavro {

namespace {

const QString kGroup = QStringLiteral("Exclude");
const QString kNames = QStringLiteral("Names");
const QString kPaths = QStringLiteral("Paths");

// QSettings reads a comment only where it begins a line, and drops every comment when it writes
// the file again. A semicolon starts a comment in a value too, hence the advice on quotes.
const char kTemplateComment[] =
    "; Kavro's drive table.\n"
    "; [Drives]   one line per drive letter: C=/ or H=/home/me. A letter is never moved.\n"
    "; [Exclude]  folders the index leaves out, as it leaves out dot-named ones: a left-out\n"
    ";            folder and everything below it is neither listed nor searched.\n"
    ";   Names=   folder names, in any case; * stands for any run of characters, ? for one.\n"
    ";            Worth considering, for example:\n"
    ";            Names=node_modules, __pycache__, lost+found, $RECYCLE.BIN, System Volume "
    "Information\n"
    ";   Paths=   native absolute folders, for example Paths=/var/cache, /home/me/VMs\n"
    ";   Separate entries with commas; put an entry that holds a comma or a semicolon in double\n"
    ";   quotes. Both lists empty: only dot-named folders are left out.\n\n";

// The type shows how QSettings understood the line: Names=a gives a QString, Names=a, b a
// QStringList and @ByteArray(...) a QByteArray. Other typed forms, such as @Size(1 2), are refused
// instead of being turned into a name by conversion.
bool isText(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QStringList ||
           type == QMetaType::QByteArray;
}

void appendEntries(const QVariant& value, std::vector<std::string>& out) {
    if (value.typeId() == QMetaType::QByteArray) {
        // A @ByteArray(...) value is one entry of raw bytes, for a name that is not UTF-8.
        const QByteArray bytes = value.toByteArray();
        if (!bytes.isEmpty()) out.emplace_back(bytes.constData(), bytes.size());
        return;
    }
    // A line without a comma arrives as a single string and is wrapped, so both shapes share the
    // loop below. An empty line such as Names= becomes one empty item, which the loop skips.
    const QStringList items = value.typeId() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : QStringList{value.toString()};
    for (const QString& item : items) {
        if (item.isEmpty()) continue;
        const QByteArray bytes = toNativeBytes(item);
        out.emplace_back(bytes.constData(), bytes.size());
    }
}

// What a semicolon outside double quotes cuts off a value (QSettings reads the rest of the line
// as a comment), without the blanks around it; empty when nothing is cut.
QString cutByComment(QStringView value) {
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted && c == QLatin1Char('\\')) {
            ++i;  // an escaped character inside quotes
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(';')) {
            return value.mid(i + 1).trimmed().toString();
        }
    }
    return {};
}

// Reads the [Exclude] lines of the file's text as written, which QSettings does not show: a key
// given twice (QSettings keeps one), the group given twice (it merges them) or in another case
// (another group to it), and a value cut by a comment. Returns the error, or empty; notes gets
// the cut values.
QString checkAsWritten(const QString& text, const QString& iniPath, QStringList& notes) {
    bool inside = false;
    int groups = 0;
    QStringList keys;
    for (const QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inside = name == kGroup;
            if (inside && ++groups == 2)
                return QStringLiteral(
                           "The drive table %1 has two [Exclude] groups; put the "
                           "folders to leave out of the index into one")
                    .arg(iniPath);
            if (!inside && name.compare(kGroup, Qt::CaseInsensitive) == 0)
                return QStringLiteral(
                           "The drive table %1 has a group [%2]; the folders to leave "
                           "out of the index go into [Exclude]")
                    .arg(iniPath, name.toString());
            continue;
        }
        if (!inside) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = line.left(equals).trimmed().toString();
        if (equals < 0) continue;  // QSettings reports it as damage
        if (keys.contains(key))
            return QStringLiteral(
                       "The [Exclude] group of %1 has two %2= lines; put all the "
                       "entries on one line, separated by commas")
                .arg(iniPath, key);
        keys << key;
        const QString cut = cutByComment(line.mid(equals + 1));
        if (!cut.isEmpty())
            notes << QStringLiteral(
                         "the %1= line of [Exclude] in %2 ends at a semicolon: "
                         "\"%3\" is read as a comment, not as entries; put an entry "
                         "that holds a semicolon in double quotes")
                         .arg(key, iniPath, cut);
    }
    return {};
}

}  // namespace

std::optional<ExcludeLists> readExcludeLists(const QString& iniPath, QString& error) {
    ExcludeLists lists;
    const QFileInfo info(iniPath);
    if (!info.exists()) return lists;
    QFile probe(iniPath);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        error = QStringLiteral(
                    "The drive table %1 cannot be read, so the folders to leave out "
                    "of the index are not known")
                    .arg(iniPath);
        return std::nullopt;
    }
    // QSettings drops bytes that are not UTF-8 without a word, which could turn an excluded
    // path into another, existing one.
    const QByteArray raw = probe.readAll();
    probe.close();
    if (!QUtf8StringView(raw).isValidUtf8()) {
        error = QStringLiteral(
                    "The drive table %1 is not UTF-8 text, so its [Exclude] group "
                    "cannot be trusted; write a folder name that is not UTF-8 as "
                    "@ByteArray(...)")
                    .arg(iniPath);
        return std::nullopt;
    }

    error = checkAsWritten(QString::fromUtf8(raw), iniPath, lists.notes);
    if (!error.isEmpty()) return std::nullopt;

    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        error = QStringLiteral(
                    "The drive table %1 is damaged (a line cannot be read), so its "
                    "[Exclude] group cannot be trusted; correct the file")
                    .arg(iniPath);
        return std::nullopt;
    }
    ini.beginGroup(kGroup);
    const QStringList keys = ini.childKeys();
    for (const QString& key : keys) {
        if (key != kNames && key != kPaths) {
            error = QStringLiteral(
                        "The [Exclude] group of %1 has a line \"%2\"; it takes only "
                        "Names= and Paths=")
                        .arg(iniPath, key);
            return std::nullopt;
        }
        const QVariant value = ini.value(key);
        if (!isText(value)) {
            error = QStringLiteral("The %1= line of [Exclude] in %2 is not a list of text")
                        .arg(key, iniPath);
            return std::nullopt;
        }
        appendEntries(value, key == kNames ? lists.names : lists.paths);
    }
    ini.endGroup();
    return lists;
}

// Works only once per file: when the group already exists the call changes nothing, and so it
// never stacks a second comment on the first.
void writeExcludeTemplate(const QString& iniPath) {
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError || ini.childGroups().contains(kGroup)) return;
        ini.setValue(kGroup + QLatin1Char('/') + kNames, QString());
        ini.setValue(kGroup + QLatin1Char('/') + kPaths, QString());
        // Forces the write now, so that the status tested next covers it and the bytes read back
        // below already hold the new group.
        ini.sync();
        if (ini.status() != QSettings::NoError) return;
    }
    QFile in(iniPath);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray body = in.readAll();
    in.close();
    // Written beside the file and renamed over it, so a failure leaves the table as it was.
    QSaveFile out(iniPath);
    if (!out.open(QIODevice::WriteOnly)) return;
    // The comment has to go in after QSettings is done, since its own write would have dropped it.
    // A write that fails here makes commit() discard the new file.
    out.write(kTemplateComment);
    out.write(body);
    out.commit();
}

}  // namespace kavro
