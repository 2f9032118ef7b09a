/*
 * Binds the page's fs_* and path_folders commands to FileSystem, FileTransfers and
 * DownloadedWrites. Each handler resolves its path arguments through callPath, makes one service
 * call and converts the result with answer or nothing. An argument error ends the call before any
 * file is touched. The services are captured by pointer, so they must outlive the registered
 * commands.
 */
#include "FileSystemCommands.hpp"

#include "ServiceArguments.hpp"

namespace orvane {
namespace {

// The absolute path a call means: its `key` argument, relative to the optional base folder.
ServiceResult<QString> callPath(const CommandArguments& args, const AppFolders& folders,
                                const QString& key = QStringLiteral("path")) {
    // An error in the path or the base folder argument is returned before pathForCall joins the
    // two.
    auto path = stringArgument(args, key);
    if (!path)
        return path.error();
    auto base = baseFolderArgument(args);
    if (!base)
        return base.error();
    return pathForCall(path.value(), folders, base.value());
}

// Turns a service result into the JSON answer of the command (nothing for operations that
// only succeed or fail).
template <typename T>
ServiceResult<QJsonValue> answer(const ServiceResult<T>& result) {
    // Passes the value through as JSON, so T must convert to QJsonValue; here it is bool, QString,
    // QJsonArray or QJsonObject.
    if (!result)
        return result.error();
    return QJsonValue(result.value());
}

// Success answers JSON null; a failure passes its error on.
ServiceResult<QJsonValue> nothing(const ServiceResult<bool>& result) {
    if (!result)
        return result.error();
    return QJsonValue();
}

}  // namespace

void registerFileSystemCommands(ServiceCommands& commands, const AppFolders& folders,
                                const FileSystem& files, FileTransfers& transfers,
                                DownloadedWrites& downloads) {
    // Pointers are taken so that the [=] lambdas copy addresses; capturing the references by value
    // would copy the services themselves.
    DownloadedWrites* downloaded = &downloads;
    const AppFolders* where = &folders;
    const FileSystem* fs = &files;
    FileTransfers* transfer = &transfers;
    using Args = const CommandArguments&;

    // Answers false for a missing path; an error comes only from the scope check or the system.
    commands.addSync(QStringLiteral("fs_exists"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *where);
        if (!path)
            return path.error();
        return answer(fs->exists(path.value()));
    });
    commands.addSync(QStringLiteral("fs_read_text_file"),
                     [=](Args args) -> ServiceResult<QJsonValue> {
                         auto path = callPath(args, *where);
                         if (!path)
                             return path.error();
                         return answer(fs->readTextFile(path.value()));
                     });
    // Answers whatever startRead returns instead of the file's content, unlike fs_read_text_file.
    commands.addSync(QStringLiteral("fs_read_file"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *where);
        if (!path)
            return path.error();
        return answer(transfer->startRead(path.value()));
    });
    commands.addSync(QStringLiteral("fs_write_text_file"),
                     [=](Args args) -> ServiceResult<QJsonValue> {
                         auto path = callPath(args, *where);
                         if (!path)
                             return path.error();
                         auto text = stringArgument(args, QStringLiteral("text"));
                         if (!text)
                             return text.error();
                         return nothing(fs->writeTextFile(path.value(), text.value()));
                     });
    // Only announces the write and answers a handle. The page then downloads the bytes under that
    // handle, and the outcome arrives through fs_write_file_download_finish.
    commands.addSync(QStringLiteral("fs_write_file_download"),
                     [=](Args args) -> ServiceResult<QJsonValue> {
                         auto path = callPath(args, *where);
                         if (!path)
                             return path.error();
                         return answer(downloaded->begin(path.value()));
                     });
    // Asynchronous: the reply is held until DownloadedWrites reports the download's outcome, which
    // happens at once if the download has already ended.
    commands.add(QStringLiteral("fs_write_file_download_finish"),
                 [=](Args args, CommandReply reply) {
                     auto handle = stringArgument(args, QStringLiteral("handle"));
                     // A missing handle is answered at once with the error message.
                     if (!handle)
                         return reply(handle.error().message);
                     downloaded->whenFinished(handle.value(), [reply](ServiceResult<bool> done) {
                         reply(ServiceCommands::toCommandResult(nothing(done)));
                     });
                 });
    commands.addSync(QStringLiteral("fs_mkdir"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *where);
        if (!path)
            return path.error();
        // recursive is read with false as its default.
        auto recursive = flagArgument(args, QStringLiteral("recursive"), false);
        if (!recursive)
            return recursive.error();
        return nothing(fs->mkdir(path.value(), recursive.value()));
    });
    commands.addSync(QStringLiteral("fs_read_dir"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *where);
        if (!path)
            return path.error();
        return answer(fs->readDir(path.value()));
    });
    commands.addSync(QStringLiteral("fs_stat"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *where);
        if (!path)
            return path.error();
        return answer(fs->stat(path.value()));
    });
    commands.addSync(QStringLiteral("fs_remove"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *where);
        if (!path)
            return path.error();
        auto recursive = flagArgument(args, QStringLiteral("recursive"), false);
        if (!recursive)
            return recursive.error();
        return nothing(fs->remove(path.value(), recursive.value()));
    });
    commands.addSync(QStringLiteral("fs_rename"), [=](Args args) -> ServiceResult<QJsonValue> {
        // Each path has its own key, but both share the one base folder argument.
        auto from = callPath(args, *where, QStringLiteral("oldPath"));
        if (!from)
            return from.error();
        auto to = callPath(args, *where, QStringLiteral("newPath"));
        if (!to)
            return to.error();
        return nothing(fs->rename(from.value(), to.value()));
    });
    // Answers the app's folders and reads no arguments.
    commands.addSync(QStringLiteral("path_folders"), [=](Args) -> ServiceResult<QJsonValue> {
        return QJsonValue(QJsonObject{
            {QStringLiteral("home"), where->home},
            {QStringLiteral("appConfig"), where->appConfig},
            {QStringLiteral("appData"), where->appData},
            {QStringLiteral("appLocalData"), where->appLocalData},
            {QStringLiteral("appCache"), where->appCache},
            {QStringLiteral("appLog"), where->appLog},
        });
    });
}

}  // namespace orvane
