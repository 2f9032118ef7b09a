#pragma once

#include <QString>
#include <QUrl>

#include "common/Result.hpp"

namespace orvane {

// Links that leave the application for the system's default handler: web pages, mail and phone
// addresses only. The text is parsed strictly; the scheme (compared without case) must be http,
// https, mailto or tel; no white space or control character may appear anywhere in it; a web
// address needs a host; a mail or phone address is not empty and cannot be read as an option.
// Answers the address to hand to the opener, or why the text is refused.
Result<QUrl, QString> openableLink(const QString& text);

// Opens a link with the system's default handler (through the platform's opener), if it is
// openable.
Status<QString> openLink(const QString& text);

// The platform's opener program (xdg-open here, open on macOS; never Debian's /bin/open, which
// is openvt).
QString platformOpener();

}  // namespace orvane
