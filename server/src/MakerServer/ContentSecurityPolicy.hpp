#pragma once

#include <string>

namespace orvane::server {

// The content policy sent with the page in a browser. Its connect-src admits the page's own
// origin (streaming tokens, voiceprints) and the transcription service's REST and streaming
// addresses, besides the fixed sources the page uses.
std::string contentSecurityPolicy(const std::string& transcriptionRestUrl,
                                  const std::string& transcriptionStreamingUrl);

// "scheme://host[:port]" of an absolute address: the form a policy source takes.
std::string originOf(const std::string& url);

}  // namespace orvane::server
