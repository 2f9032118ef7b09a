/*
 * Every operation first goes through enter, which runs the beforeCall hook, appends "name
 * arguments" to the call log and returns the status failures holds for that name, or 0. A non-zero
 * status is returned as the operation's error before anything else happens. Otherwise the
 * operation answers from the devices table, or hands out an id from a counter and appends it to
 * the log entry. IO callbacks receive audio from deliver only between a successful startDevice and
 * stopDevice.
 */
#include "support/ScriptedCapturePlatform.hpp"

namespace orvane::tapcorder {

// A copy taken under the lock, so the test can read it while the engine keeps calling.
std::vector<std::string> ScriptedCapturePlatform::calls() {
    std::lock_guard guard(mutex_);
    return calls_;
}

std::vector<std::string> ScriptedCapturePlatform::callsOf(const std::vector<std::string>& names) {
    std::vector<std::string> matching;
    for (const auto& call : calls()) {
        for (const auto& name : names) {
            // Matches the exact name or the name followed by a space: "stopDevice" matches
            // "stopDevice 200 300" but not a longer name that starts with it. Each call is kept at
            // most once.
            if (call.rfind(name + " ", 0) == 0 || call == name) {
                matching.push_back(call);
                break;
            }
        }
    }
    return matching;
}

std::vector<TapDescription> ScriptedCapturePlatform::tapDescriptions() {
    std::lock_guard guard(mutex_);
    return taps_;
}

std::vector<AggregateDescription> ScriptedCapturePlatform::aggregateDescriptions() {
    std::lock_guard guard(mutex_);
    return aggregates_;
}

int ScriptedCapturePlatform::deliver(AudioBufferList buffers) {
    std::vector<IOCallback> receivers;
    {
        std::lock_guard guard(mutex_);
        for (const auto& [proc, callback] : procs_) {
            if (running_[proc])
                receivers.push_back(callback);
        }
    }
    // Callbacks run outside the lock, in ascending proc id, so other threads' platform calls are
    // not held up meanwhile.
    for (const auto& callback : receivers)
        callback(buffers);
    return static_cast<int>(receivers.size());
}

void ScriptedCapturePlatform::changeDefaultOutput() {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(mutex_);
        // Listeners run from a copy outside the lock, so their own calls into the platform do not
        // change the vector being walked.
        listeners = listeners_;
    }
    for (const auto& listener : listeners)
        listener();
}

PlatformStatus ScriptedCapturePlatform::enter(const std::string& name,
                                              const std::string& arguments) {
    // The hook runs before the lock is taken, so it can block on another thread that calls the
    // platform.
    if (beforeCall)
        beforeCall(name);
    std::lock_guard guard(mutex_);
    // Logged before the failure lookup, so calls scripted to fail appear in the log too. Failures
    // are looked up by name only, so every call of a listed operation fails.
    calls_.push_back(arguments.empty() ? name : name + " " + arguments);
    const auto failure = failures.find(name);
    return failure == failures.end() ? 0 : failure->second;
}

void ScriptedCapturePlatform::logResult(const std::string& text) {
    std::lock_guard guard(mutex_);
    // Callers already hold the lock; the recursive mutex lets it be taken again.
    calls_.back() += " -> " + text;
}

const ScriptedCapturePlatform::Device* ScriptedCapturePlatform::findDevice(AudioObjectID id) const {
    for (const auto& device : devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

Result<std::uint32_t, PlatformStatus> ScriptedCapturePlatform::deviceCount() {
    if (const auto status = enter("deviceCount", ""))
        return status;
    return static_cast<std::uint32_t>(devices.size());
}

Result<std::vector<AudioObjectID>, PlatformStatus> ScriptedCapturePlatform::deviceList(
    std::uint32_t count) {
    if (const auto status = enter("deviceList", std::to_string(count)))
        return status;
    std::vector<AudioObjectID> ids;
    // Table order: with count 1, the table of platformWithMicrophone gives just {3}.
    for (const auto& device : devices) {
        if (ids.size() < count)
            ids.push_back(device.id);
    }
    return ids;
}

Result<std::uint32_t, PlatformStatus> ScriptedCapturePlatform::inputStreamListSize(
    AudioObjectID id) {
    if (const auto status = enter("inputStreamListSize", std::to_string(id)))
        return status;
    const Device* device = findDevice(id);
    // Unknown ids fail with -1, and a scripted stream failure fails with its own status.
    if (device == nullptr)
        return PlatformStatus{-1};
    if (device->inputStreamFailure)
        return *device->inputStreamFailure;
    return device->inputStreamListSize;
}

Result<std::uint32_t, PlatformStatus> ScriptedCapturePlatform::transportType(AudioObjectID id) {
    if (const auto status = enter("transportType", std::to_string(id)))
        return status;
    const Device* device = findDevice(id);
    if (device == nullptr || !device->transportType)
        return PlatformStatus{-2};
    return *device->transportType;
}

Result<std::string, PlatformStatus> ScriptedCapturePlatform::deviceUID(AudioObjectID id) {
    if (const auto status = enter("deviceUID", std::to_string(id)))
        return status;
    const Device* device = findDevice(id);
    if (device == nullptr)
        return PlatformStatus{-3};
    return device->uid;
}

Result<double, PlatformStatus> ScriptedCapturePlatform::nominalSampleRate(AudioObjectID id) {
    if (const auto status = enter("nominalSampleRate", std::to_string(id)))
        return status;
    // The id is not looked at: every device reports aggregateRate, or fails with -4 when it is
    // unset.
    if (!aggregateRate)
        return PlatformStatus{-4};
    return *aggregateRate;
}

Result<AudioObjectID, PlatformStatus> ScriptedCapturePlatform::createProcessTap(
    const TapDescription& description) {
    if (const auto status = enter("createProcessTap", ""))
        return status;
    std::lock_guard guard(mutex_);
    taps_.push_back(description);
    // Tap ids run 100, 101, …; aggregates start at 200 and IO procs at 300.
    const AudioObjectID id = nextTap_++;
    logResult(std::to_string(id));
    return id;
}

Result<AudioObjectID, PlatformStatus> ScriptedCapturePlatform::createAggregateDevice(
    const AggregateDescription& description) {
    // The master sub-device's uid is the logged argument.
    if (const auto status = enter("createAggregateDevice", description.masterSubdeviceUID))
        return status;
    std::lock_guard guard(mutex_);
    aggregates_.push_back(description);
    const AudioObjectID id = nextAggregate_++;
    logResult(std::to_string(id));
    return id;
}

Result<IOProcID, PlatformStatus> ScriptedCapturePlatform::createIOProc(AudioObjectID device,
                                                                       IOCallback callback) {
    if (const auto status = enter("createIOProc", std::to_string(device)))
        return status;
    std::lock_guard guard(mutex_);
    const IOProcID id = nextProc_++;
    // Stored but not running, so deliver skips it until startDevice.
    procs_[id] = std::move(callback);
    logResult(std::to_string(id));
    return id;
}

PlatformStatus ScriptedCapturePlatform::startDevice(AudioObjectID device, IOProcID proc) {
    if (const auto status =
            enter("startDevice", std::to_string(device) + " " + std::to_string(proc)))
        return status;
    std::lock_guard guard(mutex_);
    // Unknown procs are logged but not marked, and still return 0.
    if (procs_.contains(proc))
        running_[proc] = true;
    return 0;
}

PlatformStatus ScriptedCapturePlatform::stopDevice(AudioObjectID device, IOProcID proc) {
    const auto status = enter("stopDevice", std::to_string(device) + " " + std::to_string(proc));
    std::lock_guard guard(mutex_);
    // On a scripted failure the proc stays running and keeps receiving deliver.
    if (status == 0)
        running_[proc] = false;
    return status;
}

PlatformStatus ScriptedCapturePlatform::destroyIOProc(AudioObjectID device, IOProcID proc) {
    const auto status = enter("destroyIOProc", std::to_string(device) + " " + std::to_string(proc));
    std::lock_guard guard(mutex_);
    // The callback is dropped only on success; a failed destroy leaves it registered.
    if (status == 0) {
        procs_.erase(proc);
        running_.erase(proc);
    }
    return status;
}

PlatformStatus ScriptedCapturePlatform::destroyAggregateDevice(AudioObjectID device) {
    // Only logs the call and returns its scripted status.
    return enter("destroyAggregateDevice", std::to_string(device));
}

PlatformStatus ScriptedCapturePlatform::destroyProcessTap(AudioObjectID tap) {
    return enter("destroyProcessTap", std::to_string(tap));
}

PlatformStatus ScriptedCapturePlatform::addOutputChangeListener(std::function<void()> listener) {
    const auto status = enter("addOutputChangeListener", "");
    std::lock_guard guard(mutex_);
    // Added even when the call is scripted to fail.
    listeners_.push_back(std::move(listener));
    return status;
}

}  // namespace orvane::tapcorder
