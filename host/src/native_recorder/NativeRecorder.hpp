#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/CommandRegistry.hpp"
#include "native_recorder/RecorderState.hpp"

namespace orvane {

// The native recording commands: start_native_recording runs the capture helper on a folder
// and relays its events, stop_native_recording asks it to finish.
class NativeRecorder {
  public:
    // Receives each event's JSON payload, in order, from the reader's thread.
    using EventSink = std::function<void(const std::string& payload)>;
    // Whether the page may record into an absolute folder: nothing, or the refusal's text.
    using FolderCheck = std::function<std::optional<QString>(const QString& folder)>;

    NativeRecorder(std::shared_ptr<RecorderState> state, std::string helperProgram,
                   EventSink events, FolderCheck folderCheck = {});

    // {folder: string}: starts the helper with "--out" and the folder. Fails with "recording
    // already in progress" while a helper runs, with a refusal of the folder (not absolute, so
    // that the helper could never read it as an option, or refused by the folder check) before
    // anything starts, or with the launch's error text.
    CommandResult start(const CommandArguments& args);

    // Writes "stop\n" to the running helper; succeeds when none runs.
    CommandResult stop();

    void registerCommands(CommandRegistry& commands);

  private:
    std::shared_ptr<RecorderState> state_;
    std::string helperProgram_;
    EventSink events_;
    FolderCheck folderCheck_;
    std::atomic<std::uint64_t> nextRun_{1};
};

// The capture helper `tapcorder` beside the host's executable.
std::string helperBesideExecutable();

}  // namespace orvane
