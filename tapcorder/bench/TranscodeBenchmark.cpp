// Times the M4A conversion of a long recording against the ffmpeg command line on the same file.
// Usage: transcode_benchmark [seconds of audio, default 1800] [runs, default 3]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioTestFiles.hpp"
#include "TapcorderKit/M4AWriter.hpp"
#include "TapcorderKit/Transcoder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double audioSeconds = argc > 1 ? std::atof(argv[1]) : 1800;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    orvane::tapcorder::testing::TemporaryFolder folder;
    const auto wav = folder.path() / "audio.wav";
    const auto ours = folder.path() / "ours.m4a";
    const auto reference = folder.path() / "ffmpeg.m4a";
    std::printf("writing %.0f s of 48 kHz stereo WAV...\n", audioSeconds);
    orvane::tapcorder::testing::writeStereoToneWav(wav, 48000, audioSeconds, 440, 1000);

    const long bitRate = orvane::tapcorder::M4AWriter::bitRatePerChannel * 2;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" +
                                wav.string() + "' -c:a aac -b:a " + std::to_string(bitRate) + " '" +
                                reference.string() + "'";
    std::vector<double> oursSeconds;
    std::vector<double> referenceSeconds;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const auto status = orvane::tapcorder::Transcoder::wavToM4A(wav, ours);
        oursSeconds.push_back(secondsSince(start));
        if (!status) {
            std::fprintf(stderr, "transcode failed: %s\n",
                         orvane::tapcorder::describe(status.error()).c_str());
            return 1;
        }
        start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            return 1;
        }
        referenceSeconds.push_back(secondsSince(start));
        std::printf("run %d: ours %.2f s, ffmpeg %.2f s\n", run + 1, oursSeconds.back(),
                    referenceSeconds.back());
    }
    const double oursMedian = median(oursSeconds);
    const double referenceMedian = median(referenceSeconds);
    std::printf("median of %d runs over %.0f s of audio:\n", runs, audioSeconds);
    std::printf("  Transcoder::wavToM4A  %7.2f s  %6.1fx real time\n", oursMedian,
                audioSeconds / oursMedian);
    std::printf("  ffmpeg -c:a aac       %7.2f s  %6.1fx real time\n", referenceMedian,
                audioSeconds / referenceMedian);
    std::printf("  ratio ours/ffmpeg     %7.3f\n", oursMedian / referenceMedian);
    return 0;
}
