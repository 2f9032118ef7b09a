#include "HostServices.hpp"

#include <utility>

#include "FileSystemCommands.hpp"
#include "ServiceCommands.hpp"
#include "ShellCommands.hpp"

namespace orvane {

HostServices::HostServices(AppFolders folders)
    : folders_(std::move(folders)), files_(FileScope(folders_.scopeRoots())), transfers_(files_) {}

void HostServices::registerCommands(CommandRegistry& registry, CommandBridge& bridge,
                                    QWidget* window, const ServiceAddresses& addresses) {
    Q_UNUSED(bridge);
    Q_UNUSED(addresses);
    ServiceCommands commands(registry);
    registerFileSystemCommands(commands, folders_, files_, transfers_);
    registerShellCommands(commands, window);
}

}  // namespace orvane
