#pragma once

#include <QString>

#include "bridge/ServiceError.hpp"

namespace orvane {

// Opens a link with the system's default handler (through the platform's opener); only links
// beginning with mailto:, tel:, http:// or https:// are opened.
ServiceResult<bool> openLink(const QString& url);

bool isOpenableLink(const QString& url);

}  // namespace orvane
