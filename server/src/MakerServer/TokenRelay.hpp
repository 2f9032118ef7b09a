#pragma once

#include <string>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/UpstreamClient.hpp"

namespace orvane::server {

// Asks the streaming service for a short-lived token with the caller's own API key, which is
// passed on in Authorization and neither kept nor logged. The service's answer (success or not)
// is handed back as it came.
class TokenRelay {
  public:
    TokenRelay(std::string serviceUrl, UpstreamOptions options);

    // `lifetime` is the caller's expires_in_seconds query value.
    HttpReply relay(const std::string& apiKey, const std::string& lifetime) const;

  private:
    std::string serviceUrl_;
    UpstreamOptions options_;
};

}  // namespace orvane::server
