#pragma once

#include "bridge/CommandRegistry.hpp"

namespace orvane {

// clipboard_write_text {text}: puts the text on the system clipboard. The web engine refuses
// the page's own clipboard writes, so copying in the desktop window goes through here. The
// clipboard is never read back to the page.
void registerClipboardCommands(CommandRegistry& commands);

}  // namespace orvane
