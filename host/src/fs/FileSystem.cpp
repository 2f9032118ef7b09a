/*
 * Carries out the page's file-system calls on locations from FileScope, acting through the holding
 * folder's descriptor and the name rather than through the path. Each public call asks the scope
 * for a location with the Last and Intent that suit it, turns a refusal into a message with
 * refusalError, then uses *at system calls. Writes go through writeFile, which fills a temporary
 * file in the same folder, flushes it and renames it over the target. Calls that change something
 * pass the paths they touched to tellChanged.
 */
#include "fs/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orvane {
namespace {

// Whole milliseconds, with the nanoseconds truncated: 2 s and 999999999 ns give 2999.
qint64 milliseconds(const struct statx_timestamp& time) {
    return qint64(time.tv_sec) * 1000 + qint64(time.tv_nsec / 1000000);
}

ServiceResult<bool> done() {
    return true;
}

// Names the kind of a non-regular file for error messages; a link and any kind not tested here get
// the generic text.
QString typeName(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

// Shows the size in megabytes with one decimal, so 15728640 bytes gives 15.0, and the limit in
// whole megabytes.
ServiceError textTooLarge(const QString& path, qint64 size) {
    constexpr double kMegabyte = 1024.0 * 1024.0;
    return failure(
        QStringLiteral("Текстовый файл слишком большой: %1 (%2 МБ, допустимо не больше %3 МБ)")
            .arg(shownPath(path))
            .arg(double(size) / kMegabyte, 0, 'f', 1)
            .arg(FileSystem::kMaxTextFileBytes / (1024 * 1024)));
}

ServiceError notARegularFile(const QString& operation, const QString& path, mode_t mode) {
    return failure(QStringLiteral("failed to %1 at path: %2 with error: %3 is not a regular file")
                       .arg(operation, shownPath(path), typeName(mode)));
}

// Removes the folder `name` in `parent` with everything in it, by descriptors: links inside are
// removed as links, their targets stay.
int removeTree(int parent, const QByteArray& name) {
    // O_NOFOLLOW makes the open fail when a link stands where the folder should be, so the link is
    // never entered.
    const int descriptor =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const QByteArray child(entry->d_name);
        if (child == "." || child == "..")
            continue;
        struct stat status {};
        // Not following means a link to a folder is unlinked like a file instead of being entered.
        if (::fstatat(descriptor, child.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            break;
        }
        if (S_ISDIR(status.st_mode))
            error = removeTree(descriptor, child);
        else if (::unlinkat(descriptor, child.constData(), 0) != 0)
            error = errno;
        if (error != 0)
            break;
    }
    ::closedir(folder);
    // The folder itself is removed only after everything in it went without error; the first error
    // stops the removal and is returned.
    if (error != 0)
        return error;
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

FileSystem::FileSystem(FileScope scope) : scope_(std::move(scope)) {}

FileScope::Located FileSystem::locate(const QString& path, FileScope::Last last,
                                      FileScope::Intent intent) const {
    return scope_.locate(path, last, intent);
}

// ENOENT or ENOTDIR on the way means the path cannot exist, so the answer is false; a missing last
// name arrives as a location with exists false.
ServiceResult<bool> FileSystem::exists(const QString& path) const {
    auto location = scope_.locate(path, FileScope::Last::Follow, FileScope::Intent::Read);
    if (!location) {
        const int error = location.error().error;
        if (error == ENOENT || error == ENOTDIR)
            return false;
        return refusalError(location.error(), QStringLiteral("check existence of"), path);
    }
    return location.value().exists;
}

ServiceResult<QString> FileSystem::readTextFile(const QString& path) const {
    auto file = openForReading(path, QStringLiteral("read file as text"));
    if (!file)
        return file.error();
    // The text becomes one string in the page: a file of any size could end its process.
    if (file.value()->size() > kMaxTextFileBytes)
        return textTooLarge(path, file.value()->size());
    // Reading one byte past the limit catches a file that grew after the size check.
    const QByteArray content = file.value()->read(kMaxTextFileBytes + 1);
    if (content.size() > kMaxTextFileBytes)
        return textTooLarge(path, content.size());
    if (file.value()->error() != QFileDevice::NoError) {
        return failure(QStringLiteral("failed to read file as text at path: %1 with error: %2")
                           .arg(shownPath(path), file.value()->errorString()));
    }
    return QString::fromUtf8(content);
}

ServiceResult<std::unique_ptr<QFile>> FileSystem::openForReading(const QString& path,
                                                                 const QString& operation) const {
    auto location = scope_.locate(path, FileScope::Last::Follow, FileScope::Intent::Read);
    if (!location)
        return refusalError(location.error(), operation, path);
    const ScopedLocation& place = location.value();
    if (!place.exists)
        return fileError(operation, place.path, ENOENT);
    // Only a regular file is opened: a named pipe would block until someone writes into it, and
    // a device is no file of the page's.
    struct stat status {};
    // The type is checked on the name before opening, and again on the opened descriptor, because
    // the name can be replaced between the two steps.
    if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fileError(operation, place.path, errno);
    if (!S_ISREG(status.st_mode))
        return notARegularFile(operation, place.path, status.st_mode);
    // O_NONBLOCK keeps open from waiting if the name has become a pipe, and O_NOFOLLOW refuses a
    // link put there after the walk.
    const int descriptor = ::openat(place.folder.get(), place.name.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return fileError(operation, place.path, errno);
    UniqueFd opened(descriptor);
    if (::fstat(descriptor, &status) != 0)
        return fileError(operation, place.path, errno);
    if (!S_ISREG(status.st_mode))
        return notARegularFile(operation, place.path, status.st_mode);
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(place.path);
    // AutoCloseHandle hands the descriptor to the QFile; `opened` lets go of it only after open
    // succeeded, so a failed open still closes it.
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return failure(QStringLiteral("failed to %1 at path: %2 with error: %3")
                           .arg(operation, shownPath(place.path), file->errorString()));
    }
    (void)opened.release();
    return file;
}

ServiceResult<bool> FileSystem::writeTextFile(const QString& path, const QString& text) const {
    const QByteArray bytes = text.toUtf8();
    // What could not be read back is not written either.
    if (bytes.size() > kMaxTextFileBytes)
        return textTooLarge(path, bytes.size());
    return writeFile(path, QStringLiteral("write text file"), [&bytes](int descriptor) {
        return writeAll(descriptor, bytes.constData(), bytes.size());
    });
}

// Loops until every byte is written and retries on EINTR. Returns 0 or an errno; EIO stops the
// loop when write makes no progress.
int FileSystem::writeAll(int descriptor, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

// `content` writes into the temporary file's descriptor and returns 0 or an errno.
ServiceResult<bool> FileSystem::writeFile(const QString& path, const QString& operation,
                                          const std::function<int(int)>& content) const {
    auto location = scope_.locate(path, FileScope::Last::Follow, FileScope::Intent::Change);
    if (!location)
        return refusalError(location.error(), operation, path);
    const ScopedLocation& place = location.value();
    // Only a regular file may be replaced; a missing target is created.
    if (place.exists) {
        struct stat status {};
        if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) !=
            0)
            return fileError(operation, place.path, errno);
        if (!S_ISREG(status.st_mode))
            return notARegularFile(operation, place.path, status.st_mode);
    }
    auto temporary = createTemporary(place);
    if (!temporary)
        return fileError(operation, place.path, temporary.error());
    auto [descriptor, name] = std::move(temporary.value());
    // Every byte must have reached the file before it takes the target's place: a short write
    // leaves the old content as it was.
    if (const int error = content(descriptor.get()); error != 0) {
        ::unlinkat(place.folder.get(), name.constData(), 0);
        return fileError(operation, place.path, error);
    }
    if (const int error = replaceWithTemporary(place, std::move(descriptor), name); error != 0)
        return fileError(operation, place.path, error);
    tellChanged({place.path});
    return done();
}

// Builds the name ".<first 100 bytes of the name>.<random number in base 36>.tmp" in the same
// folder, so the later rename stays in one folder. O_EXCL turns a name clash into another attempt,
// up to 16, then EEXIST.
Result<std::pair<UniqueFd, QByteArray>, int> FileSystem::createTemporary(
    const ScopedLocation& place) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = "." + place.name.left(100) + "." +
                                QByteArray::number(QRandomGenerator::system()->generate(), 36) +
                                ".tmp";
        const int descriptor = ::openat(place.folder.get(), name.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return std::pair{UniqueFd(descriptor), name};
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Every failure before the rename removes the temporary file, so the target keeps its old content.
int FileSystem::replaceWithTemporary(const ScopedLocation& place, UniqueFd file,
                                     const QByteArray& name) {
    const int folder = place.folder.get();
    const auto discard = [&](int error) {
        ::unlinkat(folder, name.constData(), 0);
        return error;
    };
    // The permission bits of an existing regular file are copied onto the temporary file so the
    // replacement keeps them; a new file keeps 0666 less the umask.
    struct stat old {};
    if (::fstatat(folder, place.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && ::fchmod(file.get(), old.st_mode & 07777) != 0)
        return discard(errno);
    // Syncing before the rename keeps the target's name from ever pointing at unwritten data.
    if (::fsync(file.get()) != 0)
        return discard(errno);
    if (::close(file.release()) != 0)
        return discard(errno);
    if (::renameat(folder, name.constData(), folder, place.name.constData()) != 0)
        return discard(errno);
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // file is already in place.
    const int opened = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened >= 0) {
        ::fsync(opened);
        ::close(opened);
    }
    return 0;
}

ServiceResult<bool> FileSystem::mkdir(const QString& path, bool recursive) const {
    const QString operation = QStringLiteral("create directory");
    // The plain form keeps the last name, so a link there makes mkdirat fail with EEXIST; the
    // recursive form follows it and creates missing folders above.
    auto location = recursive
                        ? scope_.locateCreatingFolders(path)
                        : scope_.locate(path, FileScope::Last::Keep, FileScope::Intent::Create);
    if (!location)
        return refusalError(location.error(), operation, path);
    const ScopedLocation& place = location.value();
    if (::mkdirat(place.folder.get(), place.name.constData(), 0777) == 0)
        return done();
    const int error = errno;
    // With recursive, an existing folder counts as success, as with mkdir -p, but anything else at
    // the name gives ENOTDIR.
    if (!recursive || error != EEXIST)
        return fileError(operation, place.path, error);
    struct stat status {};
    if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fileError(operation, place.path, errno);
    if (!S_ISDIR(status.st_mode))
        return fileError(operation, place.path, ENOTDIR);
    return done();
}

ServiceResult<QJsonArray> FileSystem::readDir(const QString& path) const {
    const QString operation = QStringLiteral("read directory");
    auto location = scope_.locate(path, FileScope::Last::Follow, FileScope::Intent::Read);
    if (!location)
        return refusalError(location.error(), operation, path);
    const ScopedLocation& place = location.value();
    if (!place.exists)
        return fileError(operation, place.path, ENOENT);
    const int descriptor = ::openat(place.folder.get(), place.name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return fileError(operation, place.path, errno);
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return fileError(operation, place.path, error);
    }
    QJsonArray entries;
    // errno is cleared before each readdir so that a null entry can be told apart: 0 is the end of
    // the listing, anything else a failure.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // Some file systems leave d_type unknown; fstatat without following fills it in, and other
        // kinds stay unknown, with all three flags false.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISDIR(status.st_mode)   ? DT_DIR
                       : S_ISREG(status.st_mode) ? DT_REG
                       : S_ISLNK(status.st_mode) ? DT_LNK
                                                 : DT_UNKNOWN;
            }
        }
        entries.append(QJsonObject{{QStringLiteral("name"), QFile::decodeName(name)},
                                   {QStringLiteral("isDirectory"), type == DT_DIR},
                                   {QStringLiteral("isFile"), type == DT_REG},
                                   {QStringLiteral("isSymlink"), type == DT_LNK}});
        errno = 0;
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0)
        return fileError(operation, place.path, readError);
    return entries;
}

ServiceResult<QJsonObject> FileSystem::stat(const QString& path) const {
    const auto metadataError = [](const QString& where, int error) {
        return failure(QStringLiteral("failed to get metadata of path: %1 with error: %2")
                           .arg(shownPath(where), systemError(error)));
    };
    // The last name is first looked at without following to learn whether it is a link. Only then
    // is the path walked again with the link followed, so isSymlink describes the name and the
    // other fields describe its target.
    auto link = scope_.locate(path, FileScope::Last::Keep, FileScope::Intent::Read);
    if (!link) {
        if (link.error().forbidden())
            return forbiddenPath(path);
        return metadataError(path, link.error().error);
    }
    struct stat linkStatus {};
    if (::fstatat(link.value().folder.get(), link.value().name.constData(), &linkStatus,
                  AT_SYMLINK_NOFOLLOW) != 0)
        return metadataError(link.value().path, errno);
    const bool isLink = S_ISLNK(linkStatus.st_mode);
    auto location = isLink ? scope_.locate(path, FileScope::Last::Follow, FileScope::Intent::Read)
                           : std::move(link);
    if (!location) {
        if (location.error().forbidden())
            return forbiddenPath(path);
        return metadataError(path, location.error().error);
    }
    const ScopedLocation& place = location.value();
    if (!place.exists)
        return metadataError(place.path, ENOENT);
    // After a followed walk the name is no link, so statAt's AT_SYMLINK_NOFOLLOW reads the target
    // itself.
    auto status = statAt(place.folder.get(), place.name.constData(), 0, isLink);
    if (!status)
        return metadataError(place.path, status.error());
    return status.value();
}

Result<QJsonObject, int> FileSystem::statAt(int folder, const char* name, int flags, bool isLink) {
    struct statx status {};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | flags, mask, &status) != 0)
        return errno;
    // birthtime is null when the file system leaves STATX_BTIME out of stx_mask; sizes and times
    // are sent as doubles, which is how JSON numbers are held.
    const QJsonValue birth = (status.stx_mask & STATX_BTIME) != 0
                                 ? QJsonValue(double(milliseconds(status.stx_btime)))
                                 : QJsonValue(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("isFile"), S_ISREG(status.stx_mode)},
        {QStringLiteral("isDirectory"), S_ISDIR(status.stx_mode)},
        {QStringLiteral("isSymlink"), isLink},
        {QStringLiteral("size"), double(status.stx_size)},
        {QStringLiteral("mtime"), double(milliseconds(status.stx_mtime))},
        {QStringLiteral("birthtime"), birth},
    };
}

ServiceResult<bool> FileSystem::remove(const QString& path, bool recursive) const {
    const QString operation = QStringLiteral("remove");
    // Last::Keep removes a link itself and not its target; Change refuses protected paths and the
    // folders above them.
    auto location = scope_.locate(path, FileScope::Last::Keep, FileScope::Intent::Change);
    if (!location)
        return refusalError(location.error(), operation, path);
    const ScopedLocation& place = location.value();
    struct stat status {};
    if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fileError(operation, place.path, errno);
    int error = 0;
    if (!S_ISDIR(status.st_mode))
        error = ::unlinkat(place.folder.get(), place.name.constData(), 0) == 0 ? 0 : errno;
    else if (!recursive)
        error =
            ::unlinkat(place.folder.get(), place.name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
    else
        error = removeTree(place.folder.get(), place.name);
    if (error != 0)
        return fileError(operation, place.path, error);
    tellChanged({place.path});
    return done();
}

ServiceResult<bool> FileSystem::rename(const QString& oldPath, const QString& newPath) const {
    const QString operation = QStringLiteral("rename");
    // Both ends are located with Last::Keep, so a link is moved and not followed; the error
    // message shows both paths.
    auto from = scope_.locate(oldPath, FileScope::Last::Keep, FileScope::Intent::Change);
    if (!from)
        return refusalError(from.error(), operation, oldPath);
    auto to = scope_.locate(newPath, FileScope::Last::Keep, FileScope::Intent::Change);
    if (!to)
        return refusalError(to.error(), operation, newPath);
    if (::renameat(from.value().folder.get(), from.value().name.constData(),
                   to.value().folder.get(), to.value().name.constData()) != 0) {
        return fileError(operation, from.value().path + QStringLiteral(" -> ") + to.value().path,
                         errno);
    }
    tellChanged({from.value().path, to.value().path});
    return done();
}

}  // namespace orvane
