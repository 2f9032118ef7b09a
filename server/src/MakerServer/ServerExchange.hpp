#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/RequestBody.hpp"

namespace orvane::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the handlers see it, apart from the transport that read it.
struct ServerRequest {
    std::string method;
    std::string path;   // decoded, without the query
    std::string query;  // as sent, without '?'
    HeaderList headers;
    std::string remoteAddress;
    BodyPart body;

    // The first header of that name (any case), or empty.
    std::string header(std::string_view name) const;
    // The decoded value of a query parameter, or empty.
    std::string queryValue(std::string_view name) const;
};

// An open file to send as an answer's body, from `offset`, `length` bytes.
struct FileBody {
    std::shared_ptr<const int> fd;  // closed when the last holder lets go
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One answer: status, headers, and a body in memory or from a file.
struct ServerResponse {
    int status = 200;
    HeaderList headers;
    std::string body;
    std::optional<FileBody> file;

    static ServerResponse of(const HttpReply& reply);
    void setHeader(std::string name, std::string value);
    std::uint64_t bodySize() const { return file ? file->length : body.size(); }
};

// "%41b+c" → "Ab c" when `plusIsSpace`; a malformed escape is kept as it is.
std::string percentDecoded(std::string_view text, bool plusIsSpace);

}  // namespace orvane::server
