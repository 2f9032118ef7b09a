#include <gtest/gtest.h>

#include "app/ContentSecurityPolicy.hpp"
#include "app/ServiceAddresses.hpp"

namespace orvane {
namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> values) {
    QProcessEnvironment env;
    for (const auto& [name, value] : values)
        env.insert(name, value);
    return env;
}

QString connectSources(const QString& policy) {
    for (const QString& directive : policy.split(QStringLiteral("; "))) {
        if (directive.startsWith(QStringLiteral("connect-src ")))
            return directive;
    }
    return {};
}

TEST(ServiceAddresses, DefaultsWithoutEnvironment) {
    auto addresses = loadServiceAddresses(QProcessEnvironment());
    ASSERT_TRUE(addresses.ok());
    EXPECT_EQ(addresses.value().transcriptionApi.toString(), "https://api.assemblyai.com");
    EXPECT_EQ(addresses.value().transcriptionStreaming.toString(),
              "wss://streaming.assemblyai.com");
    EXPECT_EQ(addresses.value().updateManifest.toString(),
              addresses.value().makerServer.toString() + "/dist/latest.json");
}

TEST(ServiceAddresses, EnvironmentOverridesAndManifestFollowsTheServer) {
    auto addresses = loadServiceAddresses(environment({
        {"ORVANE_TRANSCRIPTION_API_URL", "http://127.0.0.1:8101/"},
        {"ORVANE_TRANSCRIPTION_STREAMING_URL", "ws://127.0.0.1:8102"},
        {"ORVANE_SERVER_URL", "http://localhost:8103"},
    }));
    ASSERT_TRUE(addresses.ok()) << addresses.error().toStdString();
    EXPECT_EQ(addresses.value().transcriptionApi.toString(), "http://127.0.0.1:8101");
    EXPECT_EQ(addresses.value().updateManifest.toString(),
              "http://localhost:8103/dist/latest.json");

    const QString connect = connectSources(contentSecurityPolicy(addresses.value()));
    for (const char* origin : {"http://127.0.0.1:8101", "ws://127.0.0.1:8102",
                               "http://localhost:8103", "https://*.assemblyai.com"}) {
        EXPECT_TRUE(connect.split(' ').contains(QString::fromLatin1(origin)))
            << origin << " in " << connect.toStdString();
    }
    EXPECT_EQ(connect.count(QStringLiteral("http://localhost:8103")), 1) << "listed once";
}

// A value that is not a plain address of its kind must never reach the security policy.
TEST(ServiceAddresses, UnusableValuesAreErrorsNamingTheVariable) {
    const std::pair<QString, QString> cases[] = {
        {"ORVANE_SERVER_URL", "orvane.app"},
        {"ORVANE_SERVER_URL", "ftp://orvane.app"},
        {"ORVANE_SERVER_URL", "https://orvane.app; script-src *"},
        {"ORVANE_SERVER_URL", "https://user:secret@orvane.app"},
        {"ORVANE_SERVER_URL", ""},
        {"ORVANE_TRANSCRIPTION_STREAMING_URL", "https://streaming.assemblyai.com"},
        {"ORVANE_TRANSCRIPTION_API_URL", "https://api.assemblyai.com/?x=1"},
        {"ORVANE_UPDATE_MANIFEST_URL", "https:///latest.json"},
    };
    for (const auto& [variable, value] : cases) {
        auto addresses = loadServiceAddresses(environment({{variable, value}}));
        ASSERT_FALSE(addresses.ok()) << variable.toStdString() << "=" << value.toStdString();
        EXPECT_TRUE(addresses.error().startsWith(variable)) << addresses.error().toStdString();
    }
}

TEST(ContentSecurityPolicy, DirectivesInOrder) {
    auto addresses = loadServiceAddresses(QProcessEnvironment());
    ASSERT_TRUE(addresses.ok());
    QStringList names;
    for (const QString& directive : contentSecurityPolicy(addresses.value()).split("; ")) {
        names.append(directive.section(' ', 0, 0));
    }
    EXPECT_EQ(names, QStringList({"default-src", "script-src", "style-src", "font-src", "img-src",
                                  "connect-src", "frame-src", "media-src"}));
}

}  // namespace
}  // namespace orvane
