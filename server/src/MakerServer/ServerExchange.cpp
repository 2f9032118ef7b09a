/*
 * Reads headers and query parameters out of a request and builds responses. Names are matched
 * without regard to case, and query parts are percent-decoded.
 */
#include "MakerServer/ServerExchange.hpp"

#include <strings.h>

#include <cctype>

namespace orvane::server {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two hex digits after '%'; otherwise the '%' is copied as is, e.g. "%zz"
        // stays "%zz".
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                // Skips the '+' check, so "%2B" decodes to '+' even when plusIsSpace is set.
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

std::string ServerRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The size test is needed because strncasecmp compares only key.size() bytes, which would
        // otherwise let "Host" match "Hostname".
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), key.size()) == 0)
            return value;
    }
    return {};
}

std::string ServerRequest::queryValue(std::string_view name) const {
    std::string_view rest(query);
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto equals = pair.find('=');
        // Both name and value are decoded with '+' as space. The first matching pair wins, and
        // "flag" with no '=' gives an empty value, the same as a missing name.
        if (percentDecoded(pair.substr(0, equals), true) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : percentDecoded(pair.substr(equals + 1), true);
    }
    return {};
}

ServerResponse ServerResponse::of(const HttpReply& reply) {
    ServerResponse response;
    response.status = reply.status;
    response.body = reply.body;
    if (!reply.contentType.empty())
        response.setHeader("Content-Type", reply.contentType);
    return response;
}

void ServerResponse::setHeader(std::string name, std::string value) {
    for (auto& [key, existing] : headers) {
        // Replaces the value of the first header with that name in any case, keeping its original
        // spelling; otherwise appends a new header.
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) {
            existing = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace orvane::server
