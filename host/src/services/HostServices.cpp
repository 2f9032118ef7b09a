#include "services/HostServices.hpp"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QWebEnginePage>
#include <utility>

#include "app/AppConfig.hpp"
#include "services/DialogCommands.hpp"
#include "services/FileSystemCommands.hpp"
#include "services/Relaunch.hpp"
#include "services/SecretCommands.hpp"
#include "services/ServiceCommands.hpp"
#include "services/ShellCommands.hpp"
#include "services/UpdateSettings.hpp"
#include "services/UpdaterCommands.hpp"

namespace orvane {

HostServices::HostServices(AppFolders folders)
    : folders_(std::move(folders)),
      files_(FileScope(folders_.scopeRoots())),
      transfers_(files_),
      secrets_(config::kApplicationId) {}

void HostServices::registerCommands(CommandRegistry& registry, CommandBridge& bridge,
                                    MainWindow* window, const ServiceAddresses& addresses) {
    ServiceCommands commands(registry);
    downloadedWrites_ =
        std::make_unique<DownloadedWrites>(files_, window->page()->profile(), nullptr);
    registerFileSystemCommands(commands, folders_, files_, transfers_, *downloadedWrites_);
    registerShellCommands(commands, window);
    registerSecretCommands(commands, secrets_);
    dialog_ = std::make_unique<FolderDialog>(window, folders_.home);
    registerDialogCommands(commands, *dialog_);
    registerProcessCommands(commands);
    updater_ = std::make_unique<Updater>(
        UpdaterSettings{addresses.updateManifest,
                        config::updatePublicKey(QProcessEnvironment::systemEnvironment()),
                        config::kVersion, QCoreApplication::applicationDirPath()},
        nullptr);
    registerUpdaterCommands(commands, *updater_, bridge);
}

}  // namespace orvane
