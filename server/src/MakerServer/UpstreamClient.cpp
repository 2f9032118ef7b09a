#include "MakerServer/UpstreamClient.hpp"

#include <map>
#include <memory>

#include <httplib.h>

namespace orvane::server {
namespace {

constexpr auto kLongestConnect = std::chrono::milliseconds(10'000);
constexpr std::size_t kMostKeptClients = 8;

bool isSuccessOfTransfer(httplib::Error error) {
    return error == httplib::Error::Success;
}

HttpFailure failureOf(httplib::Error error, std::chrono::steady_clock::duration elapsed,
                      std::chrono::milliseconds timeout) {
    const bool outOfTime = error == httplib::Error::ConnectionTimeout ||
                           ((error == httplib::Error::Read || error == httplib::Error::Write) &&
                            elapsed >= timeout - std::chrono::milliseconds(50));
    if (outOfTime)
        return {504, "upstream service timed out"};
    return {502, "upstream service unreachable: " + httplib::to_string(error)};
}

// Connections to the upstreams stay open between the requests of one worker thread, so that a
// token costs no new connection (over https, no new handshake) while the upstream keeps it
// alive; the library opens a new one when the upstream has closed it.
httplib::Client& keptClient(const std::string& origin, const UpstreamOptions& options) {
    thread_local std::map<std::string, std::unique_ptr<httplib::Client>> clients;
    const std::string key =
        origin + '\n' + std::to_string(options.timeout.count()) + '\n' + options.caCertFile;
    if (const auto kept = clients.find(key); kept != clients.end())
        return *kept->second;
    // Presigned upload addresses may name many hosts: the set stays small.
    if (clients.size() >= kMostKeptClients)
        clients.clear();
    auto client = std::make_unique<httplib::Client>(origin);
    client->set_connection_timeout(std::min(options.timeout, kLongestConnect));
    client->set_read_timeout(options.timeout);
    client->set_write_timeout(options.timeout);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    if (!options.caCertFile.empty())
        client->set_ca_cert_path(options.caCertFile);
    return *clients.emplace(key, std::move(client)).first->second;
}

}  // namespace

Result<UpstreamAddress, std::string> parseUpstreamAddress(const std::string& url) {
    const std::string invalid = "not a usable http/https address: \"" + url + "\"";
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return invalid;
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return invalid;
    const auto pathStart = url.find('/', schemeEnd + 3);
    const std::string authority = url.substr(schemeEnd + 3, pathStart - (schemeEnd + 3));
    std::string path = pathStart == std::string::npos ? "" : url.substr(pathStart);
    if (authority.empty() || authority.find('@') != std::string::npos ||
        url.find_first_of("?# \t\r\n") != std::string::npos || authority.front() == ':')
        return invalid;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return UpstreamAddress{scheme + "://" + authority, path};
}

Result<HttpReply, HttpFailure> sendUpstream(const UpstreamRequest& request,
                                            const UpstreamOptions& options) {
    auto address = parseUpstreamAddress(request.url.substr(0, request.url.find('?')));
    if (!address)
        return HttpFailure{502, "upstream address " + address.error()};
    std::string target = address.value().pathPrefix;
    if (const auto query = request.url.find('?'); query != std::string::npos)
        target += request.url.substr(query);
    if (target.empty() || target.front() != '/')
        target.insert(0, "/");

    httplib::Client& client = keptClient(address.value().origin, options);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers)
        headers.emplace(name, value);

    const auto started = std::chrono::steady_clock::now();
    httplib::Result result = [&] {
        if (request.method == "POST")
            return client.Post(target, headers, request.body.data(), request.body.size(),
                               request.contentType);
        if (request.method == "PUT")
            return client.Put(target, headers, request.body.data(), request.body.size(),
                              request.contentType);
        return client.Get(target, headers);
    }();
    if (!result || !isSuccessOfTransfer(result.error()))
        return failureOf(result.error(), std::chrono::steady_clock::now() - started,
                         options.timeout);
    return HttpReply{result->status, result->body, result->get_header_value("Content-Type"),
                     result->get_header_value("Retry-After")};
}

}  // namespace orvane::server
