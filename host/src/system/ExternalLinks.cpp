/*
 * Checks text before it goes to the system's link opener, then opens it. openableLink parses the
 * text strictly and accepts only http or https links with a host, or mailto or tel links whose
 * path is not empty and cannot be read as an option. openLink then looks for the platform's opener
 * on PATH and starts it detached, with the fully encoded address as its only argument. Each
 * refusal quotes the text and gives the reason.
 */
#include "system/ExternalLinks.hpp"

#include <QProcess>
#include <QStandardPaths>

namespace orvane {
namespace {

// The check runs on the raw text, before parsing. One tab, newline, zero-width or direction mark
// anywhere refuses the whole text.
bool hasSpaceOrControl(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

}  // namespace

QString platformOpener() {
#ifdef __APPLE__
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

Result<QUrl, QString> openableLink(const QString& text) {
    const auto refused = [&text](const QString& reason) {
        // Only the first 300 characters of the text are quoted, so a very long text cannot make
        // the message grow without bound.
        return QStringLiteral("link not allowed: %1 (%2)").arg(text.left(300), reason);
    };
    const QString kinds = QStringLiteral("only http, https, mailto and tel links");
    if (text.isEmpty() || hasSpaceOrControl(text))
        return refused(QStringLiteral("white space or control characters; ") + kinds);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return refused(QStringLiteral("not a valid address; ") + kinds);
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        if (url.host().isEmpty())
            return refused(QStringLiteral("a web address without a host"));
        return url;
    }
    if (scheme == QStringLiteral("mailto") || scheme == QStringLiteral("tel")) {
        const QString path = url.path();
        if (path.isEmpty() || path.startsWith(QLatin1Char('-')) || url.hasFragment() ||
            !url.host().isEmpty())
            return refused(QStringLiteral("not a mail or phone address"));
        return url;
    }
    return refused(kinds);
}

Status<QString> openLink(const QString& text) {
    auto url = openableLink(text);
    if (!url)
        return url.error();
    const QString address = url.value().toString(QUrl::FullyEncoded);
    const QString opener = QStandardPaths::findExecutable(platformOpener());
    if (opener.isEmpty())
        return QStringLiteral("failed to open %1: %2 is not installed")
            .arg(address, platformOpener());
    // The opener is not waited for. Only a failure to start it is reported; its own exit status is
    // never seen.
    if (!QProcess::startDetached(opener, {address}))
        return QStringLiteral("failed to open %1: %2 did not start").arg(address, opener);
    return {};
}

}  // namespace orvane
