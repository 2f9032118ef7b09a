/*
 * Fills sixteen bytes from std::random_device, stamps the version and variant bits, and writes the
 * bytes as upper-case hex in dash-separated groups of 8-4-4-4-12 digits.
 */
#include "TapcorderKit/Uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace orvane::tapcorder {

std::string makeRandomUuid() {
    std::random_device entropy;
    std::array<std::uint8_t, 16> bytes{};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(entropy() & 0xFF);
    // Byte 6's high nibble becomes 4, the version; byte 8's top two bits become binary 10, the
    // standard variant.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace orvane::tapcorder
