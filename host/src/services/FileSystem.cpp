/*
 * Carries out the page's file operations through Linux system calls, after FileScope::check has
 * approved each path. The check returns the cleaned path with its links kept, so lstat-based calls
 * act on a link itself, while stat, open and statx follow it. Failures become ServiceError
 * messages that fileError builds from the operation, the path and strerror with the errno number.
 * Results are plain values or JSON for the command layer.
 */
#include "services/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace orvane {
namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString systemError(int error) {
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromLocal8Bit(std::strerror(error)))
        .arg(error);
}

// Whole seconds plus the nanoseconds truncated to milliseconds: 5 s and 999999999 ns give 5999.
qint64 milliseconds(const struct statx_timestamp& time) {
    return qint64(time.tv_sec) * 1000 + qint64(time.tv_nsec / 1000000);
}

// The shared success value of the operations that only succeed or fail.
ServiceResult<bool> done() {
    return true;
}

}  // namespace

// Example: fileError("remove", "/x", ENOENT) gives "failed to remove at path: /x with error: No
// such file or directory (os error 2)".
ServiceError fileError(const QString& operation, const QString& path, int error) {
    return failure(QStringLiteral("failed to %1 at path: %2 with error: %3")
                       .arg(operation, path, systemError(error)));
}

FileSystem::FileSystem(FileScope scope) : scope_(std::move(scope)) {}

ServiceResult<bool> FileSystem::exists(const QString& path) const {
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    struct stat status {};
    if (::stat(encoded(target.value()).constData(), &status) == 0)
        return true;
    // ENOTDIR also counts as missing, as for /notes.txt/x when notes.txt is a regular file. Since
    // stat follows links, a dangling link gives ENOENT and therefore false.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return failure(QStringLiteral("failed to check existence of path: %1 with error: %2")
                       .arg(target.value(), systemError(errno)));
}

ServiceResult<QString> FileSystem::readTextFile(const QString& path) const {
    auto file = openForReading(path);
    if (!file) {
        QString message = file.error().message;
        // Rewords the error from openForReading so that the message names a text read.
        return failure(message.replace(QStringLiteral("failed to read file at"),
                                       QStringLiteral("failed to read file as text at")));
    }
    const QByteArray content = file.value()->readAll();
    // readAll has no failure result of its own, so the device error is checked to tell a failed
    // read apart from an empty file.
    if (file.value()->error() != QFileDevice::NoError) {
        return failure(QStringLiteral("failed to read file as text at path: %1 with error: %2")
                           .arg(file.value()->fileName(), file.value()->errorString()));
    }
    return QString::fromUtf8(content);
}

ServiceResult<std::unique_ptr<QFile>> FileSystem::openForReading(const QString& path) const {
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    // Opened by the system first, so that the error is the system's own (a folder, a missing
    // file, no permission), then handed to a QFile that owns the descriptor.
    const int descriptor = ::open(encoded(target.value()).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return fileError(QStringLiteral("read file"), target.value(), errno);
    struct stat status {};
    // Opening a folder with O_RDONLY succeeds, so fstat catches the folder and reports EISDIR, as
    // a read would.
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return fileError(QStringLiteral("read file"), target.value(), EISDIR);
    }
    auto file = std::make_unique<QFile>(target.value());
    // Once open succeeds, the QFile closes the descriptor itself (AutoCloseHandle); on failure,
    // the descriptor is closed here.
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return failure(QStringLiteral("failed to read file at path: %1 with error: %2")
                           .arg(target.value(), file->errorString()));
    }
    return file;
}

ServiceResult<bool> FileSystem::writeTextFile(const QString& path, const QString& text) const {
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    // QSaveFile writes to a temporary file and commit() renames it over the target, so a failed
    // write leaves the old content in place.
    QSaveFile file(target.value());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        return failure(QStringLiteral("failed to write text file at path: %1 with error: %2")
                           .arg(target.value(), file.errorString()));
    }
    return done();
}

ServiceResult<bool> FileSystem::mkdir(const QString& path, bool recursive) const {
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    const QString operation = QStringLiteral("create directory");
    if (!recursive) {
        // Without recursive, a missing parent or an existing path is reported as the system's own
        // error, such as ENOENT or EEXIST.
        if (::mkdir(encoded(target.value()).constData(), 0777) != 0)
            return fileError(operation, target.value(), errno);
        return done();
    }
    std::error_code error;
    std::filesystem::create_directories(encoded(target.value()).toStdString(), error);
    if (error)
        return fileError(operation, target.value(), error.value());
    // The follow-up stat confirms that the path really is a folder; a non-folder already at the
    // path is reported as EEXIST.
    struct stat status {};
    if (::stat(encoded(target.value()).constData(), &status) != 0)
        return fileError(operation, target.value(), errno);
    if (!S_ISDIR(status.st_mode))
        return fileError(operation, target.value(), EEXIST);
    return done();
}

ServiceResult<QJsonArray> FileSystem::readDir(const QString& path) const {
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    DIR* folder = ::opendir(encoded(target.value()).constData());
    if (folder == nullptr)
        return fileError(QStringLiteral("read directory"), target.value(), errno);
    QJsonArray entries;
    // readdir returns null both at the end and on an error, so errno is cleared first; only a
    // changed errno tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // Some file systems report DT_UNKNOWN. fstatat without following links then fills in the
        // type, and an entry it cannot stat keeps all three flags false.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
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
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0)
        return fileError(QStringLiteral("read directory"), target.value(), readError);
    return entries;
}

ServiceResult<QJsonObject> FileSystem::stat(const QString& path) const {
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    const QByteArray name = encoded(target.value());
    struct statx status {};
    // STATX_BTIME is requested, but the file system may not supply it; stx_mask says whether it
    // did, and birthtime is null when it did not.
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    // statx follows links, so type and size describe the target; the lstat below adds whether the
    // path itself is a link.
    if (::statx(AT_FDCWD, name.constData(), 0, mask, &status) != 0) {
        return failure(QStringLiteral("failed to get metadata of path: %1 with error: %2")
                           .arg(target.value(), systemError(errno)));
    }
    struct stat linkStatus {};
    const bool isLink = ::lstat(name.constData(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
    const QJsonValue birth = (status.stx_mask & STATX_BTIME) != 0
                                 ? QJsonValue(double(milliseconds(status.stx_btime)))
                                 : QJsonValue(QJsonValue::Null);
    // Sizes and times become JSON doubles, which are exact up to 2^53.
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
    auto target = scope_.check(path);
    if (!target)
        return target.error();
    const QByteArray name = encoded(target.value());
    const QString operation = QStringLiteral("remove");
    struct stat status {};
    // lstat is used so that a link to a folder is unlinked instead of being treated as a folder.
    if (::lstat(name.constData(), &status) != 0)
        return fileError(operation, target.value(), errno);
    if (!S_ISDIR(status.st_mode)) {
        if (::unlink(name.constData()) != 0)
            return fileError(operation, target.value(), errno);
        return done();
    }
    if (!recursive) {
        // Without recursive, rmdir fails with the system's error, such as ENOTEMPTY, when the
        // folder is not empty.
        if (::rmdir(name.constData()) != 0)
            return fileError(operation, target.value(), errno);
        return done();
    }
    // Links inside the folder are removed as links; their targets stay.
    std::error_code error;
    std::filesystem::remove_all(name.toStdString(), error);
    if (error)
        return fileError(operation, target.value(), error.value());
    return done();
}

ServiceResult<bool> FileSystem::rename(const QString& oldPath, const QString& newPath) const {
    auto from = scope_.check(oldPath);
    if (!from)
        return from.error();
    auto to = scope_.check(newPath);
    if (!to)
        return to.error();
    // Both paths have passed the scope check by this point; rename replaces an existing target
    // file in one step.
    if (::rename(encoded(from.value()).constData(), encoded(to.value()).constData()) != 0) {
        return fileError(QStringLiteral("rename"),
                         from.value() + QStringLiteral(" -> ") + to.value(), errno);
    }
    return done();
}

}  // namespace orvane
