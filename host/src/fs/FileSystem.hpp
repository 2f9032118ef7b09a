#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

#include "bridge/ServiceError.hpp"
#include "fs/FileScope.hpp"

class QFile;

namespace orvane {

// The file operations granted to the page. Every path is located in the scope first and the
// operation then acts on what the scope reached (a folder's descriptor and a name), never on the
// path again. The paths given here are absolute (base folders are resolved by the caller).
// Errors name the operation, the path and the system's error. Only regular files are read or
// written: a named pipe, socket or device is refused.
class FileSystem {
  public:
    // Text files (transcripts, the speaker list, a recording's details) are read and written
    // whole, as one string of the page, up to this size.
    static constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

    explicit FileSystem(FileScope scope);

    // False for a missing path (and for a link whose target is gone), without an error.
    ServiceResult<bool> exists(const QString& path) const;
    ServiceResult<QString> readTextFile(const QString& path) const;
    // The file opened for reading, for streaming its bytes to the page.
    ServiceResult<std::unique_ptr<QFile>> openForReading(
        const QString& path, const QString& operation = QStringLiteral("read file")) const;
    // Creates the file or replaces its content; the old content stays intact until the new one
    // is complete.
    ServiceResult<bool> writeTextFile(const QString& path, const QString& text) const;
    // The same with the content written by `content` into a new file beside the target (it
    // answers 0 or an error number); the new file is synced to disk and then renamed onto the
    // target. On any failure the new file is removed and the target left as it was.
    ServiceResult<bool> writeFile(const QString& path, const QString& operation,
                                  const std::function<int(int descriptor)>& content) const;
    // Writes every byte, repeating partial writes: 0 or the error number.
    static int writeAll(int descriptor, const char* data, qint64 size);
    ServiceResult<bool> mkdir(const QString& path, bool recursive) const;
    // Entries with name, isDirectory, isFile and isSymlink; links are not followed.
    ServiceResult<QJsonArray> readDir(const QString& path) const;
    // isFile, isDirectory and size of what the path leads to, isSymlink of the path itself,
    // mtime and birthtime in milliseconds since 1970 (birthtime null when not kept).
    ServiceResult<QJsonObject> stat(const QString& path) const;
    // The same object for `name` in an open folder (never following a link there; `flags` may
    // add AT_EMPTY_PATH for the folder itself), with isSymlink as given: or the error number.
    static Result<QJsonObject, int> statAt(int folder, const char* name, int flags, bool isLink);
    // A link is removed itself, never its target; a folder only when empty or with recursive.
    ServiceResult<bool> remove(const QString& path, bool recursive) const;
    ServiceResult<bool> rename(const QString& oldPath, const QString& newPath) const;

    // Called with the paths that a write, remove or rename has changed (both names of a rename),
    // after it succeeded.
    void onChange(std::function<void(const QStringList& paths)> changed) {
        changed_ = std::move(changed);
    }

    // Lets the page reach a folder the user granted, with everything below it.
    void grant(const QString& folder, const QString& real) { scope_.addRoot(folder, real); }

    // The location alone, for operations that do their work elsewhere.
    FileScope::Located locate(const QString& path, FileScope::Last last,
                              FileScope::Intent intent) const;
    // The same for a new folder's place, making the missing folders on the way (mkdir -p).
    FileScope::Located locateCreatingFolders(const QString& path) const {
        return scope_.locateCreatingFolders(path);
    }

    // A new hidden file beside the location's target, open for writing, that is to take the
    // target's place once complete: its descriptor and name, or an error number.
    static Result<std::pair<UniqueFd, QByteArray>, int> createTemporary(
        const ScopedLocation& place);
    // Puts the complete temporary in the target's place: it takes the old file's permissions, is
    // synced to disk, renamed onto the target, and the folder is synced. On failure the temporary
    // is removed and the target stays as it was. 0 or the error number.
    static int replaceWithTemporary(const ScopedLocation& place, UniqueFd file,
                                    const QByteArray& name);

  private:
    void tellChanged(const QStringList& paths) const {
        if (changed_)
            changed_(paths);
    }

    FileScope scope_;
    std::function<void(const QStringList&)> changed_;
};

}  // namespace orvane
