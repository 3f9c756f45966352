#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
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
    // The most of a request that is searched; the rest is ignored. No path is longer than 4096
    // bytes (the search's own limit of words is kMaxWords).
    static constexpr int kMaxTextLength = 4096;  // characters of the search text
    // The answers whose ids may be opened: the desktop opens a result of what it was just
    // shown, and the user may pick one while the next few answers come in.
    static constexpr std::size_t kRememberedAnswers = 16;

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
    // order. All terms must occur in a folder's name; a repeated one counts once. Terms that
    // contain a colon make a typed path, one result when it is a folder it may open. A missing
    // or unreadable index gives no results. The ids of the last answers are remembered.
    std::vector<Result> search(const QStringList& terms, const QString& indexPath, bool fullSearch);
    QStringList resultIds(const QStringList& terms, const QString& indexPath, bool fullSearch);
    // Only for an id of a remembered answer.
    std::optional<Meta> meta(const QString& id) const;

    // What opening a result means: the folder as stored (for the History) and its path on this
    // system.
    struct Openable {
        QString path;
        QString nativePath;
    };
    // The folder an id stands for, when it may be opened: the id is one of the remembered
    // answers, and its folder (for a folder of the index, the one its records name) passes
    // openableNative().
    std::optional<Openable> folderToOpen(const QString& id) const;
    // The native path of a typed or stored folder, placed through the drive table, when
    // openableNative() takes it.
    std::optional<QString> openableFolder(const QString& path) const;
    // A native path that may be opened for the desktop: absolute, without "." or ".." or empty
    // names, which no program reads as an option or a URL, naming an existing folder.
    static std::optional<QString> openableNative(const QString& native);

    // A result's id is its path, or, for a path with bytes that are not UTF-8 (which a D-Bus
    // string cannot carry), "%" and the percent-encoded bytes.
    static QString idOfPath(const QString& path);
    static QString pathOfId(const QString& id);
    // The search text the terms stand for, as the search edit would hold it: the terms
    // trimmed and joined by a space, cut at kMaxTextLength characters.
    static QString searchText(const QStringList& terms);

  private:
    std::vector<Result> typedPath(const QString& text) const;
    std::vector<Result> remembered(std::vector<Result> results);
    // The newest remembered result with this id, if any.
    const Result* answered(const QString& id) const;

    const DriveTable& m_drives;
    IndexWatch m_index;
    std::deque<std::vector<Result>> m_answers;  // the last answers, the newest last
};

}  // namespace kavro
