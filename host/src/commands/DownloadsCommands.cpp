#include "commands/DownloadsCommands.hpp"

#include <QStandardPaths>

#include "downloads/DownloadsFolder.hpp"

namespace orvane {
namespace {

QString downloadFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

}  // namespace

void registerDownloadsCommands(CommandRegistry& commands, DownloadedWrites& writes) {
    commands.addSync(QStringLiteral("downloads_save_text"),
                     [](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto fileName = args.string(QStringLiteral("fileName"));
                         if (!fileName)
                             return fileName.error();
                         auto text = args.string(QStringLiteral("text"));
                         if (!text)
                             return text.error();
                         auto saved = saveToDownloads(downloadFolder(), fileName.value(),
                                                      text.value().toUtf8());
                         if (!saved)
                             return saved.error();
                         return QJsonValue(saved.value());
                     });
    DownloadedWrites* engineWrites = &writes;
    commands.addSync(QStringLiteral("downloads_save_file_download"),
                     [engineWrites](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto fileName = args.string(QStringLiteral("fileName"));
                         if (!fileName)
                             return fileName.error();
                         auto handle = engineWrites->beginSave(downloadFolder(), fileName.value());
                         if (!handle)
                             return handle.error();
                         return QJsonValue(handle.value());
                     });
}

}  // namespace orvane
