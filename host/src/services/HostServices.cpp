/*
 * Builds the host's services from the app folders and registers their page commands. The
 * constructor restores earlier grants into the file scope. registerCommands needs the main window,
 * so it creates the objects that depend on it and wires each command group to the shared file
 * system, folder grants, secret store and updater. checkRecordingFolder answers from that same
 * file scope.
 */
#include "services/HostServices.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QWebEnginePage>
#include <utility>

#include "app/AppConfig.hpp"
#include "services/ClipboardCommands.hpp"
#include "services/DialogCommands.hpp"
#include "services/DownloadsCommands.hpp"
#include "services/FileSystemCommands.hpp"
#include "services/LibraryCommands.hpp"
#include "services/Relaunch.hpp"
#include "services/SecretCommands.hpp"
#include "services/ServiceCommands.hpp"
#include "services/ShellCommands.hpp"
#include "services/UpdateSettings.hpp"
#include "services/UpdaterCommands.hpp"

namespace orvane {

// Members are built in declaration order, so the file system exists before the transfers that keep
// a reference to it.
HostServices::HostServices(AppFolders folders)
    : folders_(std::move(folders)),
      granted_(folders_.appConfig + QStringLiteral("/granted-folders.json")),
      files_(FileScope(folders_.scopeRoots(), {granted_.recordPath()})),
      transfers_(files_),
      secrets_(config::kApplicationId) {
    // Folders recorded as granted in earlier runs join the scope again.
    for (const GrantedFolders::Folder& folder : granted_.load())
        files_.grant(folder.path, folder.real);
}

void HostServices::registerCommands(CommandRegistry& registry, CommandBridge& bridge,
                                    MainWindow* window, const ServiceAddresses& addresses) {
    ServiceCommands commands(registry);
    // Made before the two command groups that take it by reference.
    downloadedWrites_ =
        std::make_unique<DownloadedWrites>(files_, window->page()->profile(), nullptr);
    registerFileSystemCommands(commands, folders_, files_, transfers_, *downloadedWrites_);
    registerLibraryCommands(commands, folders_, files_);
    registerClipboardCommands(commands);
    registerDownloadsCommands(commands, *downloadedWrites_);
    registerShellCommands(commands, files_, window);
    registerSecretCommands(commands, secrets_);
    dialog_ = std::make_unique<FolderDialog>(window, folders_.home);
    // A folder the user picks in the host's own dialog joins the file scope.
    registerDialogCommands(commands, *dialog_, [this](const QString& chosen) {
        // A grant that fails to be recorded is only logged, and the scope gains the folder only
        // when the record yields one.
        auto granted = granted_.grant(chosen);
        if (!granted)
            qWarning("%s", qPrintable(granted.error().message));
        else if (granted.value())
            files_.grant(granted.value()->path, granted.value()->real);
    });
    registerProcessCommands(commands);
    updater_ = std::make_unique<Updater>(
        UpdaterSettings{addresses.updateManifest,
                        config::updatePublicKey(QProcessEnvironment::systemEnvironment()),
                        config::kVersion, QCoreApplication::applicationDirPath(),
                        config::updateMaxDownloadBytes(QProcessEnvironment::systemEnvironment())},
        nullptr);
    registerUpdaterCommands(commands, *updater_, bridge);
}

std::optional<QString> HostServices::checkRecordingFolder(const QString& folder) const {
    const QString operation = QStringLiteral("record into folder");
    auto place = files_.locate(folder, FileScope::Last::Follow, FileScope::Intent::Read);
    // A folder that does not exist yet is made by the helper.
    if (!place && place.error().error == ENOENT)
        return std::nullopt;
    if (!place)
        return refusalError(place.error(), operation, folder).message;
    // A place that is located but does not exist yet is likewise left for the helper to make.
    if (!place.value().exists)
        return std::nullopt;
    struct stat status {};
    // Flags 0 make fstatat follow a final symlink, so a link to a folder counts as a folder;
    // anything else is refused as not a directory.
    if (::fstatat(place.value().folder.get(), place.value().name.constData(), &status, 0) != 0)
        return fileError(operation, folder, errno).message;
    if (!S_ISDIR(status.st_mode))
        return fileError(operation, folder, ENOTDIR).message;
    return std::nullopt;
}

}  // namespace orvane
