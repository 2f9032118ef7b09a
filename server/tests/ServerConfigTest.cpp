/*
 * Checks loadServerConfig, which starts from defaults, applies a JSON file and then an environment
 * map, and rejects any bad setting with a message naming it. The fixture gives each test a folder
 * under the temp directory with a random suffix and removes it in TearDown. write() puts files
 * into that folder and returns their paths, which the tests pass on as a file path or a key-file
 * setting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "MakerServer/ServerConfig.hpp"

namespace orvane::server {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ServerConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("server-config-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& content) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(folder_ / name) << content;
        return (folder_ / name).string();
    }

    fs::path folder_;
};

TEST_F(ServerConfigTest, DefaultsThenTheFileThenTheEnvironment) {
    // An empty path and an empty environment give the defaults alone.
    auto defaults = loadServerConfig("", {});
    ASSERT_TRUE(defaults) << defaults.error();
    EXPECT_EQ(defaults.value().listenHost, "127.0.0.1");
    EXPECT_EQ(defaults.value().streamingTokenUrl, "https://streaming.assemblyai.com");
    EXPECT_EQ(defaults.value().pyannoteUrl, "https://api.pyannote.ai");
    EXPECT_TRUE(defaults.value().pyannoteApiKey.empty());

    // The file ends in a newline, but the expected key has none, so the loader must strip it.
    const std::string keyFile = write("pyannote.key", "sk-from-file\n");
    const std::string file = write("server.json", R"({
        "listen_port": 9000, "ui_dir": "/srv/ui", "job_timeout_ms": 120000,
        "pyannote_url": "http://127.0.0.1:7000/api", "pyannote_api_key_file": ")" +
                                                      keyFile + R"(" })");
    // The environment port 9100 beats the file's 9000, while settings found only in the file
    // survive. job_timeout_ms 120000 becomes 120 s, and the origin list is split on commas with
    // the spaces trimmed.
    auto merged = loadServerConfig(
        file, {{"ORVANE_SERVER_PORT", "9100"},
               {"ORVANE_SERVER_MAX_BODY_BYTES", "2048"},
               {"ORVANE_SERVER_ALLOWED_ORIGINS", "orvane://localhost, https://a.example"}});
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged.value().listenPort, 9100);
    EXPECT_EQ(merged.value().uiDir, "/srv/ui");
    EXPECT_EQ(merged.value().jobTimeout, 120s);
    EXPECT_EQ(merged.value().maxBodyBytes, 2048u);
    EXPECT_EQ(merged.value().pyannoteUrl, "http://127.0.0.1:7000/api");
    EXPECT_EQ(merged.value().pyannoteApiKey, "sk-from-file");
    EXPECT_EQ(merged.value().allowedOrigins,
              (std::vector<std::string>{"orvane://localhost", "https://a.example"}));

    // A key given directly in the environment wins over the key file named in the JSON.
    auto fromEnvironment = loadServerConfig(file, {{"ORVANE_PYANNOTE_API_KEY", "sk-env"}});
    ASSERT_TRUE(fromEnvironment);
    EXPECT_EQ(fromEnvironment.value().pyannoteApiKey, "sk-env");
}

// Each case is matched by a substring of its error. Environment cases show the variable name
// before the setting, as in "ORVANE_SERVER_PORT: listen_port".
TEST_F(ServerConfigTest, ABadSettingIsAnErrorNamingIt) {
    const struct {
        std::string file;  // JSON text, or empty for none
        Environment environment;
        std::string error;  // a part of the message
    } cases[] = {
        {R"({"listen_prot": 1})", {}, "unknown key \"listen_prot\""},
        {R"({"threads": true})", {}, "\"threads\" must be a string or a number"},
        {"[1]", {}, "is not a JSON object"},
        {"", {{"ORVANE_SERVER_PORT", "70000"}}, "listen_port must lie between 0 and 65535"},
        {"", {{"ORVANE_SERVER_PORT", "80a"}}, "ORVANE_SERVER_PORT: listen_port is not a whole"},
        {"", {{"ORVANE_PYANNOTE_URL", "ftp://host"}}, "pyannote_url: not a usable"},
        {"", {{"ORVANE_STREAMING_TOKEN_URL", "https://user@host"}}, "streaming_token_url"},
        {"", {{"ORVANE_TRANSCRIPTION_STREAMING_URL", "https://x"}}, "not a ws/wss address"},
        {"", {{"ORVANE_PYANNOTE_API_KEY_FILE", "/nonexistent/key"}}, "cannot read"},
    };
    for (const auto& each : cases) {
        // An empty file text means no configuration file at all, so only the environment is
        // checked.
        const std::string path = each.file.empty() ? "" : write("bad.json", each.file);
        auto loaded = loadServerConfig(path, each.environment);
        ASSERT_FALSE(loaded) << each.error;
        EXPECT_NE(loaded.error().find(each.error), std::string::npos) << loaded.error();
    }
    // Unlike an empty path, a named file that does not exist is an error.
    auto missing = loadServerConfig((folder_ / "none.json").string(), {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot read configuration file"), std::string::npos);
}

}  // namespace
}  // namespace orvane::server
