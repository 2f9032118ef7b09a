/*
 * Registers clipboard_write_text: a missing or non-string text is answered as an argument error
 * before the clipboard is touched; otherwise the text replaces the clipboard content and the
 * answer is null.
 */
#include "commands/ClipboardCommands.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace orvane {

void registerClipboardCommands(CommandRegistry& commands) {
    commands.addSync(QStringLiteral("clipboard_write_text"),
                     [](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto text = args.string(QStringLiteral("text"));
                         if (!text)
                             return text.error();
                         QGuiApplication::clipboard()->setText(text.value(), QClipboard::Clipboard);
                         return QJsonValue();
                     });
}

}  // namespace orvane
