/*
 * Starts a real MakerServer for tests. The constructor lays out a fresh temp folder with a page
 * folder, an update folder and a file outside both. It points a ServerConfig at that folder and at
 * the two fake upstreams, lets the caller adjust the config, then creates the server, binds it and
 * runs it on its own thread. Log lines gather in a mutex-guarded vector that logWith polls. The
 * destructor stops and joins the server before removing the folder.
 */
#include "ServerHarness.hpp"

#include <fstream>
#include <random>
#include <stdexcept>

namespace orvane::server::testing {
namespace fs = std::filesystem;

namespace {

// Parent folders are created so nested paths such as ui/assets work. Binary mode writes the
// content byte for byte.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

fs::path freshFolder() {
    std::random_device random;
    const fs::path folder =
        fs::temp_directory_path() / ("maker-server-test-" + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

}  // namespace

ServerHarness::ServerHarness(const std::function<void(ServerConfig&)>& adjust)
    : folder(freshFolder()) {
    // The .gz and .br files sit beside the bundle they belong to. secret.txt lies outside both
    // served folders.
    writeFile(folder / "ui/index.html", "<!doctype html><title>page</title>");
    writeFile(folder / "ui/assets/app-1a2b.js", "console.log('page');");
    writeFile(folder / "ui/assets/app-1a2b.js.gz", "gzip of the bundle");
    writeFile(folder / "ui/assets/app-1a2b.js.br", "brotli of the bundle");
    writeFile(folder / "dist/latest.json", R"({"version":"0.2.5"})");
    writeFile(folder / "dist/latest.dmg", std::string(200'000, 'D'));
    writeFile(folder / "secret.txt", "outside");

    ServerConfig config;
    // Port 0 lets bind pick a free port, and the real port is read from its result.
    config.listenPort = 0;
    config.uiDir = (folder / "ui").string();
    config.distDir = (folder / "dist").string();
    config.streamingTokenUrl = streaming.url();
    config.pyannoteUrl = pyannote.url();
    config.pyannoteApiKey = kServerKey;
    config.transcriptionRestUrl = "http://127.0.0.1:9/rest";
    config.threads = 8;
    config.upstreamTimeout = std::chrono::milliseconds(3'000);
    config.jobPollInterval = std::chrono::milliseconds(20);
    config.jobTimeout = std::chrono::milliseconds(5'000);
    // adjust runs after every default is set, so a test can override any of them.
    if (adjust)
        adjust(config);

    // The log callback may run on server threads, hence the lock shared with logWith.
    auto created = MakerServer::create(config, [this](const std::string& line) {
        const std::lock_guard lock(logMutex_);
        logLines_.push_back(line);
    });
    if (!created)
        throw std::runtime_error(created.error());
    server_ = std::move(created.value());
    auto port = server_->bind();
    if (!port)
        throw std::runtime_error(port.error());
    port_ = port.value();
    // bind has already succeeded, so port() is valid as soon as the constructor returns, even
    // before run starts accepting.
    thread_ = std::thread([this] { server_->run(); });
}

ServerHarness::~ServerHarness() {
    stopServer();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The joinable check lets a test stop the server early while the destructor still calls this
// safely.
void ServerHarness::stopServer() {
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

httplib::Client ServerHarness::client() const {
    // Each call returns a new client with a 20 s read timeout.
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(20));
    return client;
}

std::string ServerHarness::logWith(const std::string& part) const {
    std::string all;
    // Polls up to 500 times at 10 ms, about 5 s in all. Each try rebuilds the text from every
    // line, and the last text is returned even if part never appeared.
    for (int attempt = 0; attempt < 500 && all.find(part) == std::string::npos; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::lock_guard lock(logMutex_);
        all.clear();
        for (const std::string& line : logLines_)
            all += line + "\n";
    }
    return all;
}

}  // namespace orvane::server::testing
