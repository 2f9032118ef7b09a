#pragma once

#include <QObject>

#include "bridge/CommandRegistry.hpp"
#include "fs/FileSystem.hpp"

namespace orvane {

// shell_run {program, args} runs a named program to its end; shell_open_url {url} opens a link.
void registerShellCommands(CommandRegistry& commands, const FileSystem& files, QObject* owner);

}  // namespace orvane
