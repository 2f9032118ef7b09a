#include "Events.hpp"

#include <unistd.h>

#include <cerrno>

#include "JsonText.hpp"

namespace tapcorder {

HelperEvent HelperEvent::level(float mic, float system, double seconds) {
    HelperEvent event(Type::level);
    event.mic_ = mic;
    event.system_ = system;
    event.seconds_ = seconds;
    return event;
}

HelperEvent HelperEvent::done(std::string path, double seconds) {
    HelperEvent event(Type::done);
    event.text_ = std::move(path);
    event.seconds_ = seconds;
    return event;
}

HelperEvent HelperEvent::error(std::string message) {
    HelperEvent event(Type::error);
    event.text_ = std::move(message);
    return event;
}

HelperEvent HelperEvent::started() {
    return HelperEvent(Type::started);
}

std::optional<std::string> HelperEvent::json() const {
    JsonObjectWriter object;
    switch (type_) {
        case Type::level:
            object.add("type", "level").add("mic", mic_).add("system", system_).add("t", seconds_);
            break;
        case Type::done:
            object.add("type", "done").add("path", text_).add("t", seconds_);
            break;
        case Type::error:
            object.add("type", "error").add("message", text_);
            break;
        case Type::started:
            object.add("type", "started");
            break;
    }
    return object.finish();
}

std::string HelperEvent::line() const {
    if (auto text = json())
        return *text + '\n';
    return std::string(serializationFailedLine);
}

void HelperEvent::emit(int fd) const {
    writeAllTo(fd, line());
}

void writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // the reader is gone; nothing else can be done with the line
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace tapcorder
