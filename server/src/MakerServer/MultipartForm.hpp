#pragma once

#include <map>
#include <optional>
#include <string>

#include "MakerServer/RequestBody.hpp"
#include "common/Result.hpp"

namespace orvane::server {

// The parts of a multipart/form-data body by their field names (the first part of each name),
// each a range of the body: a large part is never copied.
using FormParts = std::map<std::string, BodyPart>;

// The boundary named by a multipart/form-data Content-Type, or nothing for any other type.
std::optional<std::string> formBoundary(const std::string& contentType);

// Splits `body` at `boundary`. Fails with a text for the client when the form is malformed.
Result<FormParts, std::string> readForm(const BodyPart& body, const std::string& boundary);

}  // namespace orvane::server
