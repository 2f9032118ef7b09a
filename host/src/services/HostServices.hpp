#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "app/MainWindow.hpp"
#include "app/ServiceAddresses.hpp"
#include "bridge/CommandBridge.hpp"
#include "bridge/CommandRegistry.hpp"
#include "services/AppFolders.hpp"
#include "services/DownloadedWrites.hpp"
#include "services/FileSystem.hpp"
#include "services/FileTransfers.hpp"
#include "services/FolderDialog.hpp"
#include "services/GrantedFolders.hpp"
#include "services/SecretStore.hpp"
#include "services/Updater.hpp"

namespace orvane {

// The services the host grants its page: file system with its scope, paths, folder dialog,
// named programs and links, protected credential store, updater and process restart.
class HostServices {
  public:
    explicit HostServices(AppFolders folders);

    // Needed by the page's URL scheme before the commands exist (file reads are served there).
    FileTransfers& transfers() { return transfers_; }

    void registerCommands(CommandRegistry& registry, CommandBridge& bridge, MainWindow* window,
                          const ServiceAddresses& addresses);

    // Whether the page may record into `folder`: a folder in the file scope (or one to be made
    // there). Nothing, or the refusal's text.
    std::optional<QString> checkRecordingFolder(const QString& folder) const;

  private:
    AppFolders folders_;
    GrantedFolders granted_;
    FileSystem files_;
    FileTransfers transfers_;
    SecretStore secrets_;
    std::unique_ptr<FolderDialog> dialog_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<DownloadedWrites> downloadedWrites_;
};

}  // namespace orvane
