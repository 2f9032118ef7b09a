#pragma once

#include <QUrl>
#include <QWebEngineProfile>
#include <QWidget>
#include <memory>
#include <optional>

#include "bridge/CommandBridge.hpp"
#include "bridge/CommandRegistry.hpp"
#include "downloads/DownloadedWrites.hpp"
#include "fs/AppFolders.hpp"
#include "fs/FileSystem.hpp"
#include "fs/FileTransfers.hpp"
#include "fs/GrantedFolders.hpp"
#include "search/TranscriptSearch.hpp"
#include "system/FolderDialog.hpp"
#include "system/SecretStore.hpp"
#include "updater/Updater.hpp"

namespace orvane {

// The services the host grants its page: file system with its scope, paths, folder dialog,
// named programs and links, protected credential store, updater, process restart and the search
// over the library's transcripts.
class HostServices {
  public:
    explicit HostServices(AppFolders folders);

    // Needed by the page's URL scheme before the commands exist (file reads are served there).
    FileTransfers& transfers() { return transfers_; }

    // `window` parents the dialogs and the programs' processes; `profile` is the page's (its
    // downloads are the page's saved files); `updateManifest` is where updates are looked up.
    void registerCommands(CommandRegistry& commands, CommandBridge& bridge, QWidget* window,
                          QWebEngineProfile* profile, const QUrl& updateManifest);

    // The folder that the page records into, reached through the file scope, made when missing
    // (never at a protected path) and opened, with the real path it lies at.
    ServiceResult<std::pair<UniqueFd, QString>> openRecordingFolder(const QString& folder) const;

  private:
    AppFolders folders_;
    GrantedFolders granted_;
    FileSystem files_;
    FileTransfers transfers_;
    SecretStore secrets_;
    std::unique_ptr<FolderDialog> dialog_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<DownloadedWrites> downloadedWrites_;
    std::unique_ptr<TranscriptSearch> search_;
};

}  // namespace orvane
