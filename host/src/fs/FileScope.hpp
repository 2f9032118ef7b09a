#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "bridge/ServiceError.hpp"
#include "common/UniqueFd.hpp"

namespace orvane {

// A place that a path leads to inside the scope, reached by descriptors: the folder that holds
// it, open, and its name in that folder ("." for a root itself). Operations act on the folder's
// descriptor and the name, so that what was checked is what is used: a folder on the way that is
// swapped for a link afterwards changes nothing.
struct ScopedLocation {
    UniqueFd folder;  // the holding folder (O_PATH)
    QByteArray name;  // never a link when the walk followed the last name
    QString path;     // the path as the page gave it, cleaned, for messages
    QString real;     // where it lies: the folder's real path and the name
    bool exists = false;
};

// The folders that the page's file-system calls may reach: each root with everything below it.
//
// A path is made absolute and cleaned, then walked from the root it lies in, one name at a time,
// each opened without following links (O_NOFOLLOW) from the descriptor of the folder before it.
// A link on the way is read and followed by the same walk: a relative target from the link's
// folder, an absolute one from the root it lies in; a link that leads outside every root, or ".."
// above a root, refuses the path. Paths longer than PATH_MAX or with too many names are refused
// before any work.
//
// Protected paths (the host's own records) are never created or changed through the scope, and
// the folders above them are never removed, renamed or replaced: such a call is refused like an
// outside path.
class FileScope {
  public:
    enum class Last { Follow, Keep };
    // Read: nothing changes. Create: a new folder appears (never at a protected path). Change:
    // something is written, removed or renamed (never a protected path or a folder above one).
    enum class Intent { Read, Create, Change };

    explicit FileScope(QStringList roots, QStringList protectedPaths = {});

    // Why a path has no location: outside the scope (error 0), or the system's error number.
    struct Refusal {
        int error = 0;
        bool forbidden() const { return error == 0; }
    };
    using Located = Result<ScopedLocation, Refusal>;

    // The location of `path`. With Last::Keep the last name is not followed (an operation on a
    // link acts on the link itself); with Last::Follow a link there is followed. A missing last
    // name is no refusal (exists is false); a missing folder on the way is (ENOENT).
    Located locate(const QString& path, Last last, Intent intent) const;

    // The same with the last name followed, creating missing folders on the way (mkdir -p), for
    // Intent::Create.
    Located locateCreatingFolders(const QString& path) const;

    // Adds a root; `real` is where it leads (resolved now when not given).
    void addRoot(const QString& root, const QString& real = {});

    // The real path of a root (links resolved), as the scope holds it.
    static QString realFolder(const QString& path);

  private:
    struct Root {
        QList<QByteArray> given;  // the names of the folder as configured
        QList<QByteArray> real;   // the same with links resolved
        QString realPath;
    };

    Located walk(const QString& path, Last last, Intent intent, bool createFolders) const;
    // The outermost root that `names` lie in, and how many of the names it takes.
    const Root* rootOf(const QList<QByteArray>& names, qsizetype& rootLength) const;
    bool isProtected(const QString& real, Intent intent) const;

    std::vector<Root> roots_;
    QStringList protected_;
};

// "failed to <operation> at path: <path> with error: <system error> (os error N)"
ServiceError fileError(const QString& operation, const QString& path, int error);

// "forbidden path: <path>"
ServiceError forbiddenPath(const QString& path);

// The error of an operation whose path was refused: forbidden, or the system's error.
ServiceError refusalError(const FileScope::Refusal& refusal, const QString& operation,
                          const QString& path);

// "<the system's text> (os error N)"
QString systemError(int error);

// A path as messages show it: cut short when very long.
QString shownPath(const QString& path);

}  // namespace orvane
