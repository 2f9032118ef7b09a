/*
 * Registers the two commands that save into the user's download folder. Both check their arguments
 * first and then resolve the folder again on each call, so an argument error is answered before
 * the folder is looked up. Text is saved whole in one step. A file download only opens a write
 * through DownloadedWrites and answers its handle; the bytes come later through the
 * fs_write_file_download_* commands.
 */
#include "commands/DownloadsCommands.hpp"

#include <QStandardPaths>

#include "downloads/DownloadsFolder.hpp"

namespace orvane {

void registerDownloadsCommands(CommandRegistry& commands, DownloadedWrites& writes,
                               const FileSystem& files, const QString& home) {
    // Looked up on every save: the user may change the folder while the application runs.
    const auto downloadFolder = [&files, home] {
        return openDownloadFolder(
            files, home, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    };
    commands.addSync(QStringLiteral("downloads_save_text"),
                     [downloadFolder](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto fileName = args.string(QStringLiteral("fileName"));
                         if (!fileName)
                             return fileName.error();
                         auto text = args.string(QStringLiteral("text"));
                         if (!text)
                             return text.error();
                         auto folder = downloadFolder();
                         if (!folder)
                             return folder.error();
                         // The text is written as UTF-8 bytes, and the answer is the path of the
                         // file that was actually saved.
                         auto saved = saveToDownloads(folder.value(), fileName.value(),
                                                      text.value().toUtf8());
                         if (!saved)
                             return saved.error();
                         return QJsonValue(saved.value());
                     });
    // A pointer to the pending-writes store is captured, so the store must outlive the registered
    // commands.
    DownloadedWrites* engineWrites = &writes;
    commands.addSync(
        QStringLiteral("downloads_save_file_download"),
        [engineWrites, downloadFolder](const CommandArguments& args) -> ServiceResult<QJsonValue> {
            auto fileName = args.string(QStringLiteral("fileName"));
            if (!fileName)
                return fileName.error();
            auto folder = downloadFolder();
            if (!folder)
                return folder.error();
            // Any failure to begin the write, from the store, is passed to the page unchanged.
            auto handle = engineWrites->beginSave(folder.value(), fileName.value());
            if (!handle)
                return handle.error();
            return QJsonValue(handle.value());
        });
}

}  // namespace orvane
