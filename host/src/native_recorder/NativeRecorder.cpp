/*
 * Starts the capture helper on a recording folder, keeps its handle in the shared RecorderState
 * and relays its output from a detached reader thread. A start checks under the state's lock that
 * no helper runs, launches with a fresh run number, and then stores the handle. The reader's end
 * callback clears the handle only while it still belongs to that run. Stop only writes a stop line
 * to whatever handle is stored.
 */
#include "native_recorder/NativeRecorder.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>
#include <thread>
#include <utility>

#include "native_recorder/HelperOutputReader.hpp"

namespace orvane {
namespace {

// The helper's own working folder, whatever becomes of its path.
const std::string kOwnWorkingFolder = "/proc/self/cwd";

// The text of a JSON string holding `text`, without the quotes.
std::string jsonStringContent(const QString& text) {
    // Wrapping the text in a one-element array and printing it compactly gives ["…"], so dropping
    // two bytes at each end leaves the escaped content; for example, a"b becomes a\"b.
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return quoted.mid(2, quoted.size() - 4).toStdString();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

NativeRecorder::NativeRecorder(std::shared_ptr<RecorderState> state, std::string helperProgram,
                               EventSink events, FolderOpener openFolder)
    : state_(std::move(state)),
      helperProgram_(std::move(helperProgram)),
      events_(std::move(events)),
      openFolder_(std::move(openFolder)) {}

CommandResult NativeRecorder::start(const CommandArguments& args) {
    auto folder = args.path(QStringLiteral("folder"));
    if (!folder)
        return folder.error().message;
    const QString folderName = QFile::decodeName(folder.value());
    if (!folder.value().startsWith('/'))
        return QStringLiteral("the recording folder must be an absolute path: ") + folderName;
    {
        const std::lock_guard hold(state_->lock());
        if (state_->helper())
            return QStringLiteral("recording already in progress");
    }
    std::string out = folder.value().toStdString();
    UniqueFd workingFolder;
    EventSink events = events_;
    if (openFolder_) {
        auto opened = openFolder_(folderName);
        if (!opened)
            return opened.error();
        workingFolder = std::move(opened.value().folder);
        // The helper is told the path of its own working folder, and it is started in the opened
        // folder through the descriptor.
        out = kOwnWorkingFolder;
        // Each payload passes on with every occurrence of that path replaced by the folder's path,
        // escaped as JSON string content so that it fits inside a quoted value.
        events = [sink = events_,
                  shown = jsonStringContent(opened.value().path)](const std::string& payload) {
            sink(replaceAll(payload, kOwnWorkingFolder, shown));
        };
    }

    // Run numbers start at 1 and grow with each attempt, including launches that fail.
    const std::uint64_t run = nextRun_++;
    auto launched = launchHelper(helperProgram_, {"--out", out}, run, workingFolder.get());
    if (!launched)
        return QString::fromStdString(launched.error());
    {
        const std::lock_guard hold(state_->lock());
        // Any handle still stored is dropped before the new one is put in its place.
        state_->helper().reset();
        state_->helper().emplace(std::move(launched.value().handle));
    }

    // The reader owns what it needs, so it may outlive the commands (the host quitting while a
    // helper still converts its recording).
    HelperOutputSinks sinks{
        .event = std::move(events),
        .errorLine =
            [](std::string_view line) {
                std::fprintf(stderr, "[sidecar] %.*s\n", static_cast<int>(line.size()),
                             line.data());
            },
        .ended =
            [state = state_, run] {
                // The run numbers are compared so that an older helper ending late does not clear
                // the handle of a newer one started since.
                const std::lock_guard hold(state->lock());
                if (state->helper() && state->helper()->run() == run)
                    state->helper().reset();
            },
    };
    // The thread is detached and owns the moved-in output pipes and sinks. Nothing here waits for
    // it.
    std::thread(readHelperOutput, std::move(launched.value().output), std::move(sinks)).detach();
    return QJsonValue();
}

CommandResult NativeRecorder::stop() {
    const std::lock_guard hold(state_->lock());
    if (!state_->helper())
        return QJsonValue();
    // The write happens while the lock is held, so the reader's end callback cannot reset the
    // handle during it.
    if (auto written = state_->helper()->write("stop\n"); !written)
        return QString::fromStdString(written.error());
    return QJsonValue();
}

void NativeRecorder::registerCommands(CommandRegistry& commands) {
    // The launch is quick, so the start is answered right away, from the event loop: a second
    // start can never slip in between the check and the store.
    commands.add(
        QStringLiteral("start_native_recording"),
        [this](const CommandArguments& args, const CommandReply& reply) { reply(start(args)); });
    commands.addSync(QStringLiteral("stop_native_recording"),
                     [this](const CommandArguments&) { return stop(); });
}

// The path is encoded with Qt's file name encoding, so its bytes are the ones the system is given.
std::string helperBesideExecutable() {
    return QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/tapcorder"))
        .toStdString();
}

}  // namespace orvane
