#include "MakerServer/UpstreamClient.hpp"

#include <httplib.h>

namespace orvane::server {
namespace {

constexpr auto kLongestConnect = std::chrono::milliseconds(10'000);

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

    httplib::Client client(address.value().origin);
    client.set_connection_timeout(std::min(options.timeout, kLongestConnect));
    client.set_read_timeout(options.timeout);
    client.set_write_timeout(options.timeout);
    client.set_keep_alive(false);
    client.set_tcp_nodelay(true);
    if (!options.caCertFile.empty())
        client.set_ca_cert_path(options.caCertFile);

    httplib::Headers headers;
    for (const auto& [name, value] : request.headers)
        headers.emplace(name, value);

    const auto started = std::chrono::steady_clock::now();
    httplib::Result result = [&] {
        if (request.method == "POST")
            return client.Post(target, headers, request.body, request.contentType);
        if (request.method == "PUT")
            return client.Put(target, headers, request.body, request.contentType);
        return client.Get(target, headers);
    }();
    if (!result || !isSuccessOfTransfer(result.error()))
        return failureOf(result.error(), std::chrono::steady_clock::now() - started,
                         options.timeout);
    return HttpReply{result->status, result->body, result->get_header_value("Content-Type")};
}

}  // namespace orvane::server
