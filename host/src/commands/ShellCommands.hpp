#pragma once

#include <QObject>

#include "commands/ServiceCommands.hpp"
#include "fs/FileSystem.hpp"

namespace orvane {

// shell_run {program, args} runs a named program to its end; shell_open_url {url} opens a link.
void registerShellCommands(ServiceCommands& commands, const FileSystem& files, QObject* owner);

}  // namespace orvane
