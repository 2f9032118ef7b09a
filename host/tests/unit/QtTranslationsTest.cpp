#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/QtTranslations.hpp"

namespace {

// The host's dialogs take their buttons' and the folder dialog's texts from Qt.
TEST(QtTranslationsTest, QtsOwnDialogsSpeakRussian) {
    int argc = 1;
    char name[] = "host_unit_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTranslator translator;
    ASSERT_TRUE(orvane::installQtTranslations(translator));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Открыть"));
}

}  // namespace
