#pragma once

#include <QString>

#include "bridge/ServiceError.hpp"

namespace orvane {

// Installs an update package over the installed application.
//
// The installation is the folder that holds the running executable. A package is a
// gzip-compressed tar archive of such a folder's content, with the executable `orvane` at its top
// (and the capture helper in `binaries/`). The package is unpacked into a new folder beside the
// installation and must hold an executable `orvane`; then the two folders trade places in one
// atomic exchange, and the old content is removed. Any failure before the exchange removes the
// new folder and leaves the installation as it was.
Status<ServiceError> installUpdatePackage(const QString& packagePath, const QString& installFolder);

}  // namespace orvane
