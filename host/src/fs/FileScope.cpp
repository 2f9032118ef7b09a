/*
 * Keeps the page's paths inside the configured roots by walking each path one name at a time with
 * O_PATH descriptors and following links itself, so a link cannot lead outside a root. walk does
 * the work for both locate and locateCreatingFolders. It picks the outermost root with rootOf and
 * opens that root's real path. It then opens each name with O_NOFOLLOW from the previous folder's
 * descriptor and puts link targets back into its queue of pending names. Before a location is
 * handed back, isProtected checks its real path against the protected list. The error helpers turn
 * refusals into ServiceError messages, with shownPath shortening long paths.
 */
#include "fs/FileScope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace orvane {
namespace {

// Links followed in one walk before it gives up with ELOOP; every link met counts, including links
// reached through other links.
constexpr int kMaxLinks = 40;
// More names than any folder a person keeps; a longer path is refused before any work.
constexpr qsizetype kMaxNames = 256;
// Characters of a path kept in messages; the rest is replaced by the total length.
constexpr qsizetype kShownPathLength = 300;

// Splits on '/' and drops empty and "." names, so "/a//./b/" gives ["a", "b"]; ".." is kept for
// walk to handle.
QList<QByteArray> namesOf(const QByteArray& path) {
    QList<QByteArray> names;
    for (const QByteArray& name : path.split('/')) {
        if (!name.isEmpty() && name != ".")
            names.append(name);
    }
    return names;
}

// The system's realpath fails when any part of the path is missing, giving nullopt; the buffer it
// allocates is freed by the unique_ptr.
std::optional<QString> realPath(const QString& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// readlinkat does not add a terminating NUL and cuts a target that fills the buffer, so a length
// of PATH_MAX or more counts as unreadable.
std::optional<QByteArray> linkTarget(int folder, const QByteArray& name) {
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), PATH_MAX);
    if (length < 0 || length >= PATH_MAX)
        return std::nullopt;
    target.truncate(length);
    return target;
}

// Compares whole names, so the names of /home/ab do not start with the names of /home/a.
bool startsWith(const QList<QByteArray>& names, const QList<QByteArray>& prefix) {
    if (prefix.size() > names.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (names[i] != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

QString systemError(int error) {
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromLocal8Bit(std::strerror(error)))
        .arg(error);
}

ServiceError fileError(const QString& operation, const QString& path, int error) {
    return failure(QStringLiteral("failed to %1 at path: %2 with error: %3")
                       .arg(operation, shownPath(path), systemError(error)));
}

ServiceError forbiddenPath(const QString& path) {
    return failure(QStringLiteral("forbidden path: ") + shownPath(path));
}

// Error 0 means outside the scope and gets the forbidden message rather than a system error text.
ServiceError refusalError(const FileScope::Refusal& refusal, const QString& operation,
                          const QString& path) {
    if (refusal.forbidden())
        return forbiddenPath(path);
    return fileError(operation, path, refusal.error);
}

// A path of 500 characters shows its first 300, then "… (500 characters)".
QString shownPath(const QString& path) {
    if (path.size() <= kShownPathLength)
        return path;
    return path.left(kShownPathLength) + QStringLiteral("… (%1 characters)").arg(path.size());
}

// Relative roots and relative protected paths are ignored; protected paths are stored resolved,
// because isProtected compares real paths.
FileScope::FileScope(QStringList roots, QStringList protectedPaths) {
    for (const QString& root : roots)
        addRoot(root);
    for (const QString& path : protectedPaths) {
        if (QDir::isAbsolutePath(path))
            protected_.append(realFolder(QDir::cleanPath(path)));
    }
}

// A root is kept in two forms, as given and as resolved, so a path written through either one lies
// in it; an absolute `resolved` skips resolving.
void FileScope::addRoot(const QString& root, const QString& resolved) {
    if (!QDir::isAbsolutePath(root))
        return;
    const QString real = QDir::isAbsolutePath(resolved) ? QDir::cleanPath(resolved)
                                                        : realFolder(QDir::cleanPath(root));
    roots_.push_back(Root{namesOf(QFile::encodeName(QDir::cleanPath(root))),
                          namesOf(QFile::encodeName(real)), real});
}

// Follows the links of an absolute, clean path: the longest prefix that exists is resolved by
// the system, the rest is appended as written.
QString FileScope::realFolder(const QString& path) {
    // Example: with /data/link leading to /srv and /data/link/new missing, realpath fails for
    // /data/link/new/file and for /data/link/new, then gives /srv for /data/link, so the result is
    // /srv/new/file.
    QString existing = path;
    QString rest;
    for (;;) {
        if (auto resolved = realPath(existing))
            return QDir::cleanPath(*resolved + rest);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // At the first name nothing above is left to resolve, so the path is returned as written.
        if (slash <= 0)
            return QDir::cleanPath(existing + rest);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
}

// Among both forms of every root, the match with the fewest names wins, which is the outermost
// root; rootLength is written only on a match.
const FileScope::Root* FileScope::rootOf(const QList<QByteArray>& names,
                                         qsizetype& rootLength) const {
    const Root* found = nullptr;
    for (const Root& root : roots_) {
        for (const QList<QByteArray>* form : {&root.given, &root.real}) {
            if (startsWith(names, *form) && (!found || form->size() < rootLength)) {
                found = &root;
                rootLength = form->size();
            }
        }
    }
    return found;
}

// Read is never refused. Create and Change are refused at a protected path itself. Change is also
// refused at any folder above one, and "/" counts as above every path.
bool FileScope::isProtected(const QString& real, Intent intent) const {
    for (const QString& path : protected_) {
        if (path == real && intent != Intent::Read)
            return true;
        const bool above = path.startsWith(real + QLatin1Char('/')) || real == QStringLiteral("/");
        if (above && intent == Intent::Change)
            return true;
    }
    return false;
}

FileScope::Located FileScope::locate(const QString& path, Last last, Intent intent) const {
    return walk(path, last, intent, false);
}

FileScope::Located FileScope::locateCreatingFolders(const QString& path) const {
    return walk(path, Last::Follow, Intent::Create, true);
}

FileScope::Located FileScope::walk(const QString& path, Last last, Intent intent,
                                   bool createFolders) const {
    // Error 0 marks a path outside the scope, as opposed to a system failure.
    const Refusal forbidden{0};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar::Null))
        return forbidden;
    const QByteArray encoded = QFile::encodeName(path);
    // Counting slashes bounds the number of names, and so the length of the walk, before any
    // splitting.
    if (encoded.size() >= PATH_MAX || encoded.count('/') > kMaxNames)
        return Refusal{ENAMETOOLONG};
    const QString cleaned = QDir::cleanPath(path);
    const QList<QByteArray> given = namesOf(QFile::encodeName(cleaned));
    qsizetype rootLength = 0;
    // This root, chosen from the written names, only decides where the walk starts; a link can
    // later move it to another root.
    const Root* root = rootOf(given, rootLength);
    if (root == nullptr)
        return forbidden;

    // folders is a stack of open descriptors with the root's first; names holds the name of each
    // later one, so folders has one entry more than names, and ".." pops one of each.
    std::vector<UniqueFd> folders;
    QList<QByteArray> names;  // below the root, one per folder after the first
    // Restarts the walk at `from` and drops every folder opened so far. With createFolders a
    // missing root is made with mkpath first. Returns errno on failure and nullopt on success.
    const auto openRoot = [&](const Root& from) -> std::optional<int> {
        root = &from;
        folders.clear();
        names.clear();
        UniqueFd fd(
            ::open(QFile::encodeName(from.realPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid() && errno == ENOENT && createFolders) {
            QDir().mkpath(from.realPath);
            fd = UniqueFd(::open(QFile::encodeName(from.realPath).constData(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!fd.valid())
            return errno;
        folders.push_back(std::move(fd));
        return std::nullopt;
    };
    // Builds the real path from the current root's real path and the folder names, which contain
    // no links because each link is replaced by its target.
    const auto realOf = [&](const QByteArray& name) {
        QString real = root->realPath;
        for (const QByteArray& folder : names)
            real += QLatin1Char('/') + QFile::decodeName(folder);
        if (!name.isEmpty())
            real += QLatin1Char('/') + QFile::decodeName(name);
        return QDir::cleanPath(real);
    };
    // Duplicates the holding folder's descriptor so the location outlives the walk's stack; an
    // empty name means the root itself and becomes ".".
    const auto located = [&](const QByteArray& name, bool exists) -> Located {
        const QString real = realOf(name);
        if (isProtected(real, intent))
            return forbidden;
        const int holder = ::fcntl(folders.back().get(), F_DUPFD_CLOEXEC, 0);
        if (holder < 0)
            return Refusal{errno};
        return ScopedLocation{UniqueFd(holder), name.isEmpty() ? QByteArray(".") : name, cleaned,
                              real, exists};
    };

    if (auto failed = openRoot(*root))
        return Refusal{*failed};
    // Link targets are pushed onto the front of this queue, so they are walked before whatever
    // followed the link. Example: for /r/a/l/b with l leading to x/y, the queue becomes [x, y, b].
    std::deque<QByteArray> pending(given.begin() + rootLength, given.end());
    int links = 0;
    int created = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        // ".." pops the folder actually reached, not the folder as written, and is refused at the
        // root.
        if (name == "..") {
            if (names.isEmpty())
                return forbidden;
            folders.pop_back();
            names.removeLast();
            continue;
        }
        // With Last::Keep the last name is only checked with fstatat, never opened, so a link
        // there counts as existing and is not followed.
        const bool isLast = pending.empty();
        if (isLast && last == Last::Keep) {
            struct stat status {};
            return located(name, ::fstatat(folders.back().get(), name.constData(), &status,
                                           AT_SYMLINK_NOFOLLOW) == 0);
        }
        // O_PATH with O_NOFOLLOW opens a link itself, so the fstat below can see S_ISLNK.
        UniqueFd next(
            ::openat(folders.back().get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int error = errno;
            // A missing last name is still a location, with exists false. Missing folders on the
            // way are made only with createFolders, at most kMaxNames times, and the name is
            // queued again so it gets opened.
            if (error == ENOENT && isLast)
                return located(name, false);
            if (error == ENOENT && createFolders && created++ < kMaxNames) {
                if (isProtected(realOf(name), Intent::Create))
                    return forbidden;
                // EEXIST is accepted because the folder may have appeared since the failed open.
                if (::mkdirat(folders.back().get(), name.constData(), 0777) != 0 && errno != EEXIST)
                    return Refusal{errno};
                pending.push_front(name);
                continue;
            }
            return Refusal{error};
        }
        struct stat status {};
        if (::fstat(next.get(), &status) != 0)
            return Refusal{errno};
        // An absolute target restarts at the root it lies in and skips that root's names; a
        // relative target goes on from the link's folder.
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks)
                return Refusal{ELOOP};
            const auto target = linkTarget(folders.back().get(), name);
            if (!target)
                return Refusal{ENAMETOOLONG};
            const QList<QByteArray> targetNames = namesOf(*target);
            auto insertAt = targetNames.begin();
            if (target->startsWith('/')) {
                qsizetype targetRootLength = 0;
                const Root* targetRoot = rootOf(targetNames, targetRootLength);
                if (targetRoot == nullptr)
                    return forbidden;
                if (auto failed = openRoot(*targetRoot))
                    return Refusal{*failed};
                insertAt += targetRootLength;
            }
            pending.insert(pending.begin(), insertAt, targetNames.end());
            continue;
        }
        // A non-folder in the middle of the path refuses it; the last name may be of any type.
        if (!isLast && !S_ISDIR(status.st_mode))
            return Refusal{ENOTDIR};
        folders.push_back(std::move(next));
        names.append(name);
    }
    // When every name was undone by "..", as in "/r/a/..", the location is the root itself.
    if (names.isEmpty())
        return located({}, true);
    // The walk ended on an opened name: its location is the folder before it.
    const QByteArray name = names.takeLast();
    folders.pop_back();
    return located(name, true);
}

}  // namespace orvane
