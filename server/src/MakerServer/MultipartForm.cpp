/*
 * Parses multipart/form-data request bodies without loading them whole: the boundary is taken from
 * the Content-Type, then the body is scanned through BodyPart::readAt in bounded chunks. Each part
 * becomes a slice of the body keyed by its Content-Disposition name. Limits on chunk size, header
 * size and part count bound the memory and work one form can cost.
 */
#include "MakerServer/MultipartForm.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace orvane::server {
namespace {

// Bytes scanned per read; the buffer adds the pattern's length so a delimiter crossing two chunks
// is still found.
constexpr std::size_t kScanChunk = 64 * 1024;
// A part's headers must end within this many bytes, or the form is malformed.
constexpr std::size_t kLongestPartHeader = 8 * 1024;
// A form with more parts than this is refused as malformed.
constexpr std::size_t kMostParts = 64;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The offset of the first `pattern` at or after `from`, read in chunks that overlap by the
// pattern's length so that a match across two chunks is found.
Result<std::optional<std::uint64_t>, std::string> find(const BodyPart& body,
                                                       const std::string& pattern,
                                                       std::uint64_t from) {
    std::vector<char> chunk(kScanChunk + pattern.size());
    while (from < body.size()) {
        auto read = body.readAt(from, chunk.data(), chunk.size());
        if (!read)
            return read.error();
        const std::string_view view(chunk.data(), read.value());
        if (const auto at = view.find(pattern); at != std::string_view::npos)
            return std::optional<std::uint64_t>(from + at);
        // A short read means the body's end was reached, so there is nothing more to scan.
        if (read.value() < chunk.size())
            break;
        // Steps back pattern.size() - 1 bytes: with a 10-byte pattern and a full 65546-byte read,
        // the next read starts 65537 bytes on, re-reading the last 9 bytes where a split match
        // could begin.
        from += read.value() - pattern.size() + 1;
    }
    return std::optional<std::uint64_t>();
}

// The value of the `name` parameter of a Content-Disposition line.
std::optional<std::string> fieldName(std::string_view headers) {
    for (std::size_t lineStart = 0; lineStart < headers.size();) {
        auto lineEnd = headers.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = headers.size();
        const std::string_view line = headers.substr(lineStart, lineEnd - lineStart);
        // Skips the CRLF; the caller passes headers ending in CRLF, so the last line is found like
        // the others.
        lineStart = lineEnd + 2;
        // The header name is compared case-insensitively over its first 20 characters, which is
        // exactly "content-disposition:".
        if (lowered(line.substr(0, 20)) != "content-disposition:")
            continue;
        const std::string lower = lowered(line);
        for (std::size_t at = lower.find("name="); at != std::string::npos;
             at = lower.find("name=", at + 1)) {
            // "filename=" also holds "name=": only a parameter of its own counts.
            if (at > 0 && lower[at - 1] != ';' && lower[at - 1] != ' ')
                continue;
            // The value is cut from the original line, not the lowered copy, so the field name
            // keeps its case: name="Audio" yields "Audio".
            std::string_view value = line.substr(at + 5);
            if (!value.empty() && value.front() == '"') {
                const auto close = value.find('"', 1);
                // An unclosed quote leaves no name, which makes the whole form malformed.
                if (close == std::string_view::npos)
                    return std::nullopt;
                return std::string(value.substr(1, close - 1));
            }
            // An unquoted value runs to the next ';' or the line's end: name=audio; filename=a.wav
            // yields "audio".
            return std::string(value.substr(0, value.find(';')));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> formBoundary(const std::string& contentType) {
    const std::string lower = lowered(contentType);
    if (lower.rfind("multipart/form-data", 0) != 0)
        return std::nullopt;
    const auto at = lower.find("boundary=");
    if (at == std::string::npos)
        return std::nullopt;
    // Offsets from the lowered copy fit the original, since lowering keeps the length, so the
    // boundary keeps its case for the byte-for-byte delimiter search.
    std::string boundary = contentType.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    // An empty boundary or one over 200 characters is rejected, which also bounds the delimiter
    // being searched for.
    if (boundary.empty() || boundary.size() > 200)
        return std::nullopt;
    return boundary;
}

Result<FormParts, std::string> readForm(const BodyPart& body, const std::string& boundary) {
    const std::string malformed = "malformed multipart form";
    const std::string delimiter = "\r\n--" + boundary;
    // The first delimiter may open the body without the line break before it.
    std::uint64_t at = 0;
    char opening[2];
    // A body starting with "--" is taken to open with the first delimiter at offset 0; otherwise
    // any preamble is skipped up to the first CRLF and delimiter.
    if (auto read = body.readAt(0, opening, 2);
        !read || read.value() < 2 || std::string_view(opening, 2) != "--") {
        auto first = find(body, delimiter, 0);
        if (!first)
            return first.error();
        if (!first.value())
            return malformed;
        // Adding 2 steps over the CRLF, so at points at "--" plus the boundary in both cases.
        at = *first.value() + 2;
    }
    // `at` is where "--boundary" starts.
    FormParts parts;
    for (std::size_t count = 0;; ++count) {
        // Just past "--" and the boundary: with boundary "xyz" and at 0 this is offset 5.
        const std::uint64_t afterDelimiter = at + 2 + boundary.size();
        char ending[2];
        auto read = body.readAt(afterDelimiter, ending, 2);
        if (!read)
            return read.error();
        if (read.value() < 2)
            return malformed;
        // The closing delimiter, the boundary followed by "--", ends the form; anything after it
        // is ignored.
        if (std::string_view(ending, 2) == "--")
            return parts;
        // count reaches kMostParts only when a 65th part would start.
        if (std::string_view(ending, 2) != "\r\n" || count == kMostParts)
            return malformed;

        const std::uint64_t headersStart = afterDelimiter + 2;
        std::string headers(kLongestPartHeader, '\0');
        auto headerRead = body.readAt(headersStart, headers.data(), headers.size());
        if (!headerRead)
            return headerRead.error();
        headers.resize(headerRead.value());
        const auto headersEnd = headers.find("\r\n\r\n");
        if (headersEnd == std::string::npos)
            return malformed;
        const std::uint64_t contentStart = headersStart + headersEnd + 4;
        auto next = find(body, delimiter, contentStart);
        if (!next)
            return next.error();
        if (!next.value() || *next.value() < contentStart)
            return malformed;
        // headersEnd + 2 keeps the last header's CRLF so fieldName sees it as a complete line.
        const auto name = fieldName(std::string_view(headers).substr(0, headersEnd + 2));
        if (!name)
            return malformed;
        // The content excludes the CRLF that belongs to the next delimiter; emplace keeps the
        // first part of a repeated name and ignores later ones.
        parts.emplace(*name, body.slice(contentStart, *next.value() - contentStart));
        // The next delimiter's CRLF is skipped, so at again points at its "--".
        at = *next.value() + 2;
    }
}

}  // namespace orvane::server
