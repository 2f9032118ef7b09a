// Times the M4A conversion of a long recording against the ffmpeg command line on the same file,
// and what is left at the stop of a recording of that length encoded while it was recorded:
// finishing the live encoding (flush, index, sync, check, naming), with the audio fed faster than
// real time.
// Usage: transcode_benchmark [seconds of audio, default 1800] [runs, default 3]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TapcorderKit/M4AWriter.hpp"
#include "TapcorderKit/Transcoder.hpp"
#include "support/AudioTestFiles.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy and takes the element at size/2, so an even count gives the upper of the two
// middle values, e.g. {1, 2, 3, 4} gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Uses the steady clock, so a change to the wall clock during a run does not change a measured
// time.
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
    // Writes the input at 48000 Hz; its length in seconds is the first argument.
    orvane::tapcorder::testing::writeStereoToneWav(wav, 48000, audioSeconds, 440, 1000);

    // The writer's per-channel rate times the two channels, so ffmpeg encodes at the same total
    // bit rate as the stereo M4A.
    const long bitRate = orvane::tapcorder::M4AWriter::bitRatePerChannel * 2;
    // Paths are single-quoted for the shell; -y lets ffmpeg overwrite the file from the previous
    // run, and -nostdin keeps it off the terminal input.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" +
                                wav.string() + "' -c:a aac -b:a " + std::to_string(bitRate) + " '" +
                                reference.string() + "'";
    std::vector<double> oursSeconds;
    std::vector<double> referenceSeconds;
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove(ours);  // a conversion never replaces an existing file
        auto start = Clock::now();
        // The time is taken before the status is checked, so a failed run still records a time
        // before the program exits.
        const auto status = orvane::tapcorder::Transcoder::wavToM4A(wav, ours);
        oursSeconds.push_back(secondsSince(start));
        if (!status) {
            std::fprintf(stderr, "transcode failed: %s\n",
                         orvane::tapcorder::describe(status.error()).c_str());
            return 1;
        }
        // This time includes starting the shell and the ffmpeg process, not only the encoding.
        start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            return 1;
        }
        referenceSeconds.push_back(secondsSince(start));
        std::printf("run %d: ours %.2f s, ffmpeg %.2f s\n", run + 1, oursSeconds.back(),
                    referenceSeconds.back());
    }
    // The two medians are taken separately, so the ratio compares medians and not the ratios of
    // single runs.
    const double oursMedian = median(oursSeconds);
    const double referenceMedian = median(referenceSeconds);
    std::printf("median of %d runs over %.0f s of audio:\n", runs, audioSeconds);
    // Real-time factor is audio seconds over processing seconds, e.g. 1800 s converted in 12 s
    // gives 150.0x.
    std::printf("  Transcoder::wavToM4A  %7.2f s  %6.1fx real time\n", oursMedian,
                audioSeconds / oursMedian);
    std::printf("  ffmpeg -c:a aac       %7.2f s  %6.1fx real time\n", referenceMedian,
                audioSeconds / referenceMedian);
    std::printf("  ratio ours/ffmpeg     %7.3f\n", oursMedian / referenceMedian);

    // The live path: the same writer, fed as the recording goes, finished at the stop.
    const auto live = folder.path() / "live.m4a";
    auto writer = orvane::tapcorder::M4AWriter::create(
        live, orvane::tapcorder::M4AInput::interleaved16(48000, 2));
    if (!writer) {
        std::fprintf(stderr, "live encoder: %s\n",
                     orvane::tapcorder::describe(writer.error()).c_str());
        return 1;
    }
    // One tenth of a second at 48 kHz: 4800 frames of two interleaved samples, 9600 values.
    std::vector<std::int16_t> tenth(2 * 4800);
    for (std::size_t i = 0; i < 4800; ++i) {
        // Square waves of amplitude 8000: the left channel flips every 55 frames (period 110,
        // about 436 Hz), the right every 24 frames (period 48, 1000 Hz).
        tenth[2 * i] = static_cast<std::int16_t>(8000 * ((i / 55) % 2 == 0 ? 1 : -1));
        tenth[2 * i + 1] = static_cast<std::int16_t>(8000 * ((i / 24) % 2 == 0 ? 1 : -1));
    }
    // Truncated to whole blocks, e.g. 1800 s gives 18000 blocks, while 2.55 s gives 25 blocks and
    // a 2.5 s file.
    const auto tenths = static_cast<long>(audioSeconds * 10);
    // Blocks are fed as fast as the writer takes them; this feeding is not timed.
    for (long i = 0; i < tenths; ++i) {
        if (!writer.value()->writeInterleaved16(tenth)) {
            std::fprintf(stderr, "live encoding failed\n");
            return 1;
        }
    }
    const auto finishStart = Clock::now();
    // Only the commit is timed; it receives the duration actually written, tenths/10, not
    // audioSeconds.
    const auto finished = writer.value()->commit(static_cast<double>(tenths) / 10);
    const double finishSeconds = secondsSince(finishStart);
    if (!finished) {
        std::fprintf(stderr, "live finish failed: %s\n", finished.error().text.c_str());
        return 1;
    }
    // Megabytes here are 10^6 bytes.
    std::printf("  finishing a live encoding of %.0f s: %.3f s (file %.1f MB)\n", audioSeconds,
                finishSeconds, static_cast<double>(std::filesystem::file_size(live)) / 1e6);
    return 0;
}
