#pragma once

#include <QString>

#include "bridge/ServiceError.hpp"
#include "updater/Installation.hpp"

namespace orvane {

// Installs an update package over the installation of Orvane in `installFolder` (the running
// executable's folder; what an installation and a package are: Installation.hpp).
//
// Only a per-user installation is replaced; any other folder is refused before anything is
// touched. The package is unpacked into a new folder beside the installation and checked; then
// the two folders trade places in one atomic exchange, and the old content is removed. Nothing
// else beside the installation is touched. Any failure before the exchange removes the new
// folder and leaves the installation as it was.
Status<ServiceError> installUpdatePackage(const QString& packagePath, const QString& installFolder);

// The per-user installation in `folder` that updates may replace, or why there is none.
ServiceResult<Installation> replaceableInstallation(const QString& folder);

}  // namespace orvane
