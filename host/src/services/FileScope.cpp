/*
 * Decides whether a path lies within the configured roots by resolving where it really leads.
 * resolve strips trailing components until realpath succeeds, follows a dangling link through
 * readlink when it meets one, and appends the stripped rest unchanged. Roots are resolved the same
 * way at construction, so both sides of the prefix comparison are in resolved form.
 */
#include "services/FileScope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

namespace orvane {
namespace {

// Caps the number of nested dangling-link hops so that a loop of links ends; beyond the cap, the
// path is only stripped component by component.
constexpr int kMaxLinkDepth = 40;

std::optional<QString> realPath(const QString& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

std::optional<QString> danglingLinkTarget(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return std::nullopt;
    // readlink does not terminate the text, so the buffer is cut to the returned length.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(encoded.constData(), target.data(), PATH_MAX);
    if (length < 0)
        return std::nullopt;
    target.truncate(length);
    const QString text = QFile::decodeName(target);
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    return QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + text);
}

// Follows the links of an absolute, clean path: the longest prefix that exists is resolved by
// the system; a dangling link is followed through its target; the rest is appended as written.
QString resolve(const QString& path, int depth) {
    QString existing = path;
    QString rest;
    for (;;) {
        if (auto resolved = realPath(existing))
            return QDir::cleanPath(*resolved + rest);
        if (depth < kMaxLinkDepth) {
            if (auto target = danglingLinkTarget(existing))
                return QDir::cleanPath(resolve(*target, depth + 1) + rest);
        }
        // Example: for /a/b/c where only /a exists, rest grows to /c and then /b/c, and the result
        // is realpath(/a) followed by /b/c.
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(existing + rest);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
}

}  // namespace

FileScope::FileScope(QStringList roots) {
    // Relative roots are dropped without an error.
    for (const QString& root : roots) {
        if (QDir::isAbsolutePath(root))
            roots_.append(resolvedLocation(QDir::cleanPath(root)));
    }
}

ServiceResult<QString> FileScope::check(const QString& path) const {
    const ServiceError forbidden = failure(QStringLiteral("forbidden path: ") + path);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar::Null))
        return forbidden;
    const QString absolute = QDir::cleanPath(path);
    if (!allows(resolvedLocation(absolute)))
        return forbidden;
    return absolute;
}

QString FileScope::resolvedLocation(const QString& absolutePath) {
    return resolve(absolutePath, 0);
}

bool FileScope::allows(const QString& location) const {
    for (const QString& root : roots_) {
        // Adding the slash to root stops /home/ab from matching the root /home/a; the root /
        // admits every location.
        if (location == root || location.startsWith(root + QLatin1Char('/')) ||
            root == QStringLiteral("/"))
            return true;
    }
    return false;
}

}  // namespace orvane
