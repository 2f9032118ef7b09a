/*
 * Builds the host's services from the application folders and registers the page's commands over
 * them. The constructor loads the folders granted in earlier runs into the file system's scope.
 * registerCommands then creates the pieces that need the window or the page's profile: the
 * download writer, the search index, the folder dialog and the updater. It hands each of them to
 * its command group. Every change the file system reports reaches the index, and a folder chosen
 * in the dialog is both recorded and granted. openRecordingFolder reaches a folder through the
 * same scope, creates it when it is absent and opens it as a directory descriptor.
 */
#include "commands/HostServices.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <utility>

#include "bridge/CommandRegistry.hpp"
#include "commands/ClipboardCommands.hpp"
#include "commands/DialogCommands.hpp"
#include "commands/DownloadsCommands.hpp"
#include "commands/FileSystemCommands.hpp"
#include "commands/LibraryCommands.hpp"
#include "commands/ProcessCommands.hpp"
#include "commands/SearchCommands.hpp"
#include "commands/SecretCommands.hpp"
#include "commands/ShellCommands.hpp"
#include "commands/UpdaterCommands.hpp"
#include "config/AppConfig.hpp"
#include "updater/UpdateSettings.hpp"

namespace orvane {

// Members initialize in declaration order, and that order must stay folders_, granted_, files_,
// transfers_, because each one is built from the one before it. For example, files_ takes
// granted_.recordPath() in its scope.
HostServices::HostServices(AppFolders folders)
    : folders_(std::move(folders)),
      granted_(folders_.appConfig + QStringLiteral("/granted-folders.json")),
      files_(FileScope(folders_.scopeRoots(), {granted_.recordPath()})),
      transfers_(files_),
      secrets_(config::kApplicationId) {
    // The granted folders rejoin the scope here, before any command can reach files_.
    for (const GrantedFolders::Folder& folder : granted_.load())
        files_.grant(folder.path, folder.real);
}

void HostServices::registerCommands(CommandRegistry& commands, CommandBridge& bridge,
                                    QWidget* window, QWebEngineProfile* profile,
                                    const QUrl& updateManifest) {
    // The download writer is created here because it needs the page's profile. The file-system and
    // downloads command groups share this one instance, so it must exist before either of them
    // registers.
    downloadedWrites_ = std::make_unique<DownloadedWrites>(files_, profile, nullptr);
    registerFileSystemCommands(commands, folders_, files_, transfers_, *downloadedWrites_);
    registerLibraryCommands(commands, folders_, files_);
    // The index lives in the application's own data folder, out of the page's file scope.
    const QString searchFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
        QStringLiteral("/search");
    QDir().mkpath(searchFolder);
    search_ =
        std::make_unique<TranscriptSearch>(searchFolder + QStringLiteral("/transcripts.sqlite"));
    // Each list of paths that the file system reports as changed is passed on to the index.
    files_.onChange(
        [search = search_.get()](const QStringList& paths) { search->pathsChanged(paths); });
    registerSearchCommands(commands, *search_, files_, folders_, bridge);
    registerClipboardCommands(commands);
    registerDownloadsCommands(commands, *downloadedWrites_, files_, folders_.home);
    registerShellCommands(commands, files_, window);
    registerSecretCommands(commands, secrets_);
    dialog_ = std::make_unique<FolderDialog>(window, folders_.home);
    // A folder the user picks in the host's own dialog joins the file scope.
    registerDialogCommands(commands, *dialog_, [this](const QString& chosen) {
        // The result is an error, an empty value or a folder. Only an actual folder is added to
        // files_, and an error is only logged.
        auto granted = granted_.grant(chosen);
        if (!granted)
            qWarning("%s", qPrintable(granted.error().message));
        else if (granted.value())
            files_.grant(granted.value()->path, granted.value()->real);
    });
    registerProcessCommands(commands);
    // The update key and the largest download size are read from the process environment once, at
    // registration.
    updater_ = std::make_unique<Updater>(
        UpdaterSettings{updateManifest,
                        config::updatePublicKey(QProcessEnvironment::systemEnvironment()),
                        config::kVersion, QCoreApplication::applicationDirPath(),
                        config::updateMaxDownloadBytes(QProcessEnvironment::systemEnvironment())},
        nullptr);
    registerUpdaterCommands(commands, *updater_, bridge);
}

ServiceResult<std::pair<UniqueFd, QString>> HostServices::openRecordingFolder(
    const QString& folder) const {
    const QString operation = QStringLiteral("record into folder");
    auto place = files_.locateCreatingFolders(folder);
    if (!place)
        return refusalError(place.error(), operation, folder);
    const ScopedLocation& at = place.value();
    // EEXIST is accepted, so a folder that appears between the lookup and this call still counts.
    // The mode 0777 is narrowed by the process umask.
    if (!at.exists && ::mkdirat(at.folder.get(), at.name.constData(), 0777) != 0 && errno != EEXIST)
        return fileError(operation, folder, errno);
    // The folder itself, never a link put in its place since.
    UniqueFd opened(::openat(at.folder.get(), at.name.constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid())
        return fileError(operation, folder, errno);
    // The descriptor is returned together with at.real, the path that the scope resolved.
    return std::pair{std::move(opened), at.real};
}

}  // namespace orvane
