/*
 * Implements the capture platform on libpulse: sources stand in for devices, a tap is only the
 * name of the default sink's monitor, and an aggregate pairs a microphone record stream with that
 * monitor stream. All libpulse work runs on one threaded main loop whose lock every caller takes,
 * and the read callbacks run on the loop's thread. There they feed the monitor's frames into a
 * SystemAudioAligner and hand each microphone fragment, with as many system frames, to the
 * aggregate's IO callback. Connection loss, failed streams and default-sink changes only set flags
 * on the loop's thread. A notifier thread acts on them, either reopening the monitor on the new
 * default sink or calling the registered listeners to rebuild. startDevice needs an aggregate made
 * from a known tap and an IO proc registered on it.
 */
#include "TapcorderKit/PulseAudioCapturePlatform.hpp"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <utility>

#include "TapcorderKit/SourceTransportType.hpp"

namespace orvane::tapcorder {

// One source as the server reported it; `transportType` is derived from its properties when it is
// listed.
struct PulseAudioCapturePlatform::Source {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
    std::uint32_t transportType = TransportType::unknown;
};

// The streams behind one aggregate device ID, with what is needed to open them again: the source
// names, the microphone's channel map and count, and the recording's fixed rate.
struct PulseAudioCapturePlatform::Aggregate {
    PulseAudioCapturePlatform* platform = nullptr;
    std::string microphoneName;  // "" = none: the monitor alone, as its own clock
    pa_channel_map microphoneMap{};
    // Taken from the microphone's sample spec; with no microphone it stays 1, and monitorClockData
    // hands over a one-channel silent buffer regardless.
    std::uint32_t microphoneChannels = 1;
    // Overwritten by createAggregateDevice with the recording's fixed rate before any stream
    // opens.
    std::uint32_t rate = 48000;
    std::string monitorName;

    // 0 means no IO proc is registered; createIOProc refuses a second one while it is not 0.
    IOProcID proc = 0;
    IOCallback callback;
    // True from a successful startDevice until closeStreams; deliver and streamState act only
    // while it is set, so state changes while streams open or close are ignored.
    bool running = false;
    pa_stream* microphone = nullptr;
    pa_stream* monitor = nullptr;

    // Touched only on the main loop's thread, by the two streams' read callbacks.
    std::unique_ptr<SystemAudioAligner> aligner;
    // Scratch space for the aligned system side, two floats per frame, grown to the largest
    // fragment seen and never shrunk.
    std::vector<float> systemFrames;
    std::vector<float> silence;  // stands in for a hole in a stream
};

namespace {

// Each fragment is 20 ms: small enough to keep the two sides close, large enough to keep the
// wake-ups few.
constexpr std::uint32_t fragmentMilliseconds = 20;

// The result is never 0: a missing context reads as refused and a context with no recorded error
// as unknown, so callers that treat 0 as success never mistake a failure for one.
PlatformStatus errorOf(pa_context* context) {
    const int error = context == nullptr ? PA_ERR_CONNECTIONREFUSED : pa_context_errno(context);
    return error == PA_OK ? PA_ERR_UNKNOWN : error;
}

// Device IDs are source indexes plus one, so that ID 0 can mean no device: source index 0 is
// device 1, and sourceOfDevice rejects 0 before subtracting.
AudioObjectID deviceIDOf(std::uint32_t sourceIndex) {
    return sourceIndex + 1;
}
std::uint32_t sourceIndexOf(AudioObjectID device) {
    return device - 1;
}

}  // namespace

// The callbacks libpulse calls on its main loop's thread.
struct PulseCallbacks {
    using Platform = PulseAudioCapturePlatform;

    // Collects the replies of a source info query; `failed` is set when the server ends the list
    // with an error.
    struct SourceQuery {
        pa_threaded_mainloop* loop;
        std::vector<Platform::Source> sources;
        bool failed = false;
    };

    // Filled with the default sink's name; left empty when the server reports none.
    struct SinkNameQuery {
        pa_threaded_mainloop* loop;
        std::string name;
    };

    // A connection that was ready and then failed (the server went away) loses the capture.
    static void contextState(pa_context* context, void* userdata) {
        auto* platform = static_cast<Platform*>(userdata);
        // contextWasReady_ is set only after connect has seen READY, so a connection that fails
        // while being made is reported by connect's return value, not as a lost capture; clearing
        // it lets one loss request one rebuild.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && platform->contextWasReady_) {
            platform->contextWasReady_ = false;
            platform->requestRebuild();
        }
        // Always signalled, because connect waits on the loop until the state becomes READY or
        // fails.
        pa_threaded_mainloop_signal(platform->loop_, 0);
    }

    // A stream of a running aggregate that fails (its source vanished) loses the capture; the
    // monitor beside a microphone is only opened anew on whatever the default sink is now.
    static void streamState(pa_stream* stream, void* userdata) {
        auto& aggregate = *static_cast<Platform::Aggregate*>(userdata);
        if (aggregate.running && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            // With no microphone the monitor is the clock, so its failure takes the rebuild branch
            // like a lost microphone.
            if (stream == aggregate.monitor && !aggregate.microphoneName.empty())
                aggregate.platform->requestFollowDefaultSink();
            else
                aggregate.platform->requestRebuild();
        }
        // Signalled for openRecordStream, which waits on the loop until a stream becomes READY or
        // fails.
        pa_threaded_mainloop_signal(aggregate.platform->loop_, 0);
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* query = static_cast<SourceQuery*>(userdata);
        // libpulse calls this once per source with eol 0, then once more with eol positive at the
        // list's end or negative on error; only that last call signals the waiting query.
        if (eol < 0)
            query->failed = true;
        if (eol != 0 || info == nullptr) {
            pa_threaded_mainloop_signal(query->loop, 0);
            return;
        }
        Platform::Source source;
        source.index = info->index;
        source.name = info->name != nullptr ? info->name : "";
        source.sampleSpec = info->sample_spec;
        source.channelMap = info->channel_map;

        SourceDescription description;
        // The driver and every property are copied into a description from which
        // sourceTransportType derives the transport type.
        description.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        if (info->driver != nullptr)
            description.properties["driver"] = info->driver;
        void* state = nullptr;
        while (const char* key = pa_proplist_iterate(info->proplist, &state)) {
            if (const char* value = pa_proplist_gets(info->proplist, key))
                description.properties[key] = value;
        }
        source.transportType = sourceTransportType(description);
        query->sources.push_back(std::move(source));
    }

    static void serverInfo(pa_context*, const pa_server_info* info, void* userdata) {
        auto* query = static_cast<SinkNameQuery*>(userdata);
        if (info != nullptr && info->default_sink_name != nullptr)
            query->name = info->default_sink_name;
        // Signalled even for a null reply so the waiting query returns.
        pa_threaded_mainloop_signal(query->loop, 0);
    }

    static void success(pa_context*, int, void* userdata) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
    }

    static void subscription(pa_context* context, pa_subscription_event_type_t type, std::uint32_t,
                             void* userdata) {
        auto* platform = static_cast<Platform*>(userdata);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // A new source may be a microphone for a capture that runs without one.
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW &&
            platform->runningWithoutMicrophone_ > 0) {
            platform->requestRebuild();
            return;
        }
        // Server events, a default sink change among them, and sink events ask for the server
        // info; this runs on the loop's own thread, where it cannot wait for an operation, so the
        // reply is handled in changedServer.
        if (facility != PA_SUBSCRIPTION_EVENT_SERVER && facility != PA_SUBSCRIPTION_EVENT_SINK)
            return;
        if (pa_operation* operation = pa_context_get_server_info(context, changedServer, userdata))
            pa_operation_unref(operation);
    }

    // Every reply goes to defaultSinkReported, which drops events that leave the default sink's
    // name unchanged.
    static void changedServer(pa_context*, const pa_server_info* info, void* userdata) {
        static_cast<Platform*>(userdata)->defaultSinkReported(
            info != nullptr ? info->default_sink_name : nullptr);
    }

    // Hands each readable fragment of a record stream to `use` (its samples, or silence for a
    // hole, and its size in bytes), then drops it.
    template <typename Use>
    static void forEachFragment(pa_stream* stream, Platform::Aggregate& aggregate, Use use) {
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            // pa_stream_peek gives a null pointer with a nonzero size for a hole in the stream; a
            // negative result or zero bytes ends the loop without dropping anything.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            use(data != nullptr ? data : silenceFor(aggregate, bytes), bytes);
            // Drops the fragment just handed over, hole or data; the pointer passed to `use` is
            // not valid after this.
            pa_stream_drop(stream);
        }
    }

    static void deliver(Platform::Aggregate& aggregate, const AudioBuffer (&buffers)[2]) {
        // Nothing is delivered before startDevice marks the aggregate running, or once
        // destroyIOProc has cleared the callback.
        if (aggregate.running && aggregate.callback)
            aggregate.callback(AudioBufferList(buffers, 2));
    }

    // Everything the monitor has delivered so far goes to the aligner.
    static void pullMonitor(Platform::Aggregate& aggregate) {
        if (aggregate.monitor == nullptr)
            return;
        forEachFragment(aggregate.monitor, aggregate, [&](const void* data, std::size_t bytes) {
            // The monitor is stereo float32: 7680 bytes are 7680 / 8 = 960 frames, 20 ms at 48000
            // Hz.
            aggregate.aligner->pushSystem(static_cast<const float*>(data),
                                          bytes / (2 * sizeof(float)));
        });
    }

    // The microphone is the clock: each of its fragments makes one callback, with as many
    // system frames beside it. The monitor's frames that have arrived are taken in first: after
    // a late wake-up both streams hold a backlog, and the microphone's must not find the system
    // side short only because its callback ran first.
    static void microphoneData(pa_stream* stream, std::size_t, void* userdata) {
        auto& aggregate = *static_cast<Platform::Aggregate*>(userdata);
        pullMonitor(aggregate);
        // Bytes per microphone frame in float32; for a mono microphone that is 4, so a 3840-byte
        // fragment is 960 frames.
        const std::size_t frameBytes = sizeof(float) * aggregate.microphoneChannels;
        forEachFragment(stream, aggregate, [&](const void* data, std::size_t bytes) {
            const std::size_t frames = bytes / frameBytes;
            // Two floats per system frame; 960 frames need at least 1920 floats, and the buffer
            // only grows.
            if (aggregate.systemFrames.size() < frames * 2)
                aggregate.systemFrames.resize(frames * 2);
            // The aligner is asked for exactly as many system frames as the microphone fragment
            // holds.
            aggregate.aligner->take(aggregate.systemFrames.data(), frames);
            // Buffer 0 is the microphone with its own channel count, buffer 1 the system side in
            // stereo; both cover the same number of frames.
            deliver(aggregate, {{aggregate.microphoneChannels,
                                 static_cast<std::uint32_t>(frames * frameBytes), data},
                                {2, static_cast<std::uint32_t>(frames * 2 * sizeof(float)),
                                 aggregate.systemFrames.data()}});
        });
    }

    static void monitorData(pa_stream*, std::size_t, void* userdata) {
        // With a microphone present the monitor only feeds the aligner; no callback is made from
        // here.
        pullMonitor(*static_cast<Platform::Aggregate*>(userdata));
    }

    // Without a microphone the monitor is the clock: each of its fragments makes one callback,
    // beside as many frames of a silent microphone.
    static void monitorClockData(pa_stream* stream, std::size_t, void* userdata) {
        auto& aggregate = *static_cast<Platform::Aggregate*>(userdata);
        forEachFragment(stream, aggregate, [&](const void* data, std::size_t bytes) {
            // Stereo float32 from the monitor: 7680 bytes are 960 frames, beside 960 × 4 = 3840
            // bytes of mono silence.
            const std::size_t frames = bytes / (2 * sizeof(float));
            // Never larger than a hole's silence, so `data` stays valid.
            const void* microphone = silenceFor(aggregate, frames * sizeof(float));
            deliver(aggregate, {{1, static_cast<std::uint32_t>(frames * sizeof(float)), microphone},
                                {2, static_cast<std::uint32_t>(bytes), data}});
        });
    }

    static const void* silenceFor(Platform::Aggregate& aggregate, std::size_t bytes) {
        // Grows to bytes / 4 + 1 zeroed floats and never shrinks; a returned pointer stays valid
        // until a larger request reallocates.
        if (aggregate.silence.size() * sizeof(float) < bytes)
            aggregate.silence.assign(bytes / sizeof(float) + 1, 0.0f);
        return aggregate.silence.data();
    }
};

// Holds the threaded main loop's lock for its scope; this connection's libpulse objects and the
// aggregates' streams are touched only under it.
class PulseAudioCapturePlatform::Lock {
  public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

PulseAudioCapturePlatform::PulseAudioCapturePlatform() = default;

PulseAudioCapturePlatform::~PulseAudioCapturePlatform() {
    {
        // closing_ is set under the mutex so the notifier's wait sees it and returns.
        std::lock_guard guard(noticeMutex_);
        closing_ = true;
    }
    noticeSignal_.notify_all();
    // The destructor can run on the notifier thread itself, from a listener that drops the last
    // reference; a thread cannot join itself, so it is detached then.
    if (notifier_.joinable()) {
        if (notifier_.get_id() == std::this_thread::get_id())
            notifier_.detach();
        else
            notifier_.join();
    }
    if (loop_ == nullptr)
        return;
    {
        // Streams and the context are released under the loop's lock, with their callbacks
        // cleared, before the loop is stopped; pa_threaded_mainloop_stop is called with the lock
        // released.
        Lock lock(loop_);
        for (auto& [id, aggregate] : aggregates_)
            closeStreams(*aggregate);
        dropContext();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

PlatformStatus PulseAudioCapturePlatform::contextError() const {
    return errorOf(context_);
}

// Connects on first use, and again after the connection was lost.
PlatformStatus PulseAudioCapturePlatform::connect() {
    // The loop and its thread are made once and kept across reconnects; a failed start frees the
    // loop so the next call tries again.
    if (loop_ == nullptr) {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr)
            return PA_ERR_INTERNAL;
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return PA_ERR_INTERNAL;
        }
    }
    Lock lock(loop_);
    // A ready connection is reused; any other, including one that has failed, is dropped and
    // replaced.
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY)
        return 0;
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvane Capture");
    if (context_ == nullptr)
        return PA_ERR_INTERNAL;
    pa_context_set_state_callback(context_, PulseCallbacks::contextState, this);
    // PA_CONTEXT_NOAUTOSPAWN: when no server runs, the connection fails instead of starting one.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return contextError();
    // contextState signals on each state change, which wakes this wait; pa_threaded_mainloop_wait
    // releases the lock while it sleeps.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return contextError();
        pa_threaded_mainloop_wait(loop_);
    }
    contextWasReady_ = true;
    // A new connection watches what the lost one watched.
    return listeners_.empty() ? 0 : subscribe();
}

// With the main loop's lock held.
void PulseAudioCapturePlatform::dropContext() {
    if (context_ == nullptr)
        return;
    // Callbacks are cleared first so the disconnect's own state change neither requests a rebuild
    // nor reaches this object later.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    contextWasReady_ = false;
}

// Called with the loop's lock held; a null operation, which libpulse gives when a request cannot
// be sent, returns at once, and callers then find nothing collected in their query.
void PulseAudioCapturePlatform::waitFor(pa_operation* operation) {
    if (operation == nullptr)
        return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(operation);
}

Result<std::vector<PulseAudioCapturePlatform::Source>, PlatformStatus>
PulseAudioCapturePlatform::listSources() {
    if (const auto status = connect())
        return status;
    Lock lock(loop_);
    PulseCallbacks::SourceQuery query{loop_, {}};
    pa_operation* operation =
        pa_context_get_source_info_list(context_, PulseCallbacks::sourceInfo, &query);
    if (operation == nullptr)
        return contextError();
    waitFor(operation);
    // A list ended by an error is a failure even when some sources arrived before it.
    if (query.failed)
        return contextError();
    return std::move(query.sources);
}

Result<PulseAudioCapturePlatform::Source, PlatformStatus> PulseAudioCapturePlatform::sourceOfDevice(
    AudioObjectID device) {
    if (const auto status = connect())
        return status;
    // Device 0 is never a source, since IDs are indexes plus one.
    if (device == 0)
        return PlatformStatus{PA_ERR_NOENTITY};
    Lock lock(loop_);
    PulseCallbacks::SourceQuery query{loop_, {}};
    waitFor(pa_context_get_source_info_by_index(context_, sourceIndexOf(device),
                                                PulseCallbacks::sourceInfo, &query));
    // A missing index, a request that could not be sent and an error reply all leave the list
    // empty and give NOENTITY.
    if (query.sources.empty())
        return PlatformStatus{PA_ERR_NOENTITY};
    return std::move(query.sources.front());
}

Result<PulseAudioCapturePlatform::Source, PlatformStatus> PulseAudioCapturePlatform::sourceByName(
    const std::string& name) {
    if (const auto status = connect())
        return status;
    Lock lock(loop_);
    PulseCallbacks::SourceQuery query{loop_, {}};
    waitFor(pa_context_get_source_info_by_name(context_, name.c_str(), PulseCallbacks::sourceInfo,
                                               &query));
    if (query.sources.empty())
        return PlatformStatus{PA_ERR_NOENTITY};
    return std::move(query.sources.front());
}

Result<std::string, PlatformStatus> PulseAudioCapturePlatform::defaultSinkName() {
    if (const auto status = connect())
        return status;
    Lock lock(loop_);
    PulseCallbacks::SinkNameQuery query{loop_, {}};
    pa_operation* operation =
        pa_context_get_server_info(context_, PulseCallbacks::serverInfo, &query);
    if (operation == nullptr)
        return contextError();
    waitFor(operation);
    // Empty when the server has no default sink.
    return std::move(query.name);
}

Result<std::uint32_t, PlatformStatus> PulseAudioCapturePlatform::deviceCount() {
    auto sources = listSources();
    if (!sources)
        return sources.error();
    // The indexes are cached in listing order for deviceList, which reads only this cache, so it
    // is meaningful only after a call here.
    listedSources_.clear();
    for (const auto& source : sources.value())
        listedSources_.push_back(source.index);
    return static_cast<std::uint32_t>(listedSources_.size());
}

Result<std::vector<AudioObjectID>, PlatformStatus> PulseAudioCapturePlatform::deviceList(
    std::uint32_t count) {
    std::vector<AudioObjectID> devices;
    // At most `count` IDs: cached indexes 0, 3 and 5 with a count of 2 give IDs 1 and 4.
    for (std::uint32_t index : listedSources_) {
        if (devices.size() == count)
            break;
        devices.push_back(deviceIDOf(index));
    }
    return devices;
}

// Reports the size in bytes of one stream ID for a source with channels, and 0, an empty list, for
// one without.
Result<std::uint32_t, PlatformStatus> PulseAudioCapturePlatform::inputStreamListSize(
    AudioObjectID device) {
    const auto source = sourceOfDevice(device);
    if (!source)
        return source.error();
    // Every source is one input stream; report the size of one stream id.
    return source.value().sampleSpec.channels > 0 ? std::uint32_t{sizeof(std::uint32_t)} : 0u;
}

Result<std::uint32_t, PlatformStatus> PulseAudioCapturePlatform::transportType(
    AudioObjectID device) {
    const auto source = sourceOfDevice(device);
    if (!source)
        return source.error();
    return source.value().transportType;
}

// The UID is the source name, which createAggregateDevice later looks up by name.
Result<std::string, PlatformStatus> PulseAudioCapturePlatform::deviceUID(AudioObjectID device) {
    auto source = sourceOfDevice(device);
    if (!source)
        return source.error();
    return std::move(source.value().name);
}

Result<double, PlatformStatus> PulseAudioCapturePlatform::nominalSampleRate(AudioObjectID device) {
    // An aggregate answers with its fixed recording rate, not the rate of either source.
    if (const auto aggregate = aggregates_.find(device); aggregate != aggregates_.end())
        return static_cast<double>(aggregate->second->rate);
    const auto source = sourceOfDevice(device);
    if (!source)
        return source.error();
    return static_cast<double>(source.value().sampleSpec.rate);
}

Result<AudioObjectID, PlatformStatus> PulseAudioCapturePlatform::createProcessTap(
    const TapDescription& description) {
    // The monitor is named from the default sink: some servers mishandle @DEFAULT_MONITOR@.
    const auto sink = defaultSinkName();
    if (!sink)
        return sink.error();
    // Taps and aggregates take IDs from one counter, so the two kinds never share an ID.
    const AudioObjectID id = nextObject_++;
    // A tap holds only its UUID and the monitor's name, a sink named S giving S.monitor; with no
    // default sink the name is empty, and a start without a microphone then has nothing to record.
    taps_[id] = Tap{description.uuid, sink.value().empty() ? "" : sink.value() + ".monitor"};
    return id;
}

Result<AudioObjectID, PlatformStatus> PulseAudioCapturePlatform::createAggregateDevice(
    const AggregateDescription& description) {
    const Tap* tap = nullptr;
    // When several taps share the UUID, the last one found is used.
    for (const auto& [id, candidate] : taps_) {
        if (candidate.uuid == description.tapUUID)
            tap = &candidate;
    }
    if (tap == nullptr)
        return PlatformStatus{PA_ERR_NOENTITY};
    auto aggregate = std::make_unique<Aggregate>();
    aggregate->platform = this;
    if (!description.masterSubdeviceUID.empty()) {
        const auto microphone = sourceByName(description.masterSubdeviceUID);
        if (!microphone)
            return microphone.error();
        aggregate->microphoneName = microphone.value().name;
        aggregate->microphoneMap = microphone.value().channelMap;
        aggregate->microphoneChannels = microphone.value().sampleSpec.channels;
        // The recording's rate is fixed by the first aggregate: a rebuilt one on a microphone
        // with another rate has the server resample it, so that the file never changes speed.
        if (recordingRate_ == 0)
            recordingRate_ = microphone.value().sampleSpec.rate;
    } else if (recordingRate_ == 0) {
        // Without a microphone, the first aggregate fixes the rate at 48000 Hz.
        recordingRate_ = 48000;
    }
    aggregate->rate = recordingRate_;
    aggregate->monitorName = tap->monitorName;
    aggregate->aligner = std::make_unique<SystemAudioAligner>(aggregate->rate);
    const AudioObjectID id = nextObject_++;
    // followDefaultSink walks aggregates_ on the notifier thread under the loop's lock, so once
    // the loop exists the map is changed only under that lock.
    if (loop_ != nullptr) {
        Lock lock(loop_);
        aggregates_[id] = std::move(aggregate);
    } else {
        aggregates_[id] = std::move(aggregate);
    }
    return id;
}

Result<IOProcID, PlatformStatus> PulseAudioCapturePlatform::createIOProc(AudioObjectID device,
                                                                         IOCallback callback) {
    const auto aggregate = aggregates_.find(device);
    if (aggregate == aggregates_.end())
        return PlatformStatus{PA_ERR_NOENTITY};
    // One IO proc per aggregate; destroyIOProc sets `proc` back to 0 to allow another.
    if (aggregate->second->proc != 0)
        return PlatformStatus{PA_ERR_EXIST};
    if (loop_ != nullptr) {
        // The callback is swapped under the loop's lock because the read callbacks call it on the
        // loop's thread.
        Lock lock(loop_);
        aggregate->second->callback = std::move(callback);
        aggregate->second->proc = nextProc_++;
        return aggregate->second->proc;
    }
    aggregate->second->callback = std::move(callback);
    aggregate->second->proc = nextProc_++;
    return aggregate->second->proc;
}

// Called with the loop's lock held; opens one float32 record stream and blocks until it is READY
// or has failed, and a null channel map leaves libpulse the default map for the channel count.
pa_stream* PulseAudioCapturePlatform::openRecordStream(const char* name, const std::string& source,
                                                       std::uint32_t rate, const void* channelMap,
                                                       std::uint32_t channels, Aggregate& aggregate,
                                                       pa_stream_request_cb_t reader) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, static_cast<std::uint8_t>(channels)};
    pa_stream* stream =
        pa_stream_new(context_, name, &spec, static_cast<const pa_channel_map*>(channelMap));
    if (stream == nullptr)
        return nullptr;
    pa_stream_set_state_callback(stream, PulseCallbacks::streamState, &aggregate);
    pa_stream_set_read_callback(stream, reader, &aggregate);
    // fragsize is 20 ms of this spec, at 48000 Hz stereo float32 960 × 8 = 7680 bytes; the fields
    // set to -1 keep the server's defaults.
    const auto fragmentBytes = static_cast<std::uint32_t>(
        pa_usec_to_bytes(fragmentMilliseconds * PA_USEC_PER_MSEC, &spec));
    const pa_buffer_attr attributes{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    fragmentBytes};
    // PA_STREAM_ADJUST_LATENCY has the server size its latency from fragsize; PA_STREAM_DONT_MOVE
    // keeps the stream from being moved to another source when its own goes away, so it fails and
    // streamState sees the loss.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, source.c_str(), &attributes, flags) < 0) {
        pa_stream_unref(stream);
        return nullptr;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return stream;
        if (!PA_STREAM_IS_GOOD(state)) {
            // Callbacks are cleared before unreferencing so no later state change of this failed
            // stream reaches the aggregate.
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            return nullptr;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

PlatformStatus PulseAudioCapturePlatform::startDevice(AudioObjectID device, IOProcID proc) {
    const auto found = aggregates_.find(device);
    // The IO proc must be the one registered on this aggregate.
    if (found == aggregates_.end() || found->second->proc != proc)
        return PA_ERR_NOENTITY;
    // Connecting here also reconnects after a lost server, which is how a rebuild reaches a new
    // connection.
    if (const auto status = connect())
        return status;
    Aggregate& aggregate = *found->second;
    Lock lock(loop_);
    // Starting a running aggregate again succeeds without touching its streams.
    if (aggregate.running)
        return 0;
    // The aligner is reset before any stream can push into it.
    aggregate.aligner->reset();
    if (aggregate.microphoneName.empty()) {
        if (aggregate.monitorName.empty())
            return PA_ERR_NOENTITY;  // nothing left to record from
        aggregate.monitor =
            openRecordStream("Orvane system audio", aggregate.monitorName, aggregate.rate, nullptr,
                             2, aggregate, PulseCallbacks::monitorClockData);
        if (aggregate.monitor == nullptr)
            return contextError();
        aggregate.running = true;
        // Counted so that a newly appearing source triggers a rebuild that can add a microphone;
        // closeStreams takes the count back.
        ++runningWithoutMicrophone_;
        return 0;
    }
    // The system side first, so that its frames are already flowing when the clock starts.
    if (!aggregate.monitorName.empty()) {
        aggregate.monitor =
            openRecordStream("Orvane system audio", aggregate.monitorName, aggregate.rate, nullptr,
                             2, aggregate, PulseCallbacks::monitorData);
        // Without a monitor the system side is silence; the recording still runs.
    }
    aggregate.microphone = openRecordStream(
        "Orvane microphone", aggregate.microphoneName, aggregate.rate, &aggregate.microphoneMap,
        aggregate.microphoneChannels, aggregate, PulseCallbacks::microphoneData);
    // Without the microphone there is no clock, so the monitor already opened is closed too.
    if (aggregate.microphone == nullptr) {
        const PlatformStatus status = contextError();
        closeStreams(aggregate);
        return status;
    }
    aggregate.running = true;
    return 0;
}

// With the main loop's lock held.
void PulseAudioCapturePlatform::closeStream(pa_stream*& stream) {
    if (stream == nullptr)
        return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void PulseAudioCapturePlatform::closeStreams(Aggregate& aggregate) {
    closeStream(aggregate.microphone);
    closeStream(aggregate.monitor);
    // Decrements only for an aggregate that startDevice counted: one running with no microphone.
    if (aggregate.running && aggregate.microphoneName.empty())
        --runningWithoutMicrophone_;
    aggregate.running = false;
}

PlatformStatus PulseAudioCapturePlatform::stopDevice(AudioObjectID device, IOProcID proc) {
    const auto found = aggregates_.find(device);
    if (found == aggregates_.end() || found->second->proc != proc)
        return PA_ERR_NOENTITY;
    // Without a loop no stream was ever opened, so there is nothing to stop.
    if (loop_ == nullptr)
        return 0;
    // Callbacks run with the main loop's lock held: once the streams are closed under it, none
    // of this aggregate's callbacks runs again.
    Lock lock(loop_);
    closeStreams(*found->second);
    return 0;
}

PlatformStatus PulseAudioCapturePlatform::destroyIOProc(AudioObjectID device, IOProcID proc) {
    const auto found = aggregates_.find(device);
    if (found == aggregates_.end() || found->second->proc != proc)
        return PA_ERR_NOENTITY;
    // A running aggregate is stopped first, so no read callback can run once the callback is
    // cleared.
    if (found->second->running)
        (void)stopDevice(device, proc);
    found->second->callback = nullptr;
    // `proc` back at 0 lets createIOProc register a new one on this aggregate.
    found->second->proc = 0;
    return 0;
}

PlatformStatus PulseAudioCapturePlatform::destroyAggregateDevice(AudioObjectID device) {
    const auto found = aggregates_.find(device);
    if (found == aggregates_.end())
        return PA_ERR_NOENTITY;
    if (loop_ != nullptr) {
        Lock lock(loop_);
        // Streams are closed under the lock before the aggregate is freed, since their callbacks
        // hold a pointer to it.
        closeStreams(*found->second);
        aggregates_.erase(found);
    } else {
        aggregates_.erase(found);
    }
    return 0;
}

PlatformStatus PulseAudioCapturePlatform::destroyProcessTap(AudioObjectID tap) {
    // Only forgets the tap; aggregates made from it keep their own copy of the monitor name.
    return taps_.erase(tap) == 1 ? 0 : PA_ERR_NOENTITY;
}

PlatformStatus PulseAudioCapturePlatform::addOutputChangeListener(std::function<void()> listener) {
    const auto sink = defaultSinkName();
    if (!sink)
        return sink.error();
    Lock lock(loop_);
    {
        std::lock_guard guard(noticeMutex_);
        listeners_.push_back(std::move(listener));
        // The current default sink becomes the known one, so a later report of the same sink is
        // not taken as a change.
        knownDefaultSink_ = sink.value();
    }
    // The notifier thread starts with the first listener and runs until the destructor ends it.
    if (!notifier_.joinable())
        notifier_ = std::thread([this] { runNotifier(); });
    // Subscribed once here; connect subscribes a new connection itself whenever listeners exist.
    return subscribed_ ? 0 : subscribe();
}

// With the main loop's lock held: server, sink and source events of this connection.
PlatformStatus PulseAudioCapturePlatform::subscribe() {
    // The callback is set before the subscription is sent, so no event is missed.
    pa_context_set_subscribe_callback(context_, PulseCallbacks::subscription, this);
    pa_operation* operation = pa_context_subscribe(
        context_,
        static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
        PulseCallbacks::success, loop_);
    if (operation == nullptr)
        return contextError();
    waitFor(operation);
    subscribed_ = true;
    return 0;
}

// Only sets a flag and wakes the notifier: this runs on the loop's thread, where listeners that
// wait on the loop could not work. Requests made before the notifier wakes fold into one call of
// the listeners.
void PulseAudioCapturePlatform::requestRebuild() {
    {
        std::lock_guard guard(noticeMutex_);
        noticePending_ = true;
    }
    noticeSignal_.notify_all();
}

// The same hand-off, for a change that may need only the monitor reopened.
void PulseAudioCapturePlatform::requestFollowDefaultSink() {
    {
        std::lock_guard guard(noticeMutex_);
        followPending_ = true;
    }
    noticeSignal_.notify_all();
}

// On the main loop's thread: a default sink that differs from the last one known is a change.
void PulseAudioCapturePlatform::defaultSinkReported(const char* name) {
    const std::string current = name != nullptr ? name : "";
    {
        std::lock_guard guard(noticeMutex_);
        // Repeated reports of an unchanged sink name stop here.
        if (current == knownDefaultSink_)
            return;
        knownDefaultSink_ = current;
    }
    requestFollowDefaultSink();
}

// On the notifier's thread: every running aggregate with a microphone records the monitor of the
// current default sink (or silence while there is none) and keeps its microphone stream running.
// False when an aggregate runs on the monitor alone: the monitor is its clock, so it is rebuilt.
bool PulseAudioCapturePlatform::followDefaultSink() {
    // Without a loop or a ready connection, false is returned and the notice becomes a rebuild.
    if (loop_ == nullptr)
        return false;
    Lock lock(loop_);
    // Only on a live connection: reconnecting is the rebuild's work, on the lifecycle's thread.
    if (context_ == nullptr || pa_context_get_state(context_) != PA_CONTEXT_READY)
        return false;
    PulseCallbacks::SinkNameQuery query{loop_, {}};
    pa_operation* operation =
        pa_context_get_server_info(context_, PulseCallbacks::serverInfo, &query);
    if (operation == nullptr)
        return false;
    waitFor(operation);
    // The monitor name comes from the server's current default sink, and is empty when there is
    // none.
    const std::string monitorName = query.name.empty() ? "" : query.name + ".monitor";
    // Checked before anything changes, so either every running aggregate follows the sink or none
    // does and the whole capture is rebuilt instead.
    for (auto& [id, aggregate] : aggregates_) {
        if (aggregate->running && aggregate->microphoneName.empty())
            return false;
    }
    for (auto& [id, aggregate] : aggregates_) {
        // A failed monitor is reopened even when the default sink is still the same one.
        const bool monitorFailed = aggregate->monitor != nullptr &&
                                   !PA_STREAM_IS_GOOD(pa_stream_get_state(aggregate->monitor));
        if (!aggregate->running || (aggregate->monitorName == monitorName && !monitorFailed))
            continue;
        closeStream(aggregate->monitor);
        aggregate->monitorName = monitorName;
        if (!monitorName.empty())
            aggregate->monitor =
                openRecordStream("Orvane system audio", monitorName, aggregate->rate, nullptr, 2,
                                 *aggregate, PulseCallbacks::monitorData);
        // Without a monitor the system side is silence until the next default sink.
    }
    return true;
}

void PulseAudioCapturePlatform::runNotifier() {
    std::unique_lock lock(noticeMutex_);
    for (;;) {
        noticeSignal_.wait(lock, [this] { return closing_ || noticePending_ || followPending_; });
        if (closing_)
            return;
        // A follow runs first and outside the mutex, since it takes the loop's lock and waits on
        // the loop; when it cannot follow, it turns into a rebuild notice.
        const bool follow = std::exchange(followPending_, false);
        lock.unlock();
        const bool followed = follow && followDefaultSink();
        lock.lock();
        if (follow && !followed)
            noticePending_ = true;
        if (!noticePending_)
            continue;
        noticePending_ = false;
        // Listeners are copied and called without the mutex, so a listener may request another
        // notice without deadlock; a notice arriving meanwhile sets the flag again and causes one
        // more round.
        const auto listeners = listeners_;
        lock.unlock();
        for (const auto& listener : listeners)
            listener();
        lock.lock();
    }
}

}  // namespace orvane::tapcorder
