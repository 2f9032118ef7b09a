/*
 * Registers the file-system commands and path_folders. Most commands go through addPathCommand:
 * the call's `path` argument, taken in the optional `baseDir` folder, is turned into an absolute
 * path by pathForCall before the operation runs, so a bad path fails before any other argument is
 * read. Results become answers through answer(), which passes the value on as JSON, or through
 * nothing(), which answers null. Reads and streams go to FileTransfers, piecewise writes to
 * DownloadedWrites, and the rest to FileSystem. All four services are held by pointer and must
 * outlive the registry.
 */
#include "commands/FileSystemCommands.hpp"

#include <functional>
#include <optional>

#include "bridge/CommandArguments.hpp"

namespace orvane {
namespace {

// The optional `baseDir` argument: the folder that a relative path is taken in.
ServiceResult<std::optional<BaseFolder>> baseFolderArgument(const CommandArguments& args) {
    // A missing or null baseDir means no base folder, and pathForCall then receives an empty
    // optional.
    auto name = args.optionalString(QStringLiteral("baseDir"));
    if (!name)
        return name.error();
    if (!name.value())
        return std::optional<BaseFolder>();
    auto base = parseBaseFolder(*name.value());
    // The parser's error text is wrapped so that it names `baseDir` and the command.
    if (!base)
        return args.invalid(QStringLiteral("baseDir"), base.error());
    return std::optional<BaseFolder>(base.value());
}

// The absolute path a call means: its `key` argument, relative to the optional base folder.
ServiceResult<QString> callPath(const CommandArguments& args, const AppFolders& folders,
                                const QString& key = QStringLiteral("path")) {
    // `path` is read before `baseDir`, so a call with both wrong reports the path.
    auto path = args.string(key);
    if (!path)
        return path.error();
    auto base = baseFolderArgument(args);
    if (!base)
        return base.error();
    // The result of pathForCall, success or failure, is passed on unchanged.
    return pathForCall(path.value(), folders, base.value());
}

// Turns a service result into the JSON answer of the command (nothing for operations that
// only succeed or fail).
template <typename T>
ServiceResult<QJsonValue> answer(const ServiceResult<T>& result) {
    // Needs a T that QJsonValue can be built from, such as bool, QString or a JSON array or
    // object.
    if (!result)
        return result.error();
    return QJsonValue(result.value());
}

// The boolean value is discarded; only success or failure reaches the page, as null or the error.
ServiceResult<QJsonValue> nothing(const ServiceResult<bool>& result) {
    if (!result)
        return result.error();
    return QJsonValue();
}

using PathOperation =
    std::function<ServiceResult<QJsonValue>(const QString& path, const CommandArguments& args)>;

// Registers a command whose first argument is the path it works on, checked before anything else.
void addPathCommand(CommandRegistry& commands, const QString& name, const AppFolders* folders,
                    PathOperation operation) {
    // [=] copies the name, the folders pointer and the operation into the handler, so each
    // registered command keeps its own copy.
    commands.addSync(name, [=](const CommandArguments& args) -> ServiceResult<QJsonValue> {
        auto path = callPath(args, *folders);
        if (!path)
            return path.error();
        return operation(path.value(), args);
    });
}

}  // namespace

void registerFileSystemCommands(CommandRegistry& commands, const AppFolders& folders,
                                const FileSystem& files, FileTransfers& transfers,
                                DownloadedWrites& downloads) {
    // Plain pointers let the [=] lambdas below capture the services without copying them.
    DownloadedWrites* downloaded = &downloads;
    const AppFolders* where = &folders;
    const FileSystem* fs = &files;
    FileTransfers* transfer = &transfers;
    using Args = const CommandArguments&;

    addPathCommand(commands, QStringLiteral("fs_exists"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(fs->exists(path));
                   });
    addPathCommand(commands, QStringLiteral("fs_read_text_file"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(fs->readTextFile(path));
                   });
    addPathCommand(commands, QStringLiteral("fs_read_file"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(transfer->startRead(path));
                   });
    addPathCommand(commands, QStringLiteral("fs_stream_file"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(transfer->startStream(path));
                   });
    // Takes no path: the stream is named by the address from fs_stream_file, and the answer is
    // null whatever endStream finds.
    commands.addSync(QStringLiteral("fs_stream_end"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto address = args.string(QStringLiteral("address"));
        if (!address)
            return address.error();
        transfer->endStream(address.value());
        return QJsonValue();
    });
    addPathCommand(commands, QStringLiteral("fs_write_text_file"), where,
                   [=](const QString& path, Args args) -> ServiceResult<QJsonValue> {
                       auto text = args.string(QStringLiteral("text"));
                       if (!text)
                           return text.error();
                       return nothing(fs->writeTextFile(path, text.value()));
                   });
    addPathCommand(commands, QStringLiteral("fs_write_file_download"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(downloaded->begin(path));
                   });
    // Registered with add() because the append answers later, from the store's callback. All three
    // arguments are read before any is checked, and the first error is reported in the order
    // handle, offset, length.
    commands.add(QStringLiteral("fs_write_file_download_append"),
                 [=](Args args, CommandReply reply) {
                     auto handle = args.string(QStringLiteral("handle"));
                     auto offset = args.byteCount(QStringLiteral("offset"));
                     auto length = args.byteCount(QStringLiteral("length"));
                     if (!handle)
                         return reply(handle.error().message);
                     if (!offset)
                         return reply(offset.error().message);
                     if (!length)
                         return reply(length.error().message);
                     downloaded->append(handle.value(), offset.value(), length.value(),
                                        [reply](ServiceResult<bool> appended) {
                                            // nothing() turns the appended outcome into null or
                                            // the error before it goes to the page.
                                            reply(commandResultOf(nothing(appended)));
                                        });
                 });
    commands.addSync(QStringLiteral("fs_write_file_download_finish"),
                     [=](Args args) -> ServiceResult<QJsonValue> {
                         auto handle = args.string(QStringLiteral("handle"));
                         if (!handle)
                             return handle.error();
                         // The length is checked as a byte count in the same way as in append;
                         // finish itself decides how it is used.
                         auto length = args.byteCount(QStringLiteral("length"));
                         if (!length)
                             return length.error();
                         return answer(downloaded->finish(handle.value(), length.value()));
                     });
    commands.addSync(QStringLiteral("fs_write_file_download_cancel"),
                     [=](Args args) -> ServiceResult<QJsonValue> {
                         auto handle = args.string(QStringLiteral("handle"));
                         if (!handle)
                             return handle.error();
                         // Answers null whatever cancel() did with the handle.
                         downloaded->cancel(handle.value());
                         return QJsonValue();
                     });
    addPathCommand(commands, QStringLiteral("fs_mkdir"), where,
                   [=](const QString& path, Args args) -> ServiceResult<QJsonValue> {
                       // Both fs_mkdir and fs_remove default `recursive` to false, so only an
                       // explicit true asks for it.
                       auto recursive = args.flag(QStringLiteral("recursive"), false);
                       if (!recursive)
                           return recursive.error();
                       return nothing(fs->mkdir(path, recursive.value()));
                   });
    addPathCommand(commands, QStringLiteral("fs_read_dir"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(fs->readDir(path));
                   });
    addPathCommand(commands, QStringLiteral("fs_stat"), where,
                   [=](const QString& path, Args) -> ServiceResult<QJsonValue> {
                       return answer(fs->stat(path));
                   });
    addPathCommand(commands, QStringLiteral("fs_remove"), where,
                   [=](const QString& path, Args args) -> ServiceResult<QJsonValue> {
                       auto recursive = args.flag(QStringLiteral("recursive"), false);
                       if (!recursive)
                           return recursive.error();
                       return nothing(fs->remove(path, recursive.value()));
                   });
    // Both paths are taken in the same optional baseDir; a failure of oldPath is reported before
    // newPath is read.
    commands.addSync(QStringLiteral("fs_rename"), [=](Args args) -> ServiceResult<QJsonValue> {
        auto from = callPath(args, *where, QStringLiteral("oldPath"));
        if (!from)
            return from.error();
        auto to = callPath(args, *where, QStringLiteral("newPath"));
        if (!to)
            return to.error();
        return nothing(fs->rename(from.value(), to.value()));
    });
    // Ignores its arguments and answers the stored folder paths under fixed keys.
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
