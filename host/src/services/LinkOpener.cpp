/*
 * Opens web, mail and phone links in the system's handler after checking the scheme, and reports
 * why a link was not opened.
 */
#include "services/LinkOpener.hpp"

#include <QProcess>
#include <QStandardPaths>

#include "services/NamedPrograms.hpp"

namespace orvane {

bool isOpenableLink(const QString& url) {
    for (const char* prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

ServiceResult<bool> openLink(const QString& url) {
    if (!isOpenableLink(url)) {
        return failure(
            QStringLiteral("link not allowed: %1 (only mailto:, tel:, http:// and https://)")
                .arg(url));
    }
    const QString opener = QStandardPaths::findExecutable(platformOpener());
    if (opener.isEmpty())
        return failure(
            QStringLiteral("failed to open %1: %2 is not installed").arg(url, platformOpener()));
    // Detached, so the opener is not waited for; only a failure to start is reported.
    if (!QProcess::startDetached(opener, {url}))
        return failure(QStringLiteral("failed to open %1: %2 did not start").arg(url, opener));
    return true;
}

}  // namespace orvane
