#pragma once

namespace orvane {

// Adds the host's own switches to those the web engine takes from QTWEBENGINE_CHROMIUM_FLAGS;
// called before the engine starts.
//
// gc(): the engine keeps the bytes of a page's Blob in this process until the page's garbage
// collector has dropped the Blob object, which it does late: the pieces of a large write from
// the page would all stay here. The page's writer collects once the host has a piece.
void addEngineSwitches();

}  // namespace orvane
