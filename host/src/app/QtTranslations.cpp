/*
 * Loads qtbase's Russian catalogue from Qt's translations directory into the caller's translator
 * and installs it. Only the translator's address is installed, so it must outlive its use.
 */
#include "app/QtTranslations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace orvane {

bool installQtTranslations(QTranslator& translator) {
    if (!translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's Russian translations (qtbase_ru) are missing: dialogs speak English");
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace orvane
