#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "MakerServer/ServerExchange.hpp"
#include "MakerServer/StaticFolder.hpp"

namespace orvane::server {

// The validator of a file's content: its modification time and size, as "<seconds>-<size>" in
// hexadecimal and quoted. It changes whenever the file is replaced.
std::string entityTagOf(const OpenedFile& file);

// "Sun, 06 Nov 1994 08:49:37 GMT" and back; nothing for text that is not such a date.
std::string httpDate(std::time_t time);
std::optional<std::time_t> parseHttpDate(const std::string& text);

// Whether `encoding` ("gzip", "br") is acceptable by an Accept-Encoding header's text.
bool acceptsEncoding(const std::string& acceptEncoding, const std::string& encoding);

// The answer with a file: its validators, and 304 with no body when the request's
// If-None-Match (or, without it, If-Modified-Since) says the client holds this very file.
ServerResponse fileAnswer(const ServerRequest& request, const OpenedFile& file);

}  // namespace orvane::server
