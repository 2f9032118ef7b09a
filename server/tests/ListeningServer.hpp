#pragma once

#include <httplib.h>

namespace orvane::server::testing {

// cpp-httplib's server with two additions on its listening socket.
class ListeningServer : public httplib::Server {
  public:
    // The library listens with a backlog of 5, which refuses connections under a burst of
    // clients; this puts the bound socket into listening again with the system's largest backlog.
    void widenBacklog();

    // Unlike stop(), also works before the accepting loop has started: the loop then ends at once.
    // Requests in progress are still answered.
    void closeListeningSocket();
};

}  // namespace orvane::server::testing
