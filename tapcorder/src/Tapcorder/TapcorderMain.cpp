/*
 * Runs the helper from arguments to exit code: version, usage or a recording. A recording resolves
 * the folder, refuses one that already holds audio.wav or audio.m4a, starts the recorder with live
 * M4A encoding, and emits a level event about every 100 ms until the stop flag is set or the
 * capture fails. The control-input reader lives only for that loop, so its thread has ended before
 * the finish. The finish then completes the M4A, writes meta.json and emits Done, or an Error with
 * exit code 1.
 */
#include "Tapcorder/TapcorderMain.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "Tapcorder/CommandLine.hpp"
#include "Tapcorder/ControlInput.hpp"
#include "Tapcorder/RecordingMeta.hpp"
#include "Tapcorder/StopFlag.hpp"
#include "TapcorderKit/Events.hpp"
#include "TapcorderKit/ProcessTapRecorder.hpp"

namespace orvane::tapcorder {
namespace {

// Sets the pace of Level events: one per pass, plus the time each pass spends emitting.
constexpr auto levelInterval = std::chrono::milliseconds(100);

// A recording never replaces another: the folder must not hold either file yet (a link of that
// name counts too).
std::optional<std::string> occupiedName(const std::filesystem::path& folder) {
    for (const char* name : {"audio.wav", "audio.m4a"}) {
        std::error_code error;
        // symlink_status does not follow links, so a link of either name counts even when it
        // points nowhere.
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, error)))
            return "cannot record into " + folder.string() + ": " + name + " already exists";
    }
    return std::nullopt;
}

int record(const std::string& folderArgument, const PlatformFactory& makePlatform,
           const HelperChannels& channels) {
    std::error_code error;
    // When the absolute path cannot be formed, the argument is used as given.
    std::filesystem::path folder = std::filesystem::absolute(folderArgument, error);
    if (error)
        folder = folderArgument;
    const auto wavPath = folder / "audio.wav";
    const auto m4aPath = folder / "audio.m4a";

    auto recorder = ProcessTapRecorder::create(makePlatform(), wavPath);

    // An existing folder is not an error for create_directories; only a failure to create it is
    // reported.
    std::filesystem::create_directories(folder, error);
    if (error) {
        emit(channels.output, helper_event::Error{"cannot create folder " + folder.string() + ": " +
                                                  error.message()});
        return 1;
    }
    if (const auto occupied = occupiedName(folder)) {
        emit(channels.output, helper_event::Error{*occupied});
        return 1;
    }
    // Set up before start so the M4A is encoded during the capture and only finished at the stop.
    recorder->encodeWhileRecording(m4aPath);
    if (auto started = recorder->start(); !started) {
        emit(channels.output, helper_event::Error{describe(started.error())});
        return 1;
    }
    emit(channels.output, helper_event::Started{});

    StopFlag stopFlag;
    std::optional<CaptureFailure> failure;
    {
        ControlInputReader inputReader(channels.input, channels.stopSignal, stopFlag);
        // The stop flag is checked first; the assignment keeps the failure that ended the loop, so
        // a failure seen on the same pass as the stop is not recorded.
        while (!stopFlag.isSet() && !(failure = recorder->captureFailure())) {
            const auto [mic, system] = recorder->snapshotLevels();
            emit(channels.output, helper_event::Level{mic, system, recorder->elapsedSeconds()});
            std::this_thread::sleep_for(levelInterval);
        }
    }
    // Read after the reader's scope has ended, i.e. after its thread was joined.
    const double duration = recorder->elapsedSeconds();

    // A failed file write ends the run without finishing the M4A; the recorder is stopped and its
    // result ignored.
    if (failure && failure->kind == CaptureFailure::Kind::fileWrite) {
        // Said at once; the WAV file keeps what reached the disk.
        emit(channels.output, helper_event::Error{failure->message});
        (void)recorder->stop();
        return 1;
    }
    // The third argument tells the finish whether the capture was lost.
    const auto finished = recorder->finishToM4A(wavPath, m4aPath, failure.has_value());
    if (!finished) {
        emit(channels.output, helper_event::Error{"finish failed: " + describe(finished.error())});
        return 1;
    }
    // After a lost capture both files and meta.json are kept, yet the run still reports the error
    // and exits with 1.
    if (failure) {
        // What was recorded until the capture was lost is finished and kept, both files.
        (void)writeRecordingMeta(folder, duration);
        emit(channels.output, helper_event::Error{failure->message});
        return 1;
    }
    (void)writeRecordingMeta(folder, duration);  // a missing meta.json does not fail the run
    emit(channels.output, helper_event::Done{finished.value().string(), duration});
    return 0;
}

}  // namespace

int TapcorderMain::main(const std::vector<std::string>& arguments,
                        const PlatformFactory& makePlatform, HelperChannels channels) {
    const Invocation invocation = parseCommandLine(arguments);
    // A version request prints to the output channel and exits 0; a usage request prints to the
    // error channel and exits 1.
    if (std::holds_alternative<PrintVersion>(invocation)) {
        writeAllTo(channels.output, versionLine);
        return 0;
    }
    if (std::holds_alternative<PrintUsage>(invocation)) {
        writeAllTo(channels.error, usageText);
        return 1;
    }
    return record(std::get<RecordInto>(invocation).folder, makePlatform, channels);
}

}  // namespace orvane::tapcorder
