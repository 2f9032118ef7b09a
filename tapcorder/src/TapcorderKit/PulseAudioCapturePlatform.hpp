#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TapcorderKit/CapturePlatform.hpp"
#include "TapcorderKit/SystemAudioAligner.hpp"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace orvane::tapcorder {

// The capture platform on a PulseAudio server (or PipeWire through pipewire-pulse), through
// libpulse's threaded main loop:
// - devices are the server's sources; their transport type comes from their properties;
// - the tap is the monitor of the default sink, named "<sink>.monitor";
// - the aggregate device is a pair of record streams, microphone and monitor, delivered as one
//   callback with the microphone as the clock; the monitor's frames are aligned to it, and are
//   silence while the system side has nothing (no sink, a stalled monitor);
// - without a microphone the aggregate device is the monitor alone, as its own clock;
// - an aggregate with a microphone follows the default sink itself: when it changes or
//   disappears only its monitor stream is opened anew, and the microphone stream runs on
//   untouched;
// - the output-change listener is a server subscription that fires when the default sink
//   changes while an aggregate runs on the monitor alone, when the microphone stream of a
//   running aggregate fails (its source vanished), when the connection to the server is lost,
//   and when a source appears while an aggregate runs without a microphone.
// Statuses are libpulse error codes (PA_ERR_*). It connects on first use, and again on the next
// use after the connection was lost.
class PulseAudioCapturePlatform : public CapturePlatform {
  public:
    PulseAudioCapturePlatform();
    ~PulseAudioCapturePlatform() override;
    PulseAudioCapturePlatform(const PulseAudioCapturePlatform&) = delete;
    PulseAudioCapturePlatform& operator=(const PulseAudioCapturePlatform&) = delete;

    Result<std::uint32_t, PlatformStatus> deviceCount() override;
    Result<std::vector<AudioObjectID>, PlatformStatus> deviceList(std::uint32_t count) override;
    Result<std::uint32_t, PlatformStatus> inputStreamListSize(AudioObjectID device) override;
    Result<std::uint32_t, PlatformStatus> transportType(AudioObjectID device) override;
    Result<std::string, PlatformStatus> deviceUID(AudioObjectID device) override;
    Result<double, PlatformStatus> nominalSampleRate(AudioObjectID device) override;
    Result<AudioObjectID, PlatformStatus> createProcessTap(
        const TapDescription& description) override;
    Result<AudioObjectID, PlatformStatus> createAggregateDevice(
        const AggregateDescription& description) override;
    Result<IOProcID, PlatformStatus> createIOProc(AudioObjectID device,
                                                  IOCallback callback) override;
    PlatformStatus startDevice(AudioObjectID device, IOProcID proc) override;
    PlatformStatus stopDevice(AudioObjectID device, IOProcID proc) override;
    PlatformStatus destroyIOProc(AudioObjectID device, IOProcID proc) override;
    PlatformStatus destroyAggregateDevice(AudioObjectID device) override;
    PlatformStatus destroyProcessTap(AudioObjectID tap) override;
    PlatformStatus addOutputChangeListener(std::function<void()> listener) override;

    struct Source;
    struct Aggregate;

  private:
    class Lock;

    PlatformStatus connect();
    void dropContext();
    PlatformStatus subscribe();
    void requestRebuild();
    void requestFollowDefaultSink();
    bool followDefaultSink();
    PlatformStatus contextError() const;
    void waitFor(pa_operation* operation);
    Result<std::vector<Source>, PlatformStatus> listSources();
    Result<Source, PlatformStatus> sourceOfDevice(AudioObjectID device);
    Result<Source, PlatformStatus> sourceByName(const std::string& name);
    Result<std::string, PlatformStatus> defaultSinkName();
    pa_stream* openRecordStream(const char* name, const std::string& source, std::uint32_t rate,
                                const void* channelMap, std::uint32_t channels,
                                Aggregate& aggregate,
                                void (*reader)(pa_stream*, std::size_t, void*));
    void closeStream(pa_stream*& stream);
    void closeStreams(Aggregate& aggregate);
    void defaultSinkReported(const char* name);
    void runNotifier();

    friend struct PulseCallbacks;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool contextWasReady_ = false;      // main loop's lock
    int runningWithoutMicrophone_ = 0;  // main loop's lock: aggregates on the monitor alone

    std::vector<std::uint32_t> listedSources_;  // indexes, from the last deviceCount
    struct Tap {
        std::string uuid;
        std::string monitorName;  // "" when there is no default sink
    };
    std::map<AudioObjectID, Tap> taps_;
    std::map<AudioObjectID, std::unique_ptr<Aggregate>> aggregates_;
    std::uint32_t recordingRate_ = 0;  // the first aggregate's rate, kept by later ones
    AudioObjectID nextObject_ = 1;
    IOProcID nextProc_ = 1;

    // Output changes, handed from the main loop's thread to a thread of their own so that a
    // listener may call back into the platform.
    std::vector<std::function<void()>> listeners_;
    std::string knownDefaultSink_;
    bool subscribed_ = false;
    std::mutex noticeMutex_;
    std::condition_variable noticeSignal_;
    bool noticePending_ = false;
    bool followPending_ = false;
    bool closing_ = false;
    std::thread notifier_;
};

}  // namespace orvane::tapcorder
