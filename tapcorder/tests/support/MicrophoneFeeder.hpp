#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace orvane::tapcorder::testing {

// Feeds the test environment's microphone FIFO with a sine tone (s16le, mono) in real time,
// 10 ms at a time, from a thread of its own until destroyed.
class MicrophoneFeeder {
  public:
    MicrophoneFeeder(std::string fifo, int sampleRate, double hz, double amplitude);
    ~MicrophoneFeeder();
    MicrophoneFeeder(const MicrophoneFeeder&) = delete;
    MicrophoneFeeder& operator=(const MicrophoneFeeder&) = delete;

  private:
    void run();

    std::string fifo_;
    int sampleRate_;
    double hz_;
    double amplitude_;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

}  // namespace orvane::tapcorder::testing
