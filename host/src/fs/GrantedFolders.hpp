#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "bridge/ServiceError.hpp"

namespace orvane {

// Folders outside the file scope that the user chose in the host's own folder dialog (a data
// folder on an external drive, a second disk). Each joins the scope and stays in it across
// restarts: the host keeps the record in a file of its own, which the scope protects from the
// page (neither it nor a folder above it can be written, removed or renamed through the scope).
// A folder that the page merely names gets no such grant.
class GrantedFolders {
  public:
    struct Folder {
        QString path;  // as the dialog answered it
        QString real;  // where it led then (links resolved)
    };

    explicit GrantedFolders(QString recordPath);

    const QString& recordPath() const { return recordPath_; }

    // The folders granted so far (an unreadable or damaged record grants nothing).
    QList<Folder> load() const;

    // Records a folder the user chose; answers it, or nothing when it cannot be granted (the
    // root or a system folder, or a folder that no longer exists).
    ServiceResult<std::optional<Folder>> grant(const QString& chosen) const;

  private:
    QString recordPath_;
};

}  // namespace orvane
