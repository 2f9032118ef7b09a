#include "app/ContentSecurityPolicy.hpp"

#include <QStringList>

namespace orvane {
namespace {

const QString kGoogleApis = QStringLiteral("https://*.googleapis.com");
const QString kGoogle = QStringLiteral("https://*.google.com");
const QString kGoogleAccounts = QStringLiteral("https://accounts.google.com");

void appendUnique(QStringList& sources, const QString& source) {
    if (!sources.contains(source))
        sources.append(source);
}

}  // namespace

QString contentSecurityPolicy(const ServiceAddresses& addresses) {
    QStringList connect{QStringLiteral("'self'"), kGoogleApis, kGoogle, kGoogleAccounts,
                        QStringLiteral("https://*.assemblyai.com")};
    for (const QUrl& address : {addresses.transcriptionApi, addresses.transcriptionStreaming,
                                addresses.makerServer, addresses.updateManifest}) {
        appendUnique(connect, originOf(address));
    }

    const QList<QPair<QString, QStringList>> directives{
        {QStringLiteral("default-src"),
         {QStringLiteral("'self'"), QStringLiteral("blob:"), QStringLiteral("data:"),
          QStringLiteral("media:"), kGoogleApis, kGoogle, kGoogleAccounts}},
        {QStringLiteral("script-src"),
         {QStringLiteral("'self'"), QStringLiteral("'unsafe-inline'"),
          QStringLiteral("'unsafe-eval'"), kGoogleApis, QStringLiteral("https://apis.google.com"),
          kGoogleAccounts}},
        {QStringLiteral("style-src"),
         {QStringLiteral("'self'"), QStringLiteral("'unsafe-inline'"),
          QStringLiteral("https://fonts.googleapis.com")}},
        {QStringLiteral("font-src"),
         {QStringLiteral("'self'"), QStringLiteral("https://fonts.gstatic.com")}},
        {QStringLiteral("img-src"),
         {QStringLiteral("'self'"), QStringLiteral("data:"), QStringLiteral("https:"),
          QStringLiteral("blob:")}},
        {QStringLiteral("connect-src"), connect},
        {QStringLiteral("frame-src"), {QStringLiteral("'self'"), kGoogle, kGoogleAccounts}},
        {QStringLiteral("media-src"),
         {QStringLiteral("'self'"), QStringLiteral("blob:"), QStringLiteral("data:"),
          QStringLiteral("mediastream:")}},
    };

    QStringList parts;
    for (const auto& [name, sources] : directives) {
        parts.append(name + QLatin1Char(' ') + sources.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace orvane
