/*
 * Checks that StaticFolder::open and openFile serve only regular files that resolve inside the
 * folder, and give status 404 for anything else. The cases cover parent escapes, a sibling folder
 * sharing the name prefix, symlinks leading in and out, a directory, an empty path and an embedded
 * NUL. It also checks contentTypeFor's choice of media type by extension.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "MakerServer/StaticFolder.hpp"

namespace orvane::server {
namespace {
namespace fs = std::filesystem;

TEST(StaticFolder, OpensFilesBelowTheFolderOnlyAndNeverFollowsAPathOut) {
    const fs::path base =
        fs::temp_directory_path() / ("static-folder-" + std::to_string(std::random_device{}()));
    fs::create_directories(base / "site/assets");
    fs::create_directories(base / "site-other");
    std::ofstream(base / "site/index.html") << "<p>page</p>";
    std::ofstream(base / "site/assets/app.js") << "run()";
    std::ofstream(base / "secret.txt") << "secret";
    std::ofstream(base / "site-other/x.txt") << "other";
    // One link points outside the folder and must be refused, while the other stays inside and
    // must be served.
    fs::create_symlink(base / "secret.txt", base / "site/link-out.txt");
    fs::create_symlink(base / "site/index.html", base / "site/link-in.html");

    auto folder = StaticFolder::open((base / "site").string());
    ASSERT_TRUE(folder);

    const struct {
        std::string path;
        std::string content;  // empty: refused as missing
    } cases[] = {
        {"index.html", "<p>page</p>"},
        {"assets/app.js", "run()"},
        {"/assets/app.js", "run()"},
        {"link-in.html", "<p>page</p>"},
        {"../secret.txt", ""},
        {"assets/../../secret.txt", ""},
        {"../site-other/x.txt", ""},
        {"link-out.txt", ""},
        {"assets", ""},
        {"", ""},
        {std::string("index.html\0x", 12), ""},
        {"missing.html", ""},
    };
    for (const auto& each : cases) {
        auto opened = folder.value().openFile(each.path);
        if (each.content.empty()) {
            ASSERT_FALSE(opened) << each.path;
            EXPECT_EQ(opened.error().status, 404) << each.path;
            continue;
        }
        ASSERT_TRUE(opened) << each.path;
        EXPECT_EQ(opened.value().size, each.content.size());
        std::string read(each.content.size(), '\0');
        // pread at offset 0 reads through the returned descriptor without depending on its file
        // position. The size reported must match the file's content.
        EXPECT_EQ(::pread(*opened.value().fd, read.data(), read.size(), 0),
                  static_cast<ssize_t>(read.size()));
        EXPECT_EQ(read, each.content);
    }
    EXPECT_FALSE(StaticFolder::open((base / "missing").string()));
    fs::remove_all(base);
}

TEST(StaticFolder, NamesMediaTypesByExtension) {
    EXPECT_EQ(contentTypeFor("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(contentTypeFor("pcm-processor.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(contentTypeFor("latest.json"), "application/json");
    EXPECT_EQ(contentTypeFor("latest.dmg"), "application/x-apple-diskimage");
    // A double extension is named by its last part alone, and ".gz" falls back to octet-stream.
    EXPECT_EQ(contentTypeFor("orvane-0.2.5.tar.gz"), "application/octet-stream");
}

}  // namespace
}  // namespace orvane::server
