#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The content policy of the page, the same in the desktop window and in a browser: the fixed
// sources each directive allows. connect-src also admits `serviceOrigins` (the online services'
// addresses the page talks to, each as "scheme://host[:port]"); a source appears once.
std::string contentSecurityPolicy(const std::vector<std::string>& serviceOrigins);

// "scheme://host[:port]" of an absolute address (without user name or password): the form a
// policy source takes. Text without a scheme is answered as it is.
std::string originOf(std::string_view url);

}  // namespace orvane
