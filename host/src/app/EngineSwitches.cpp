#include "app/EngineSwitches.hpp"

#include <QByteArray>

namespace orvane {

void addEngineSwitches() {
    constexpr char kVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray switches = qgetenv(kVariable);
    // A restarted host inherits the switches it added before.
    if (switches.contains("--expose-gc"))
        return;
    switches += switches.isEmpty() ? "" : " ";
    switches += "--js-flags=--expose-gc";
    qputenv(kVariable, switches);
}

}  // namespace orvane
