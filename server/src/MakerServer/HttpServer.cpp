/*
 * Runs an HTTP/1.1 server on Boost.Asio coroutines over Beast parsing. acceptLoop runs on the
 * acceptor's strand and gives each accepted socket its own strand and a session coroutine. session
 * admits the connection by a per-address count and then loops serveOne. serveOne reads the header,
 * sends 100-continue if asked, collects the body and passes the request to answerOn, which runs
 * the handler inline or on the worker pool. send then writes the answer from memory or from a file
 * by sendfile, and refuse ends bad connections after a short drain. The stopping flag, per-address
 * counts and live connection set are shared under one mutex; stop() closes the acceptor and
 * cancels idle connections so run() can return.
 */
#include "MakerServer/HttpServer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace orvane::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace asio::experimental::awaitable_operators;

// as_tuple makes each await yield [error, result] instead of throwing, so every failure is tested
// inline.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Passed to flat_buffer as its maximum size, so bytes held between reads never exceed 64 KB.
constexpr std::size_t kReadBufferLimit = 64 * 1024;
constexpr std::size_t kBodyChunk = 64 * 1024;
// An idle connection's first read asks for at most this much, so a waiting client holds only a
// small buffer.
constexpr std::size_t kFirstRead = 1024;
// How long refuse keeps draining input before it closes the socket.
constexpr auto kLingering = std::chrono::seconds(2);

const char* const kPlainText = "text/plain; charset=utf-8";

ServerResponse plainAnswer(int status, const std::string& text) {
    ServerResponse response;
    response.status = status;
    response.body = text;
    response.setHeader("Content-Type", kPlainText);
    return response;
}

// A client connection: the stream and whether it waits for a new request, which is what
// stop() ends at once.
struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    std::string address;
    bool idle = false;  // touched only on the connection's strand
};

// The header is copied out of the parser before body reading starts repointing the parser's body
// buffer.
struct ParsedHead {
    std::string method;
    std::string target;
    HeaderList headers;
    bool keepAlive = false;
    bool expectsContinue = false;
};

ParsedHead headOf(const http::request<http::buffer_body>& request) {
    ParsedHead head;
    head.method = std::string(request.method_string());
    head.target = std::string(request.target());
    for (const auto& field : request)
        head.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    head.keepAlive = request.keep_alive();
    // beast::iequals makes the comparison case-insensitive.
    head.expectsContinue = beast::iequals(request[http::field::expect], "100-continue");
    return head;
}

}  // namespace

// Shared ownership lets each coroutine hold `self`, keeping the state alive until the coroutine
// ends.
struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
    State(ClientLimits clientLimits, RequestHandling requestHandling, LogSink logSink,
          std::size_t workerThreads)
        : limits(std::move(clientLimits)),
          handling(std::move(requestHandling)),
          log(std::move(logSink)),
          acceptor(asio::make_strand(io)),
          workers(workerThreads) {}

    ClientLimits limits;
    RequestHandling handling;
    LogSink log;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::thread_pool workers;

    std::mutex mutex;  // guards what follows
    bool stopping = false;
    // Admitted connections per remote address. An entry is erased once its count reaches zero, so
    // the map holds only addresses with open connections.
    std::map<std::string, std::size_t> perAddress;
    // Live admitted connections, kept so closeIdle can reach each one.
    std::set<std::shared_ptr<Connection>> connections;

    asio::awaitable<void> acceptLoop();
    asio::awaitable<void> session(std::shared_ptr<Connection> connection);
    asio::awaitable<bool> serveOne(Connection& connection, beast::flat_buffer& buffer);
    asio::awaitable<ServerResponse> answerOn(const ServerRequest& request);
    asio::awaitable<bool> send(Connection& connection, const ServerResponse& response,
                               bool headOnly, bool keepAlive);
    asio::awaitable<bool> sendFile(Connection& connection, const FileBody& file);
    asio::awaitable<void> refuse(Connection& connection, const ServerResponse& response);
    void closeIdle();
    bool isStopping() {
        const std::lock_guard lock(mutex);
        return stopping;
    }
};

HttpServer::HttpServer(ClientLimits limits, RequestHandling handling, LogSink log,
                       std::size_t workerThreads)
    : state_(std::make_shared<State>(std::move(limits), std::move(handling), std::move(log),
                                     workerThreads)) {}

HttpServer::~HttpServer() {
    stop();
    // Joining waits for the worker threads, so answers running on them finish before the state can
    // go.
    state_->workers.join();
}

Result<int, std::string> HttpServer::bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    boost::system::error_code error;
    tcp::resolver resolver(state_->io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty())
        return "cannot listen on " + where + ": " + error.message();
    const tcp::endpoint endpoint = found.begin()->endpoint();
    tcp::acceptor& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return "cannot listen on " + where + ": " + error.message();
    // Read back from the socket so that port 0 reports the port the system chose.
    return static_cast<int>(acceptor.local_endpoint().port());
}

void HttpServer::run() {
    State& state = *state_;
    asio::co_spawn(state.acceptor.get_executor(), state.acceptLoop(), asio::detached);
    // One io thread per hardware thread, including the caller. A value of 0 counts as 1. Example:
    // 8 gives 7 extra threads plus the caller.
    const unsigned extra = std::max(1u, std::thread::hardware_concurrency()) - 1;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < extra; ++i)
        threads.emplace_back([&state] { state.io.run(); });
    // Returns once io has no work left, that is after the accept loop and every session have
    // ended.
    state.io.run();
    for (auto& thread : threads)
        thread.join();
}

void HttpServer::stop() {
    auto state = state_;
    {
        const std::lock_guard lock(state->mutex);
        // Only the first call acts; later calls return at once.
        if (state->stopping)
            return;
        state->stopping = true;
    }
    // The acceptor is used only on its strand, so it is closed there. Capturing `state` keeps it
    // alive until the handler runs. Closing aborts the pending accept, ending acceptLoop.
    asio::post(state->acceptor.get_executor(), [state] {
        boost::system::error_code ignored;
        state->acceptor.close(ignored);
        state->closeIdle();
    });
}

// idle is touched only on each connection's strand, so the check runs there. Cancelling aborts the
// pending idle read, and serveOne then returns false. Busy connections finish their current
// request.
void HttpServer::State::closeIdle() {
    const std::lock_guard lock(mutex);
    for (const auto& connection : connections) {
        asio::post(connection->stream.get_executor(), [connection] {
            if (connection->idle)
                connection->stream.cancel();
        });
    }
}

asio::awaitable<void> HttpServer::State::acceptLoop() {
    auto self = shared_from_this();
    for (;;) {
        // Each accepted socket gets its own strand, so one connection's handlers never run
        // concurrently.
        auto [error, socket] = co_await acceptor.async_accept(asio::make_strand(io), kAwait);
        // The is_open test also ends the loop when stop() closed the acceptor before the loop
        // first ran.
        if (error == asio::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (error) {
            // Out of descriptors or a connection reset before it was taken: keep accepting.
            asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(10));
            co_await pause.async_wait(kAwait);
            continue;
        }
        auto connection = std::make_shared<Connection>(std::move(socket));
        boost::system::error_code ignored;
        const auto remote = connection->stream.socket().remote_endpoint(ignored);
        connection->address = remote.address().to_string();
        // Disabling Nagle lets small answers leave without waiting for more data.
        connection->stream.socket().set_option(tcp::no_delay(true), ignored);
        asio::co_spawn(connection->stream.get_executor(), session(connection), asio::detached);
    }
}

asio::awaitable<void> HttpServer::State::session(std::shared_ptr<Connection> connection) {
    auto self = shared_from_this();
    bool admitted = false;
    {
        const std::lock_guard lock(mutex);
        // operator[] creates a zero entry for a new address. A refused first connection erases
        // that entry again, so refusals leave no entries behind. Example: with a cap of 2 and 2
        // already open, a third is refused and the count stays 2.
        std::size_t& count = perAddress[connection->address];
        admitted = !stopping &&
                   (limits.connectionsPerAddress == 0 || count < limits.connectionsPerAddress);
        if (admitted) {
            ++count;
            connections.insert(connection);
        } else if (count == 0) {
            perAddress.erase(connection->address);
        }
    }
    if (!admitted) {
        co_await refuse(*connection, plainAnswer(503, "Too many connections from this address"));
        co_return;
    }

    // The buffer lives across requests, so bytes of a pipelined next request read with this one
    // are kept.
    beast::flat_buffer buffer(kReadBufferLimit);
    while (co_await serveOne(*connection, buffer)) {
    }

    // Runs once serveOne reports the end. The connection leaves the set and the count, and the
    // entry is erased at zero.
    boost::system::error_code ignored;
    connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    connection->stream.close();
    const std::lock_guard lock(mutex);
    connections.erase(connection);
    if (--perAddress[connection->address] == 0)
        perAddress.erase(connection->address);
}

// Reads one request and answers it. False when the connection is to end.
asio::awaitable<bool> HttpServer::State::serveOne(Connection& connection,
                                                  beast::flat_buffer& buffer) {
    beast::tcp_stream& stream = connection.stream;
    // An empty buffer means no pipelined bytes are waiting, so the connection is idle until the
    // client sends again.
    if (buffer.size() == 0) {
        // Between requests a connection holds no buffer: idle clients cost little.
        buffer.shrink_to_fit();
        // idle is set before stopping is checked, both on this strand. Either closeIdle's posted
        // handler sees idle and cancels the read below, or this check sees stopping, so no idle
        // connection outlives stop().
        connection.idle = true;
        if (isStopping())
            co_return false;
        stream.expires_after(limits.idleTimeout);
        // Reads into prepared space and commits only the bytes received.
        auto [error, got] = co_await stream.async_read_some(buffer.prepare(kFirstRead), kAwait);
        connection.idle = false;
        if (error)
            co_return false;
        buffer.commit(got);
    }

    // buffer_body lets the parser write body bytes straight into caller-supplied memory.
    // body_limit can already fail at the header when Content-Length exceeds it.
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(limits.maxBodyBytes);
    // One deadline covers the whole header read.
    stream.expires_after(limits.headerTimeout);
    auto [headError, headBytes] = co_await http::async_read_header(stream, buffer, parser, kAwait);
    if (headError == http::error::body_limit) {
        co_await refuse(connection, plainAnswer(413, "Request body too large"));
        co_return false;
    }
    if (headError == http::error::header_limit) {
        co_await refuse(connection, plainAnswer(431, "Request header fields too large"));
        co_return false;
    }
    // A closed, timed-out or cancelled connection ends quietly, with no answer.
    if (headError == http::error::end_of_stream || headError == beast::error::timeout ||
        headError == asio::error::operation_aborted || headError == asio::error::eof)
        co_return false;
    if (headError) {
        co_await refuse(connection, plainAnswer(400, "Bad request"));
        co_return false;
    }
    // Duration in the log is measured from the end of the header.
    const auto started = Clock::now();
    const ParsedHead head = headOf(parser.get());

    BodyCollector collector(limits.bodyMemoryBytes, limits.temporaryFolder);
    if (!parser.is_done()) {
        // 100 Continue is sent only when body bytes remain, written raw before the body is read.
        if (head.expectsContinue) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            stream.expires_after(limits.sendTimeout);
            auto [error, sent] =
                co_await asio::async_write(stream, asio::buffer(kContinue), kAwait);
            if (error)
                co_return false;
        }
        std::vector<char> chunk(kBodyChunk);
        // Each pass points the parser at the empty chunk. need_buffer only means the chunk filled
        // up. Example: with a 64 KB chunk, if the parser leaves body().size at 55536, used is
        // 10000. bodyTimeout restarts for every read.
        while (!parser.is_done()) {
            auto& body = parser.get().body();
            body.data = chunk.data();
            body.size = chunk.size();
            stream.expires_after(limits.bodyTimeout);
            auto [error, got] = co_await http::async_read(stream, buffer, parser, kAwait);
            if (error == http::error::body_limit) {
                co_await refuse(connection, plainAnswer(413, "Request body too large"));
                co_return false;
            }
            if (error && error != http::error::need_buffer)
                co_return false;
            const std::size_t used = chunk.size() - parser.get().body().size;
            // A body that cannot be stored is logged and answered with 507.
            if (auto stored = collector.append(std::string_view(chunk.data(), used)); !stored) {
                log(stored.error());
                co_await refuse(connection, plainAnswer(507, "The request body cannot be stored"));
                co_return false;
            }
        }
    }

    ServerRequest request;
    request.method = head.method;
    // The path is percent-decoded; the query after the first '?' stays as sent.
    const auto queryStart = head.target.find('?');
    request.path = percentDecoded(head.target.substr(0, queryStart), false);
    if (queryStart != std::string::npos)
        request.query = head.target.substr(queryStart + 1);
    request.headers = head.headers;
    request.remoteAddress = connection.address;
    request.body = collector.finish();

    const ServerResponse response = co_await answerOn(request);
    // Once stopping, the answer closes the connection instead of keeping it.
    const bool keepAlive = head.keepAlive && !isStopping();
    const bool sent = co_await send(connection, response, request.method == "HEAD", keepAlive);
    // Logged even when sending failed. A HEAD answer logs the body size it announced, not bytes
    // sent.
    log(requestLogLine(
        {request.remoteAddress, request.method, request.path, response.status,
         static_cast<std::size_t>(response.bodySize()),
         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)},
        std::chrono::system_clock::now()));
    co_return sent&& keepAlive;
}

asio::awaitable<ServerResponse> HttpServer::State::answerOn(const ServerRequest& request) {
    // Any std::exception from the handler becomes a plain 500.
    const auto answer = [this, &request] {
        try {
            return handling.answer(request);
        } catch (const std::exception&) {
            return plainAnswer(500, "internal error");
        }
    };
    // Handlers that do not wait run inline on the connection's strand. Others run on the worker
    // pool, and the coroutine resumes here on its own executor. The reference to `answer` stays
    // valid because answerOn waits for that run to finish.
    if (!handling.waits(request))
        co_return answer();
    co_return co_await asio::co_spawn(
        workers, [&answer]() -> asio::awaitable<ServerResponse> { co_return answer(); },
        asio::use_awaitable);
}

namespace {

template <class Body>
void fillHeader(http::response<Body>& header, const ServerResponse& response, bool keepAlive) {
    header.result(static_cast<unsigned>(response.status));
    // Version 11 is HTTP/1.1.
    header.version(11);
    for (const auto& [name, value] : response.headers)
        header.insert(name, value);
    // Answers that never have a body carry no length.
    if (response.status != 204 && response.status != 304)
        header.content_length(response.bodySize());
    header.keep_alive(keepAlive);
}

}  // namespace

asio::awaitable<bool> HttpServer::State::send(Connection& connection,
                                              const ServerResponse& response, bool headOnly,
                                              bool keepAlive) {
    beast::tcp_stream& stream = connection.stream;
    // One deadline covers the whole in-memory write. The file path instead times each wait for
    // room inside sendFile.
    stream.expires_after(limits.sendTimeout);
    if (!response.file && !headOnly) {
        // The header and a body in memory leave in one write.
        http::response<http::span_body<const char>> whole;
        // span_body points at response.body without copying; response outlives the awaited write.
        whole.body() = {response.body.data(), response.body.size()};
        fillHeader(whole, response, keepAlive);
        auto [error, sent] = co_await http::async_write(stream, whole, kAwait);
        co_return !error;
    }
    http::response<http::empty_body> header;
    fillHeader(header, response, keepAlive);
    http::response_serializer<http::empty_body> serializer(header);
    if (headOnly) {
        auto [error, sent] = co_await http::async_write_header(stream, serializer, kAwait);
        co_return !error;
    }
    // The header and the start of the file leave together: the socket stays corked until the
    // file's first piece has been queued.
    const int socket = stream.socket().native_handle();
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    auto [error, sent] = co_await http::async_write_header(stream, serializer, kAwait);
    const bool ok = !error && co_await sendFile(connection, *response.file);
    const int off = 0;
    ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    co_return ok;
}

// Copies the file to the socket in the kernel, waiting for room whenever the socket is full.
asio::awaitable<bool> HttpServer::State::sendFile(Connection& connection, const FileBody& file) {
    tcp::socket& socket = connection.stream.socket();
    boost::system::error_code error;
    // In non-blocking mode a full socket makes sendfile fail with EAGAIN instead of blocking an io
    // thread.
    socket.native_non_blocking(true, error);
    if (error)
        co_return false;
    auto offset = static_cast<off_t>(file.offset);
    std::uint64_t remaining = file.length;
    asio::steady_timer deadline(socket.get_executor());
    while (remaining > 0) {
        // sendfile advances offset itself. Each call is capped at 1 GiB, so a 3 GiB file takes at
        // least three calls.
        const ssize_t sent = ::sendfile(
            socket.native_handle(), *file.fd, &offset,
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, std::uint64_t{1} << 30)));
        if (sent > 0) {
            remaining -= static_cast<std::uint64_t>(sent);
            continue;
        }
        if (sent == 0)
            co_return false;  // the file became shorter than announced
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            co_return false;
        deadline.expires_after(limits.sendTimeout);
        auto ready = co_await (socket.async_wait(tcp::socket::wait_write, kAwait) ||
                               deadline.async_wait(kAwait));
        // Index 0 means the socket became writable first, unless that wait reported an error.
        // Index 1 means the deadline passed first.
        if (ready.index() != 0 || std::get<0>(std::get<0>(ready)))
            co_return false;
    }
    co_return true;
}

// Answers with an error and closes the connection, reading (and dropping) what the client still
// sends for a moment, so that the answer is not lost to a reset of the connection.
asio::awaitable<void> HttpServer::State::refuse(Connection& connection,
                                                const ServerResponse& response) {
    // Sent with keep-alive off, so the answer says the connection closes.
    co_await send(connection, response, false, false);
    beast::tcp_stream& stream = connection.stream;
    boost::system::error_code ignored;
    // Shutting the send side signals the end of the answer, while reading continues until an
    // error, end of input or the lingering deadline.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    std::vector<char> drain(16 * 1024);
    stream.expires_after(kLingering);
    for (;;) {
        auto [error, got] = co_await stream.async_read_some(asio::buffer(drain), kAwait);
        if (error)
            break;
    }
    stream.close();
}

}  // namespace orvane::server
