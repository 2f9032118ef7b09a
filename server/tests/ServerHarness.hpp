#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "FakePyannote.hpp"
#include "FakeStreamingService.hpp"
#include "MakerServer/MakerServer.hpp"

namespace orvane::server::testing {

inline const std::string kUserKey = "user-key-0123456789abcdef";
inline const std::string kServerKey = "server-voiceprint-key-fedcba";

// A running MakerServer on a free port in front of fresh fakes of both upstream services, with
// a page folder and an update folder, and its log lines kept.
class ServerHarness {
  public:
    explicit ServerHarness(const std::function<void(ServerConfig&)>& adjust = {});
    ~ServerHarness();

    httplib::Client client() const;
    int port() const { return port_; }
    // The log once a line holding `part` has been written (lines follow their answers).
    std::string logWith(const std::string& part) const;
    void stopServer();

    FakeStreamingService streaming{kUserKey};
    FakePyannote pyannote{kServerKey};
    std::filesystem::path folder;  // holds ui/, dist/ and a file outside both

  private:
    mutable std::mutex logMutex_;
    std::vector<std::string> logLines_;
    std::unique_ptr<MakerServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace orvane::server::testing
