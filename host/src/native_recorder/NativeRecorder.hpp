#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/CommandRegistry.hpp"
#include "common/UniqueFd.hpp"
#include "native_recorder/RecorderState.hpp"

namespace orvane {

// The native recording commands: start_native_recording runs the capture helper on a folder
// and relays its events, stop_native_recording asks it to finish.
class NativeRecorder {
  public:
    // Receives each event's JSON payload, in order, from the reader's thread.
    using EventSink = std::function<void(const std::string& payload)>;
    // The recording folder that the page asked for, made when missing and opened, with the path
    // it was reached at; or the refusal's text.
    struct OpenedFolder {
        UniqueFd folder;
        QString path;
    };
    using FolderOpener = std::function<Result<OpenedFolder, QString>(const QString& folder)>;

    NativeRecorder(std::shared_ptr<RecorderState> state, std::string helperProgram,
                   EventSink events, FolderOpener openFolder = {});

    // {folder: string}: starts the helper on the folder. Fails with "recording already in
    // progress" while a helper runs, with a refusal of the folder (not absolute, so that the
    // helper could never read it as an option, or refused by the folder opener) before anything
    // starts, or with the launch's error text.
    //
    // With a folder opener, the helper works in the opened folder itself: it starts there and is
    // told to record into its own working folder, so that nothing done to the path afterwards (a
    // folder on the way swapped for a link) moves the recording elsewhere. The paths in its
    // events are given back as the folder's path.
    CommandResult start(const CommandArguments& args);

    // Writes "stop\n" to the running helper; succeeds when none runs.
    CommandResult stop();

    void registerCommands(CommandRegistry& commands);

  private:
    std::shared_ptr<RecorderState> state_;
    std::string helperProgram_;
    EventSink events_;
    FolderOpener openFolder_;
    std::atomic<std::uint64_t> nextRun_{1};
};

// The capture helper `tapcorder` beside the host's executable.
std::string helperBesideExecutable();

}  // namespace orvane
