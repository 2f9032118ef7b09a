/*
 * Works directly on the base server's listening socket: widenBacklog() listens again on it, and
 * closeListeningSocket() atomically takes it, so only one caller shuts it down and closes it.
 */
#include "ListeningServer.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace orvane::server::testing {

void ListeningServer::widenBacklog() {
    const int socket = svr_sock_;
    if (socket != INVALID_SOCKET)
        ::listen(socket, SOMAXCONN);
}

void ListeningServer::closeListeningSocket() {
    const int socket = svr_sock_.exchange(INVALID_SOCKET);
    if (socket != INVALID_SOCKET) {
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
    }
}

}  // namespace orvane::server::testing
