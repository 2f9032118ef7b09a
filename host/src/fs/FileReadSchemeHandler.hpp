#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "fs/FileTransfers.hpp"

namespace orvane {

// Serves the one-time file read addresses and the stream addresses of FileTransfers under the
// page's own origin and hands every other request to the handler of the embedded user interface.
class FileReadSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    FileReadSchemeHandler(QWebEngineUrlSchemeHandler* pageFiles, FileTransfers& transfers,
                          QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    QWebEngineUrlSchemeHandler* pageFiles_;
    FileTransfers& transfers_;
};

}  // namespace orvane
