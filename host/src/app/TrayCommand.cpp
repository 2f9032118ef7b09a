/*
 * Registers a synchronous update_tray_icon command that passes its isRecording argument to the
 * tray's setRecording. An argument that cannot be read as a boolean returns its error message.
 * Once the tray is destroyed, the command succeeds and does nothing.
 */
#include "app/TrayCommand.hpp"

namespace orvane {

void registerTrayCommand(CommandRegistry& commands, QPointer<MainTray> tray) {
    commands.addSync(QStringLiteral("update_tray_icon"),
                     [tray](const CommandArguments& args) -> CommandResult {
                         auto recording = args.boolean(QStringLiteral("isRecording"));
                         if (!recording)
                             return recording.error().message;
                         if (!tray)
                             return QJsonValue();
                         auto changed = tray->setRecording(recording.value());
                         if (!changed)
                             return changed.error();
                         return QJsonValue();
                     });
}

}  // namespace orvane
