#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "desktopsearch/IndexWatch.h"

namespace kavro {

class DriveTable;

// What the desktop's own search (GNOME Shell, KRunner) is answered with: the window's search of
// the index, run for the terms the desktop hands over, with the results ready to be shown there.
// Works without a bus and without a window.
class DesktopSearch final {
  public:
    // A screenful: the desktops show fewer, and more would only cost time on each key stroke.
    static constexpr int kMaxResults = 20;

    struct Result {
        QString id;          // idOfPath(path)
        QString path;        // the folder as stored (drive form) or as typed
        bool exact = false;  // its name is the whole search text
        // A folder of the index: its path on this system, else empty.
        QString nativePath = QString();
    };
    struct Meta {
        QString id;
        QString name;         // the folder's name (a drive's root: the root itself)
        QString description;  // its native path
    };

    explicit DesktopSearch(const DriveTable& drives) : m_drives(drives) {}

    // The folders for these terms, best first: names equal to the search text, then the list's
    // order. All terms must occur in a folder's name. Terms that contain a colon make a typed
    // path, one result when it is a folder. A missing or unreadable index gives no results.
    std::vector<Result> search(const QStringList& terms, const QString& indexPath, bool fullSearch);
    QStringList resultIds(const QStringList& terms, const QString& indexPath, bool fullSearch);
    Meta meta(const QString& id) const;
    // The folder on this system of a result this search returned from the index; empty for
    // any other id.
    QString nativePathOf(const QString& id) const { return m_nativePaths.value(id); }

    // A result's id is its path, or, for a path with bytes that are not UTF-8 (which a D-Bus
    // string cannot carry), "%" and the percent-encoded bytes.
    static QString idOfPath(const QString& path);
    static QString pathOfId(const QString& id);
    // The search text the terms stand for, as the search edit would hold it.
    static QString searchText(const QStringList& terms);

  private:
    std::vector<Result> typedPath(const QString& text) const;

    const DriveTable& m_drives;
    IndexWatch m_index;
    QHash<QString, QString> m_nativePaths;  // id -> path on this system, of recent results
};

}  // namespace kavro
