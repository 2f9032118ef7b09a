/*
 * Builds the Content-Security-Policy header text from a fixed, ordered list of directives and
 * their sources. The origins of the two transcription addresses are added to connect-src. originOf
 * cuts each address down to scheme, host and port. joined writes each directive's sources once, in
 * first-seen order, so two addresses on one origin add it only once.
 */
#include "MakerServer/ContentSecurityPolicy.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane::server {
namespace {

// Sources shared by several directives.
const std::string kGoogleApis = "https://*.googleapis.com";
const std::string kGoogle = "https://*.google.com";
const std::string kGoogleAccounts = "https://accounts.google.com";

// The sources after a directive's name, each once.
std::string joined(const std::vector<std::string>& sources) {
    // Linear search over the sources already written. Example: {"'self'", "data:", "'self'"} gives
    // " 'self' data:".
    std::vector<std::string> seen;
    std::string text;
    for (const std::string& source : sources) {
        if (std::find(seen.begin(), seen.end(), source) != seen.end())
            continue;
        seen.push_back(source);
        // The leading space lets the caller append the result straight after the directive's name.
        text += " " + source;
    }
    return text;
}

}  // namespace

std::string originOf(const std::string& url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    const auto pathStart = url.find_first_of("/?#", schemeEnd + 3);
    return url.substr(0, pathStart);
}

std::string contentSecurityPolicy(const std::string& transcriptionRestUrl,
                                  const std::string& transcriptionStreamingUrl) {
    // A vector rather than a map keeps the directives in this written order.
    const std::vector<std::pair<std::string, std::vector<std::string>>> directives{
        {"default-src",
         {"'self'", "blob:", "data:", "media:", kGoogleApis, kGoogle, kGoogleAccounts}},
        {"script-src",
         {"'self'", "'unsafe-inline'", "'unsafe-eval'", kGoogleApis, "https://apis.google.com",
          kGoogleAccounts}},
        {"style-src", {"'self'", "'unsafe-inline'", "https://fonts.googleapis.com"}},
        {"font-src", {"'self'", "https://fonts.gstatic.com"}},
        {"img-src", {"'self'", "data:", "https:", "blob:"}},
        {"connect-src",
         {"'self'", kGoogleApis, kGoogle, kGoogleAccounts, "https://*.assemblyai.com",
          originOf(transcriptionRestUrl), originOf(transcriptionStreamingUrl)}},
        {"frame-src", {"'self'", kGoogle, kGoogleAccounts}},
        {"media-src", {"'self'", "blob:", "data:", "mediastream:"}},
    };
    std::string policy;
    for (const auto& [name, sources] : directives) {
        // "; " goes only between directives, giving "default-src 'self' ...; script-src ...".
        if (!policy.empty())
            policy += "; ";
        policy += name + joined(sources);
    }
    return policy;
}

}  // namespace orvane::server
