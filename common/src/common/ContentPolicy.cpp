/*
 * Builds the page's Content-Security-Policy value from a fixed table of directives, with the
 * caller's service origins added to connect-src. It also cuts an address down to the origin form a
 * source takes. Each directive's sources lose repeats, keeping the first one seen, before they are
 * joined.
 */
#include "common/ContentPolicy.hpp"

#include <algorithm>
#include <utility>

namespace orvane {
namespace {

const std::string kGoogleApis = "https://*.googleapis.com";
const std::string kGoogle = "https://*.google.com";
const std::string kGoogleAccounts = "https://accounts.google.com";

// The sources after a directive's name, each once.
std::string joined(const std::vector<std::string>& sources) {
    // A linear search over the sources kept so far. Example: {"'self'", "a", "'self'"} gives "
    // 'self' a", with a leading space that separates the list from the directive name.
    std::vector<std::string> seen;
    std::string text;
    for (const std::string& source : sources) {
        if (std::find(seen.begin(), seen.end(), source) != seen.end())
            continue;
        seen.push_back(source);
        text += " " + source;
    }
    return text;
}

}  // namespace

std::string originOf(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(url);
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return std::string(url.substr(0, authorityStart)) + std::string(authority);
}

std::string contentSecurityPolicy(const std::vector<std::string>& serviceOrigins) {
    std::vector<std::string> connect{"'self'", kGoogleApis, kGoogle, kGoogleAccounts,
                                     "https://*.assemblyai.com"};
    // Caller origins go after the fixed ones, so one that repeats a fixed source, such as the
    // googleapis wildcard, is dropped by joined.
    connect.insert(connect.end(), serviceOrigins.begin(), serviceOrigins.end());
    const std::vector<std::pair<std::string, std::vector<std::string>>> directives{
        {"default-src",
         {"'self'", "blob:", "data:", "media:", kGoogleApis, kGoogle, kGoogleAccounts}},
        {"script-src",
         {"'self'", "'unsafe-inline'", "'unsafe-eval'", kGoogleApis, "https://apis.google.com",
          kGoogleAccounts}},
        {"style-src", {"'self'", "'unsafe-inline'", "https://fonts.googleapis.com"}},
        {"font-src", {"'self'", "https://fonts.gstatic.com"}},
        {"img-src", {"'self'", "data:", "https:", "blob:"}},
        {"connect-src", connect},
        {"frame-src", {"'self'", kGoogle, kGoogleAccounts}},
        {"media-src", {"'self'", "blob:", "data:", "mediastream:"}},
    };
    std::string policy;
    for (const auto& [name, sources] : directives) {
        // Directives are separated by "; " in table order, and no separator follows the last one.
        if (!policy.empty())
            policy += "; ";
        policy += name + joined(sources);
    }
    return policy;
}

}  // namespace orvane
