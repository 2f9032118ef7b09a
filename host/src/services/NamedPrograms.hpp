#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "bridge/ServiceError.hpp"

namespace orvane {

// The programs the page may run, by name: `ln` and `open` (the platform's opener: xdg-open
// here, open on macOS; never Debian's /bin/open, which is openvt). Any other name is refused.
std::optional<QString> programForName(const QString& name);

// Runs a named program with the given arguments and answers, once it has ended, its exit code
// (null when a signal ended it), the signal (or null), its standard output and error. A program
// that runs and fails still answers; one that cannot be started is an error.
void runNamedProgram(const QString& name, const QStringList& args,
                     std::function<void(ServiceResult<QJsonObject>)> done, QObject* owner);

// The platform's opener program (xdg-open here, open on macOS).
QString platformOpener();

}  // namespace orvane
