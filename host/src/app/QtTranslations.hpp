#pragma once

#include <QTranslator>

namespace orvane {

// The interface speaks Russian: so do Qt's own dialogs and buttons once Qt's Russian
// translations (qtbase_ru, from the system's Qt) are installed into the application. False, with
// a warning, where they are missing: the dialogs then speak English.
bool installQtTranslations(QTranslator& translator);

}  // namespace orvane
