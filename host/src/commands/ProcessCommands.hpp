#pragma once

#include "bridge/CommandRegistry.hpp"

namespace orvane {

// process_exit {code} ends the application; process_relaunch restarts it. Neither returns.
void registerProcessCommands(CommandRegistry& commands);

}  // namespace orvane
