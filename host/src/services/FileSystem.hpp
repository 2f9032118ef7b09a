#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>

#include "bridge/ServiceError.hpp"
#include "services/FileScope.hpp"

class QFile;

namespace orvane {

// The file operations granted to the page. Every path goes through the scope check first; the
// paths given here are absolute (base folders are resolved by the caller). Errors name the
// operation, the path and the system's error.
class FileSystem {
  public:
    explicit FileSystem(FileScope scope);

    // False for a missing path (and for a link whose target is gone), without an error.
    ServiceResult<bool> exists(const QString& path) const;
    ServiceResult<QString> readTextFile(const QString& path) const;
    // The file opened for reading, for streaming its bytes to the page.
    ServiceResult<std::unique_ptr<QFile>> openForReading(const QString& path) const;
    // Creates the file or replaces its content; the old content stays intact until the new one
    // is complete.
    ServiceResult<bool> writeTextFile(const QString& path, const QString& text) const;
    ServiceResult<bool> mkdir(const QString& path, bool recursive) const;
    // Entries with name, isDirectory, isFile and isSymlink; links are not followed.
    ServiceResult<QJsonArray> readDir(const QString& path) const;
    // isFile, isDirectory and size of what the path leads to, isSymlink of the path itself,
    // mtime and birthtime in milliseconds since 1970 (birthtime null when not kept).
    ServiceResult<QJsonObject> stat(const QString& path) const;
    // A link is removed itself, never its target; a folder only when empty or with recursive.
    ServiceResult<bool> remove(const QString& path, bool recursive) const;
    ServiceResult<bool> rename(const QString& oldPath, const QString& newPath) const;

    // The scope check alone, for operations that do their work elsewhere.
    ServiceResult<QString> checked(const QString& path) const { return scope_.check(path); }

  private:
    FileScope scope_;
};

// "failed to <operation> at path: <path> with error: <system error> (os error N)"
ServiceError fileError(const QString& operation, const QString& path, int error);

}  // namespace orvane
