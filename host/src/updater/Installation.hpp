#pragma once

#include <QString>
#include <QStringList>

#include "bridge/ServiceError.hpp"

namespace orvane {

// What an installation of Orvane is, for the updater and for the packages that make one.
//
// An installation is the folder `<prefix>/lib/orvane/` and holds only what the package installs:
//   orvane               the host (the running executable)
//   tapcorder            the capture helper, beside the host
//   orvane-server        the maker's server, when the package carries it
//   orvane-installation  the marker: one line, "user" or "system" (see below)
// The launcher `<prefix>/bin/orvane` lies outside that folder (a link to, or a script that
// runs, `<prefix>/lib/orvane/orvane`), like everything else the package installs (desktop
// entry, icons).
//
// The marker tells who updates the installation: "user" — a per-user installation (prefix
// `~/.local`), which the in-app updater replaces whole, in one atomic exchange of the folder;
// "system" — a system package (prefix `/usr`), which only the package manager updates.
//
// An update package is a gzip-compressed tar archive of a per-user installation folder's
// content: the files above at its top level, the marker saying "user".
//
// A folder that does not match — a development build (the build tree), a copy of `orvane`
// placed among other programs — is no installation: nothing is ever replaced there.
struct Installation {
    enum class Kind { User, System };

    QString folder;  // absolute, without links
    Kind kind = Kind::User;
};

inline constexpr char kInstallationMarker[] = "orvane-installation";

// Every name that may appear in an installation folder.
QStringList installationFileNames();

// The installation whose folder is `folder` (normally the running executable's folder), or why
// that folder is none.
ServiceResult<Installation> findInstallation(const QString& folder);

// Checks a folder unpacked from an update package: a per-user installation's files and nothing
// else, with an executable host.
Status<ServiceError> checkPackageContent(const QString& folder);

}  // namespace orvane
