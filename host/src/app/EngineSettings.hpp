#pragma once

#include <QString>

namespace orvane {

// The web engine's command-line switches: the application's own, which keep the engine light for
// one local page, then those the user gives in QTWEBENGINE_CHROMIUM_FLAGS. Where both set the
// same switch the user's wins, except for those the page needs (gc(), below). A restarted host,
// which inherits the result, gets it again.
//
// gc(): the engine keeps the bytes of a page's Blob in this process until the page's garbage
// collector has dropped the Blob object, which it does late: the pieces of a large write from the
// page would all stay here. The page's writer collects once the host has a piece.
QString engineSwitches(const QString& userSwitches);

// The window's content is drawn by the processor unless QT_QUICK_BACKEND says otherwise: a page
// of text and a few bars needs no graphics driver, whose libraries and buffers cost tens of
// megabytes, so none is loaded either (unless the user's QT_XCB_GL_INTEGRATION asks for one).
// Call before the application object is made.
void chooseSoftwareDrawing();

}  // namespace orvane
