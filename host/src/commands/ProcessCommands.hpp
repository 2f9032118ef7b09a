#pragma once

#include "commands/ServiceCommands.hpp"

namespace orvane {

// process_exit {code} ends the application; process_relaunch restarts it. Neither returns.
void registerProcessCommands(ServiceCommands& commands);

}  // namespace orvane
