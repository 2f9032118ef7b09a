/*
 * Registers dialog_open. Its three optional arguments are read in order, and the first bad one is
 * answered at once. Otherwise the dialog is opened, and the reply is sent only when the dialog
 * calls back, so the call stays pending while the dialog is open.
 */
#include "commands/DialogCommands.hpp"

#include "bridge/CommandArguments.hpp"

namespace orvane {

void registerDialogCommands(CommandRegistry& commands, FolderDialog& dialog,
                            std::function<void(const QString&)> folderChosen) {
    // Only a pointer to the dialog is captured, so the dialog must outlive the registered command.
    FolderDialog* folders = &dialog;
    commands.add(QStringLiteral("dialog_open"),
                 [folders, folderChosen](const CommandArguments& args, CommandReply reply) {
                     auto directory = args.flag(QStringLiteral("directory"), false);
                     if (!directory)
                         return reply(directory.error().message);
                     auto multiple = args.flag(QStringLiteral("multiple"), false);
                     if (!multiple)
                         return reply(multiple.error().message);
                     auto title = args.optionalString(QStringLiteral("title"));
                     if (!title)
                         return reply(title.error().message);
                     folders->open(
                         {directory.value(), multiple.value(), title.value().value_or(QString())},
                         [reply, folderChosen,
                          folder = directory.value()](ServiceResult<QJsonValue> result) {
                             // folderChosen runs only in directory mode when the result is a
                             // single string. A cancel (null), a list from a multiple choice, or a
                             // failure does not call it, and the page gets its reply in every
                             // case.
                             if (folder && result && result.value().isString())
                                 folderChosen(result.value().toString());
                             reply(commandResultOf(result));
                         });
                 });
}

}  // namespace orvane
