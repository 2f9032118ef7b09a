/*
 * Registers library_list_recordings, which resolves the page's path against the application
 * folders and answers the recordings listing read through the file system.
 */
#include "commands/LibraryCommands.hpp"

#include "fs/RecordingListing.hpp"

namespace orvane {

void registerLibraryCommands(CommandRegistry& commands, const AppFolders& folders,
                             const FileSystem& files) {
    // The handler captures raw pointers, so folders and files must outlive the registry's
    // handlers.
    const AppFolders* where = &folders;
    const FileSystem* fs = &files;
    commands.addSync(QStringLiteral("library_list_recordings"),
                     [=](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto path = args.string(QStringLiteral("path"));
                         if (!path)
                             return path.error();
                         auto listing =
                             listRecordings(*fs, pathForCall(path.value(), *where, std::nullopt));
                         if (!listing)
                             return listing.error();
                         return QJsonValue(listing.value());
                     });
}

}  // namespace orvane
