#include "app/ContentSecurityPolicy.hpp"

#include <string>
#include <vector>

#include "common/ContentPolicy.hpp"

namespace orvane {

QString contentSecurityPolicy(const ServiceAddresses& addresses) {
    std::vector<std::string> origins;
    for (const QUrl& address : {addresses.transcriptionApi, addresses.transcriptionStreaming,
                                addresses.makerServer, addresses.updateManifest}) {
        origins.push_back(originOf(address.toString(QUrl::FullyEncoded).toStdString()));
    }
    return QString::fromStdString(contentSecurityPolicy(origins));
}

}  // namespace orvane
