#include "app/EmbeddedUi.hpp"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <utility>

namespace orvane {

EmbeddedUi::EmbeddedUi(QString resourceRoot, QString securityPolicy)
    : resourceRoot_(std::move(resourceRoot)), securityPolicy_(std::move(securityPolicy)) {}

std::optional<EmbeddedFile> EmbeddedUi::file(const QString& urlPath) const {
    QString path = urlPath.isEmpty() || urlPath == QStringLiteral("/")
                       ? QStringLiteral("/index.html")
                       : urlPath;
    // Resource paths know no "..", but a path that tries to climb out is refused outright.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QStringLiteral("/..")) ||
        path.contains(QStringLiteral("//")) || path.contains(QLatin1Char('\\'))) {
        return std::nullopt;
    }
    QFile resource(resourceRoot_ + path);
    if (QFileInfo(resource).isDir() || !resource.open(QIODevice::ReadOnly))
        return std::nullopt;

    QByteArray content = resource.readAll();
    const QByteArray mimeType = mimeTypeFor(path);
    if (path == QStringLiteral("/index.html"))
        content = withSecurityPolicy(std::move(content));
    return EmbeddedFile{std::move(content), mimeType};
}

QByteArray EmbeddedUi::mimeTypeFor(const QString& fileName) {
    static const QHash<QString, QByteArray> kTypes{
        {QStringLiteral("html"), QByteArrayLiteral("text/html; charset=utf-8")},
        {QStringLiteral("js"), QByteArrayLiteral("text/javascript; charset=utf-8")},
        {QStringLiteral("mjs"), QByteArrayLiteral("text/javascript; charset=utf-8")},
        {QStringLiteral("css"), QByteArrayLiteral("text/css; charset=utf-8")},
        {QStringLiteral("json"), QByteArrayLiteral("application/json")},
        {QStringLiteral("map"), QByteArrayLiteral("application/json")},
        {QStringLiteral("webmanifest"), QByteArrayLiteral("application/manifest+json")},
        {QStringLiteral("txt"), QByteArrayLiteral("text/plain; charset=utf-8")},
        {QStringLiteral("svg"), QByteArrayLiteral("image/svg+xml")},
        {QStringLiteral("png"), QByteArrayLiteral("image/png")},
        {QStringLiteral("jpg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("gif"), QByteArrayLiteral("image/gif")},
        {QStringLiteral("webp"), QByteArrayLiteral("image/webp")},
        {QStringLiteral("ico"), QByteArrayLiteral("image/x-icon")},
        {QStringLiteral("woff"), QByteArrayLiteral("font/woff")},
        {QStringLiteral("woff2"), QByteArrayLiteral("font/woff2")},
        {QStringLiteral("ttf"), QByteArrayLiteral("font/ttf")},
        {QStringLiteral("otf"), QByteArrayLiteral("font/otf")},
        {QStringLiteral("wasm"), QByteArrayLiteral("application/wasm")},
        {QStringLiteral("wav"), QByteArrayLiteral("audio/wav")},
        {QStringLiteral("mp3"), QByteArrayLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QByteArrayLiteral("audio/mp4")},
    };
    return kTypes.value(QFileInfo(fileName).suffix().toLower(),
                        QByteArrayLiteral("application/octet-stream"));
}

QByteArray EmbeddedUi::withSecurityPolicy(QByteArray page) const {
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                            securityPolicy_.toHtmlEscaped().toUtf8() + "\">";
    const qsizetype head = page.indexOf("<head>");
    if (head < 0)
        return meta + page;
    return page.insert(head + qsizetype(sizeof("<head>") - 1), meta);
}

}  // namespace orvane
