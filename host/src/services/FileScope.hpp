#pragma once

#include <QString>
#include <QStringList>

#include "bridge/ServiceError.hpp"

namespace orvane {

// The folders that the page's file-system calls may reach: each root with everything below it.
// A path is made absolute and normalised, then every symbolic link on it is followed (also a
// dangling one, through its target); the path is allowed only when where it really leads lies
// below a root. ".." and links that lead outside are refused like any outside path.
class FileScope {
  public:
    explicit FileScope(QStringList roots);

    // The normalised absolute path to work on (links in it are kept, so that an operation on a
    // link acts on the link), or the error "forbidden path: " and the path.
    ServiceResult<QString> check(const QString& path) const;

    // Where a path really leads: every existing link on it followed, the rest kept as written.
    static QString resolvedLocation(const QString& absolutePath);

  private:
    bool allows(const QString& location) const;

    QStringList roots_;
};

}  // namespace orvane
