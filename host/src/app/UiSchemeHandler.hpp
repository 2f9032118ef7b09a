#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "app/EmbeddedUi.hpp"

namespace orvane {

// Serves the embedded user interface under orvane://localhost/. Only GET and HEAD of embedded
// files succeed; any other host, method or path fails as "not found" or "denied".
class UiSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    UiSchemeHandler(EmbeddedUi ui, QObject* parent);

    // Declares the scheme to the web engine; must run before the application object exists.
    static void registerScheme();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    EmbeddedUi ui_;
};

}  // namespace orvane
