/*
 * Registers the one command that saves text from the page into the user's download folder. Both
 * arguments must be strings, the text is stored as UTF-8, and the answer is the saved file's path,
 * which is numbered when the name was already taken.
 */
#include "services/DownloadsCommands.hpp"

#include <QStandardPaths>

#include "services/DownloadsFolder.hpp"

namespace orvane {

void registerDownloadsCommands(ServiceCommands& commands) {
    commands.addSync(QStringLiteral("downloads_save_text"),
                     [](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto fileName = args.string(QStringLiteral("fileName"));
                         // A missing or invalid argument ends the call with its error before
                         // anything is written.
                         if (!fileName)
                             return fileName.error();
                         auto text = args.string(QStringLiteral("text"));
                         if (!text)
                             return text.error();
                         auto saved = saveToDownloads(
                             QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                             fileName.value(), text.value().toUtf8());
                         if (!saved)
                             return saved.error();
                         return QJsonValue(saved.value());
                     });
}

}  // namespace orvane
