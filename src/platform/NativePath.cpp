#include "platform/NativePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>

#include "platform/DriveTable.h"
#include "platform/PathCodec.h"

namespace kavro {

namespace {

bool hasDrivePrefix(const QString& path) {
    if (path.size() < 2 || path[1] != QLatin1Char(':')) return false;
    const char16_t u = path[0].unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool exists(const QByteArray& path) {
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

bool isDirectory(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::function<void(const QByteArray&)>& folderReadObserver() {
    static std::function<void(const QByteArray&)> observer;
    return observer;
}

QString folded(const QByteArray& name) {
    return fromNativeBytes(std::string_view(name.constData(), size_t(name.size()))).toCaseFolded();
}

// The folders one lookup has read, each read once, with their names by case-folded text.
class FolderNames final {
  public:
    struct Listing {
        QHash<QString, QList<QByteArray>> byFolded;  // in enumeration order
        QSet<QString> joinedPrefixes;  // what precedes each backslash of a name, folded
    };

    const Listing& of(const QByteArray& dir) {
        const auto found = m_listings.constFind(dir);
        if (found != m_listings.cend()) return *found;
        Listing& listing = m_listings[dir];
        if (folderReadObserver()) folderReadObserver()(dir);
        DIR* d = ::opendir(dir.isEmpty() ? "/" : dir.constData());
        if (!d) return listing;
        while (const dirent* e = ::readdir(d)) {
            const QByteArray entry(e->d_name);
            if (entry == "." || entry == "..") continue;
            listing.byFolded[folded(entry)].append(entry);
            for (qsizetype at = entry.indexOf('\\'); at > 0; at = entry.indexOf('\\', at + 1))
                listing.joinedPrefixes.insert(folded(entry.left(at)));
        }
        ::closedir(d);
        return listing;
    }

  private:
    QHash<QByteArray, Listing> m_listings;
};

// Finds the folder that the names segments[i..] name below dir when some of the backslashes
// between them belong to a name ("a\b" is a legal Linux name) or, with names, when the text was
// typed in another case than the names on disk have (the search edit keeps its text in lower
// case). Fewer names joined is tried first. budget bounds the look-ups for pathological trees.
// Without regard to case, each folder is read once (names) and the joining stops as soon as no
// name in the folder equals or begins with the names joined so far.
bool findSplit(QByteArray& dir, const QList<QByteArray>& segments, qsizetype i, int& budget,
               FolderNames* names) {
    if (i == segments.size()) return true;
    QByteArray name;
    for (qsizetype k = i; k < segments.size(); ++k) {
        if (k > i) name += '\\';
        name += segments[k];
        if (name.isEmpty()) continue;
        if (--budget < 0) return false;
        const bool last = k + 1 == segments.size();
        QList<QByteArray> spellings{name};
        if (names) {
            const FolderNames::Listing& listing = names->of(dir);
            const QString key = folded(name);
            const auto match = listing.byFolded.constFind(key);
            if (match == listing.byFolded.cend()) {
                if (!listing.joinedPrefixes.contains(key)) return false;
                continue;
            }
            spellings = *match;
            std::stable_partition(spellings.begin(), spellings.end(),
                                  [&](const QByteArray& s) { return s == name; });
        }
        for (const QByteArray& spelling : spellings) {
            const QByteArray candidate = dir + '/' + spelling;
            if (last ? !exists(candidate) : !isDirectory(candidate)) continue;
            QByteArray deeper = candidate;
            if (findSplit(deeper, segments, k + 1, budget, names)) {
                dir = deeper;
                return true;
            }
        }
    }
    return false;
}

// The path after the drive with its backslashes made separators; when that names nothing but
// some backslashes are part of names on disk, the path that does exist.
QString translateRest(const QString& folder, const QString& rest) {
    QString plain = rest;
    plain.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!plain.startsWith(QLatin1Char('/'))) plain.prepend(QLatin1Char('/'));
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    const QString direct = base + plain;
    const QByteArray directBytes = toNativeBytes(direct);
    if (exists(directBytes)) return direct;

    QString names = rest;
    const bool trailing = names.endsWith(QLatin1Char('\\'));
    if (trailing) names.chop(1);
    if (names.startsWith(QLatin1Char('\\'))) names.remove(0, 1);
    QList<QByteArray> segments = toNativeBytes(names).split('\\');
    QByteArray found = toNativeBytes(base);
    int budget = 4096;
    const QByteArray start = found;
    if (!findSplit(found, segments, 0, budget, nullptr)) {
        found = start;
        budget = 4096;
        FolderNames names;
        if (!findSplit(found, segments, 0, budget, &names)) return direct;
    }
    if (trailing) found += '/';
    return fromNativeBytes(std::string_view(found.constData(), static_cast<size_t>(found.size())));
}

}  // namespace

void setNativePathFolderReadObserver(std::function<void(const QByteArray&)> observer) {
    folderReadObserver() = std::move(observer);
}

std::optional<QString> NativePath(const QString& path, const DriveTable& drives) {
    if (!hasDrivePrefix(path)) return path;  // native already (or not a path we can place)
    const std::optional<QString> folder = drives.folderFor(path[0]);
    if (!folder) return std::nullopt;

    const QString rest = path.mid(2);
    if (rest.isEmpty() || rest == QLatin1String("\\") || rest == QLatin1String("/")) return *folder;
    // "C:Data" has no separator after the colon; it means the same folder as "C:\Data".
    return translateRest(*folder, rest);
}

QString toDrivePath(const QString& nativePath, const DriveTable& drives) {
    if (!nativePath.startsWith(QLatin1Char('/'))) return nativePath;
    QChar best;
    qsizetype bestLength = -1;
    for (const DriveEntry& entry : drives.entries()) {
        QString folder = entry.folder;
        if (!folder.startsWith(QLatin1Char('/'))) continue;
        if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);  // "/" becomes "", the root
        // A folder boundary, not a string prefix: /home/meX does not lie under /home/me.
        const bool under = nativePath == folder || (nativePath.startsWith(folder) &&
                                                    nativePath[folder.size()] == QLatin1Char('/'));
        if (under && folder.size() > bestLength) {
            best = entry.letter;
            bestLength = folder.size();
        }
    }
    if (best.isNull()) return nativePath;
    QString rest = nativePath.mid(bestLength);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (rest.isEmpty()) rest = QStringLiteral("\\");
    return QString(best) + QLatin1Char(':') + rest;
}

}  // namespace kavro
