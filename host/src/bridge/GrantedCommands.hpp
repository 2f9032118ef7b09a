#pragma once

#include <QStringList>

namespace orvane {

// The commands granted to the page, by name: one fixed set compiled into the host. Only these
// can be registered; any other name is refused by the command registry before anything runs.
const QStringList& grantedCommands();

}  // namespace orvane
