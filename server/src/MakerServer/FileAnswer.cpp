/*
 * Answers a request for an opened static file using HTTP validators. entityTagOf and httpDate
 * produce the ETag and Last-Modified headers. fileAnswer compares these with the request's
 * If-None-Match, or else its If-Modified-Since, and answers 304 with no body when they match.
 * Otherwise the response carries the open descriptor, from offset zero for the file's whole size,
 * for the sender to copy. acceptsEncoding separately checks an Accept-Encoding list for one named
 * encoding.
 */
#include "MakerServer/FileAnswer.hpp"

#include <strings.h>

#include <cstdio>

namespace orvane::server {
namespace {

const char* const kDateFormat = "%a, %d %b %Y %H:%M:%S GMT";

// Strips only spaces and tabs. Text made only of these gives an empty string.
std::string trimmed(const std::string& text) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Whether an If-None-Match list names `tag` (a weak form of it counts too) or is "*".
bool namesTag(const std::string& list, const std::string& tag) {
    // The loop test uses `<=` so the text after the last comma is still examined; start then
    // passes size() and the loop ends. Example: with tag "\"5f-10\"", the list `W/"5f-10", "a"`
    // matches on its first entry once "W/" is stripped.
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = trimmed(list.substr(start, end - start));
        if (entry.rfind("W/", 0) == 0)
            entry.erase(0, 2);
        if (entry == tag || entry == "*")
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string entityTagOf(const OpenedFile& file) {
    // 64 bytes holds two 16-digit hexadecimal numbers plus the quotes and dash. Example: modified
    // at second 0x5f with size 16 gives "\"5f-10\"".
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"",
                  static_cast<unsigned long long>(file.modified.tv_sec),
                  static_cast<unsigned long long>(file.size));
    return tag;
}

std::string httpDate(std::time_t time) {
    std::tm utc{};
    // The reentrant form is used because answers are built on several threads at once.
    gmtime_r(&time, &utc);
    char text[40];
    std::strftime(text, sizeof text, kDateFormat, &utc);
    return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
    std::tm utc{};
    const char* end = ::strptime(text.c_str(), kDateFormat, &utc);
    // The whole text must match the format; trailing characters reject it. timegm then reads the
    // fields as UTC.
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    return ::timegm(&utc);
}

bool acceptsEncoding(const std::string& acceptEncoding, const std::string& encoding) {
    std::size_t start = 0;
    // Entries are split on commas. The name before any ';' is compared case-insensitively, and the
    // first entry naming the encoding decides the result.
    while (start < acceptEncoding.size()) {
        auto end = acceptEncoding.find(',', start);
        if (end == std::string::npos)
            end = acceptEncoding.size();
        const std::string entry = acceptEncoding.substr(start, end - start);
        start = end + 1;
        const auto semicolon = entry.find(';');
        if (::strcasecmp(trimmed(entry.substr(0, semicolon)).c_str(), encoding.c_str()) != 0)
            continue;
        if (semicolon == std::string::npos)
            return true;
        // "q=0" (or 0.0, 0.000) refuses it; any other weight accepts it.
        const std::string weight = trimmed(entry.substr(semicolon + 1));
        // "gzip;q=0.5" finds '5' and accepts. "gzip;q=0.0" holds only '0' and '.' and refuses.
        // "gzip;level=1" does not start with "q=" and accepts.
        return weight.rfind("q=", 0) != 0 || weight.find_first_not_of("0.", 2) != std::string::npos;
    }
    return false;
}

ServerResponse fileAnswer(const ServerRequest& request, const OpenedFile& file) {
    ServerResponse response;
    const std::string tag = entityTagOf(file);
    response.setHeader("ETag", tag);
    response.setHeader("Last-Modified", httpDate(file.modified.tv_sec));
    const std::string noneMatch = request.header("If-None-Match");
    bool unchanged = false;
    // If-None-Match takes precedence; If-Modified-Since is consulted only without it. Times
    // compare in whole seconds: a file modified at 1000 with If-Modified-Since 1000 gives 304.
    if (!noneMatch.empty()) {
        unchanged = namesTag(noneMatch, tag);
    } else if (const auto since = parseHttpDate(request.header("If-Modified-Since"))) {
        unchanged = file.modified.tv_sec <= *since;
    }
    if (unchanged) {
        // The 304 keeps the ETag and Last-Modified headers but carries neither Content-Type nor
        // the file.
        response.status = 304;
        return response;
    }
    // The descriptor itself is the body, from offset 0 for file.size bytes; the sender copies it
    // without reading the file here.
    response.file = FileBody{file.fd, 0, file.size};
    response.setHeader("Content-Type", file.contentType);
    return response;
}

}  // namespace orvane::server
