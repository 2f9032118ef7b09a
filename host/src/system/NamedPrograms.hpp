#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "bridge/ServiceError.hpp"
#include "fs/FileSystem.hpp"

namespace orvane {

// The programs the page may run, by name, each held to the one job the window needs:
//   ln    only as `ln -s TARGET LINK`: LINK an absolute path in scope, TARGET (absolute, or
//         relative to LINK's folder) in scope. The link is made by the host itself in the folder
//         the scope reached, as ln would make it; where ln would fail (LINK exists, its folder is
//         missing) the run ends with ln's exit code 1 and message.
//   open  only with one absolute path in scope (a folder or a file): shown by the platform's
//         opener (xdg-open here, open on macOS; never Debian's /bin/open, which is openvt).
// Any other name or arguments are refused with an error before anything runs.
std::optional<QString> programForName(const QString& name);

// Runs a named program with the given arguments and answers, once it has ended, its exit code
// (null when a signal ended it), the signal (or null), its standard output and error. A program
// that runs and fails still answers; one that cannot be started, or is refused, is an error.
void runNamedProgram(const QString& name, const QStringList& args, const FileSystem& files,
                     std::function<void(ServiceResult<QJsonObject>)> done, QObject* owner);

}  // namespace orvane
