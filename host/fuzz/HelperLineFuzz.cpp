// libFuzzer target: one line of the capture helper's output, as the host reads it. Whatever the
// bytes, reading must not crash, and a payload must read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Utf8.hpp"
#include "native_recorder/HelperLine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = orvane::decodeUtf8Lossy(bytes);
    if (orvane::decodeUtf8Lossy(text) != text)
        std::abort();  // the replacement must leave valid UTF-8
    if (const auto payload = orvane::eventPayloadOfLine(bytes)) {
        if (orvane::eventPayloadOfLine(*payload) != payload)
            std::abort();
    }
    return 0;
}
