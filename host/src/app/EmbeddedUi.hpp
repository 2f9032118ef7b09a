#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace orvane {

// One file of the embedded user interface, ready to be served.
struct EmbeddedFile {
    QByteArray content;
    QByteArray mimeType;
};

// The user interface's files as compiled into the program (compressed Qt resources under
// config::kUiResourceRoot). The index page gets the security policy as its first head element,
// so that it applies before any script of the page runs.
class EmbeddedUi {
  public:
    EmbeddedUi(QString resourceRoot, QString securityPolicy);

    // The file for a URL path such as "/index.html" ("/" means the index page), or nothing when
    // the path names no embedded file.
    std::optional<EmbeddedFile> file(const QString& urlPath) const;

    static QByteArray mimeTypeFor(const QString& fileName);

  private:
    QByteArray withSecurityPolicy(QByteArray page) const;

    QString resourceRoot_;
    QString securityPolicy_;
};

}  // namespace orvane
