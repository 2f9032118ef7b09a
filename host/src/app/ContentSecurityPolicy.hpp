#pragma once

#include <QString>

#include "app/ServiceAddresses.hpp"

namespace orvane {

// The security policy of the embedded pages. Its connect-src admits the configured service
// addresses (REST, streaming socket, maker's server, update manifest) besides the fixed sources.
QString contentSecurityPolicy(const ServiceAddresses& addresses);

}  // namespace orvane
