#include <gtest/gtest.h>

#include "app/EmbeddedUi.hpp"

namespace orvane {
namespace {

const QString kPolicy = QStringLiteral("default-src 'self'; connect-src 'self' https://a.example");

TEST(EmbeddedUi, IndexPageCarriesThePolicyBeforeItsScripts) {
    EmbeddedUi ui(QStringLiteral(":/test-ui"), kPolicy);
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/index.html")}) {
        auto page = ui.file(path);
        ASSERT_TRUE(page.has_value()) << path.toStdString();
        EXPECT_EQ(page->mimeType, "text/html; charset=utf-8");
        const qsizetype policyAt = page->content.indexOf("<meta http-equiv=\"Content-Security");
        ASSERT_GE(policyAt, 0) << page->content.toStdString();
        EXPECT_LT(policyAt, page->content.indexOf("<script"));
        EXPECT_GT(policyAt, page->content.indexOf("<head>"));
        EXPECT_TRUE(page->content.contains("content=\"" + kPolicy.toUtf8() + "\">"));
    }
}

TEST(EmbeddedUi, FilesWithTheirTypesAndNothingElse) {
    EmbeddedUi ui(QStringLiteral(":/test-ui"), kPolicy);
    auto script = ui.file(QStringLiteral("/assets/app.js"));
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->mimeType, "text/javascript; charset=utf-8");
    EXPECT_EQ(script->content, "console.log(\"app\");\n");

    for (const char* path :
         {"/missing.js", "/assets", "/assets/", "/../test-ui/index.html", "/assets/../index.html",
          "//index.html", "index.html", "/assets\\app.js"}) {
        EXPECT_FALSE(ui.file(QString::fromLatin1(path)).has_value()) << path;
    }
}

TEST(EmbeddedUi, MimeTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.css", "text/css; charset=utf-8"},
        {"a.svg", "image/svg+xml"},
        {"a.woff2", "font/woff2"},
        {"a.JSON", "application/json"},
        {"pcm-processor.js", "text/javascript; charset=utf-8"},
        {"a.unknown", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(EmbeddedUi::mimeTypeFor(QString::fromLatin1(name)), type) << name;
    }
}

}  // namespace
}  // namespace orvane
