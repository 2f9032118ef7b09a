/*
 * Answers the device layer's queries from a PulseAudio server over one blocking client connection,
 * made in the constructor. Connection drives its own main loop by hand: each request starts an
 * operation whose callback fills an answer on the caller's stack, and await runs the loop until
 * the operation ends or the timeout passes. Source queries reduce source info to SourceRecord. The
 * in-use check also lists recording streams and ignores those whose client process id is among the
 * own processes. Failures come back as negative PulseAudio error numbers.
 */
#include "native_recorder/PulseAudioDeviceLayer.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <functional>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// What the layer needs to know of one source.
struct SourceRecord {
    std::uint32_t index = PA_INVALID_INDEX;
    std::optional<std::string> description;
    std::uint32_t channels = 0;
    bool monitor = false;
    bool running = false;
};

SourceRecord recordOf(const pa_source_info& info) {
    SourceRecord record;
    record.index = info.index;
    // An empty or missing description leaves the name unset rather than empty.
    if (info.description != nullptr && info.description[0] != '\0')
        record.description = info.description;
    record.channels = info.sample_spec.channels;
    // A source that monitors a sink has a valid sink index here. The layer reports such sources
    // with zero input channels and never as the default input.
    record.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
    // Only the running state counts; idle and suspended sources read as not running.
    record.running = info.state == PA_SOURCE_RUNNING;
    return record;
}

// Whether a stream's properties name one of the processes as its client's.
bool fromProcess(const pa_proplist* properties, const std::vector<std::int64_t>& processes) {
    const char* id = properties == nullptr
                         ? nullptr
                         : pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    if (id == nullptr)
        return false;
    const char* end = id + std::strlen(id);
    std::int64_t process = 0;
    // The id must be decimal digits from end to end; a malformed id counts as not coming from the
    // given processes.
    const auto [stop, error] = std::from_chars(id, end, process);
    if (error != std::errc() || stop != end)
        return false;
    return std::find(processes.begin(), processes.end(), process) != processes.end();
}

}  // namespace

// One client connection with its own main loop, driven here with a deadline on every wait.
struct PulseAudioDeviceLayer::Connection {
    std::chrono::milliseconds timeout;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    DeviceStatus failure;  // set when the connection could not be made
    // True only once the context reached READY; every query checks it first.
    bool ready = false;

    Connection(const std::optional<std::string>& server, std::chrono::milliseconds wait)
        : timeout(wait) {
        loop = pa_mainloop_new();
        if (loop == nullptr) {
            // Errors are stored negated, matching the negative numbers that lastError gives.
            failure = {-PA_ERR_INTERNAL};
            return;
        }
        context = pa_context_new(pa_mainloop_get_api(loop), "Orvane device queries");
        if (context == nullptr) {
            failure = {-PA_ERR_INTERNAL};
            return;
        }
        // PA_CONTEXT_NOAUTOSPAWN keeps the client from starting a server when none runs, so a
        // missing server fails here or in the wait below.
        if (pa_context_connect(context, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0) {
            failure = lastError();
            return;
        }
        // One deadline covers the whole connection, however many loop rounds it takes.
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                return;
            }
            // Failed and terminated states end the wait with the context's own error.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                failure = lastError();
                return;
            }
            // A main loop error is also reported as a timeout, since iterate gives false for both.
            if (!iterate(deadline)) {
                failure = {-PA_ERR_TIMEOUT};
                return;
            }
        }
    }

    // The context is disconnected and released before the loop it was made on is freed.
    ~Connection() {
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop != nullptr)
            pa_mainloop_free(loop);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    DeviceStatus lastError() const {
        const int error = context != nullptr ? pa_context_errno(context) : PA_ERR_INTERNAL;
        // A zero errno becomes PA_ERR_UNKNOWN, so the returned number is always negative.
        return {-(error == 0 ? PA_ERR_UNKNOWN : error)};
    }

    // One round of the main loop, waiting no later than the deadline.
    bool iterate(Clock::time_point deadline) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return false;
        // The main loop's wait is an int count of microseconds, so it is capped at INT_MAX, about
        // 35 minutes. A 1 s timeout gives 1,000,000.
        const auto wait = static_cast<int>(std::min<long long>(remaining.count(), INT_MAX));
        return pa_mainloop_prepare(loop, wait) >= 0 && pa_mainloop_poll(loop) >= 0 &&
               pa_mainloop_dispatch(loop) >= 0;
    }

    // Runs an operation to its end; its callbacks store the answer and any error themselves.
    Status<DeviceStatus> await(pa_operation* operation) {
        // A request that could not be sent gives a null operation, and the context's error tells
        // why.
        if (operation == nullptr)
            return lastError();
        const auto deadline = Clock::now() + timeout;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (!iterate(deadline)) {
                // On timeout the operation is cancelled so that its callback no longer runs into
                // the answer, which lives on the caller's stack.
                pa_operation_cancel(operation);
                pa_operation_unref(operation);
                return DeviceStatus{-PA_ERR_TIMEOUT};
            }
        }
        // Any end other than DONE is reported with the context's error.
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        if (!done)
            return lastError();
        return {};
    }

    // The sources that a source-info request lists, or the request's error.
    struct SourceAnswer {
        Connection* connection = nullptr;
        std::vector<SourceRecord> sources;
        std::optional<DeviceStatus> error;
    };

    static void collectSource(pa_context*, const pa_source_info* info, int last, void* data) {
        auto* answer = static_cast<SourceAnswer*>(data);
        // A negative `last` marks a failed request, zero carries one source, and a positive value
        // ends the list.
        if (last < 0) {
            answer->error = answer->connection->lastError();
        } else if (last == 0 && info != nullptr) {
            answer->sources.push_back(recordOf(*info));
        }
    }

    DeviceQuery<std::vector<SourceRecord>> sources(
        const std::function<pa_operation*(pa_source_info_cb_t, void*)>& request) {
        if (!ready)
            return failure;
        // The answer lives in this frame; await returns only once the operation has ended or been
        // cancelled.
        SourceAnswer answer{this, {}, {}};
        if (auto finished = await(request(&Connection::collectSource, &answer)); !finished)
            return finished.error();
        if (answer.error)
            return *answer.error;
        return std::move(answer.sources);
    }

    DeviceQuery<SourceRecord> source(AudioDeviceId device) {
        // A lookup by index lists at most one source.
        auto found = sources([this, device](pa_source_info_cb_t callback, void* data) {
            return pa_context_get_source_info_by_index(context, device, callback, data);
        });
        if (!found)
            return found.error();
        // A request that succeeds but lists no source is reported as a missing entity.
        if (found.value().empty())
            return DeviceStatus{-PA_ERR_NOENTITY};
        return found.value().front();
    }

    // Whether a recording stream that is not corked reads the source for a process other than
    // the given ones. A stream that reports no process id counts as another program's.
    DeviceQuery<bool> readByOtherProcess(AudioDeviceId device,
                                         const std::vector<std::int64_t>& excluded) {
        if (!ready)
            return failure;
        struct Answer {
            Connection* connection;
            AudioDeviceId source;
            const std::vector<std::int64_t>* excluded;
            bool found = false;
            std::optional<DeviceStatus> error;
        } answer{this, device, &excluded, false, std::nullopt};
        // A lambda without captures converts to the plain function pointer that the C callback
        // needs.
        const auto collect = [](pa_context*, const pa_source_output_info* info, int last,
                                void* data) {
            auto* seen = static_cast<Answer*>(data);
            if (last < 0) {
                seen->error = seen->connection->lastError();
            } else if (last == 0 && info != nullptr && info->source == seen->source &&
                       info->corked == 0 && !fromProcess(info->proplist, *seen->excluded)) {
                seen->found = true;
            }
        };
        if (auto finished =
                await(pa_context_get_source_output_info_list(context, collect, &answer));
            !finished) {
            return finished.error();
        }
        if (answer.error)
            return *answer.error;
        return answer.found;
    }

    // The name of the server's default source, or none.
    DeviceQuery<std::optional<std::string>> defaultSourceName() {
        if (!ready)
            return failure;
        struct Answer {
            std::optional<std::string> name;
        } answer;
        const auto collect = [](pa_context*, const pa_server_info* info, void* data) {
            auto* found = static_cast<Answer*>(data);
            // An empty default name counts as no default.
            if (info != nullptr && info->default_source_name != nullptr &&
                info->default_source_name[0] != '\0') {
                found->name = info->default_source_name;
            }
        };
        if (auto finished = await(pa_context_get_server_info(context, collect, &answer));
            !finished) {
            return finished.error();
        }
        // If the server sends no info, the answer stays none rather than becoming an error.
        return answer.name;
    }
};

// The connection is made here and may fail. Its failure is kept and returned by each later query.
PulseAudioDeviceLayer::PulseAudioDeviceLayer(std::optional<std::string> server,
                                             std::chrono::milliseconds timeout,
                                             std::vector<std::int64_t> ownProcesses)
    : connection_(std::make_unique<Connection>(server, timeout)),
      ownProcesses_(std::move(ownProcesses)) {}

PulseAudioDeviceLayer::~PulseAudioDeviceLayer() = default;

DeviceQuery<std::optional<AudioDeviceId>> PulseAudioDeviceLayer::defaultInputDevice() {
    auto name = connection_->defaultSourceName();
    if (!name)
        return name.error();
    if (!name.value())
        return std::optional<AudioDeviceId>();
    // The lambda runs within this call, so capturing the name by reference is enough.
    auto found = connection_->sources([this, &name](pa_source_info_cb_t callback, void* data) {
        return pa_context_get_source_info_by_name(connection_->context, name.value()->c_str(),
                                                  callback, data);
    });
    // A default that names no existing source, or a sink's monitor, is no input device.
    if (!found) {
        if (found.error().code == -PA_ERR_NOENTITY)
            return std::optional<AudioDeviceId>();
        return found.error();
    }
    if (found.value().empty() || found.value().front().monitor)
        return std::optional<AudioDeviceId>();
    return std::optional<AudioDeviceId>(found.value().front().index);
}

Result<std::vector<AudioDeviceId>, DeviceListError> PulseAudioDeviceLayer::devices() {
    // No connection is charged to the size step, and a failed listing to the list step.
    if (!connection_->ready)
        return DeviceListError{DeviceListError::Step::size, connection_->failure};
    auto all = connection_->sources([this](pa_source_info_cb_t callback, void* data) {
        return pa_context_get_source_info_list(connection_->context, callback, data);
    });
    if (!all)
        return DeviceListError{DeviceListError::Step::list, all.error()};
    std::vector<AudioDeviceId> ids;
    // Monitor sources are listed too; they appear as devices with zero input channels.
    for (const SourceRecord& source : all.value())
        ids.push_back(source.index);
    return ids;
}

DeviceQuery<std::uint32_t> PulseAudioDeviceLayer::inputChannelCount(AudioDeviceId device) {
    auto source = connection_->source(device);
    if (!source)
        return source.error();
    // Monitors report zero input channels, whatever their sample spec holds.
    return source.value().monitor ? 0u : source.value().channels;
}

DeviceQuery<std::optional<std::string>> PulseAudioDeviceLayer::name(AudioDeviceId device) {
    auto source = connection_->source(device);
    if (!source)
        return source.error();
    return source.value().description;
}

DeviceQuery<bool> PulseAudioDeviceLayer::isRunningSomewhere(AudioDeviceId device) {
    auto source = connection_->source(device);
    if (!source)
        return source.error();
    // When the source is not running, or no own processes are known, its state gives the answer
    // without listing streams.
    if (!source.value().running || ownProcesses_.empty())
        return source.value().running;
    // A running source fed only by the own processes' streams reads as idle.
    return connection_->readByOtherProcess(device, ownProcesses_);
}

}  // namespace orvane
