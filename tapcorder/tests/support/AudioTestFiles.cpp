/*
 * Test helpers for audio files and signals. writeStereoToneWav writes a two-tone 16-bit WAV
 * through WavWriter, and decodeAudioFile reads any file FFmpeg can open into per-channel float
 * vectors. tonePower measures one frequency with a Goertzel recurrence, and toneShare divides it
 * by meanSquare over 100 ms blocks. TemporaryFolder creates a unique directory and removes it with
 * everything inside.
 */
#include "support/AudioTestFiles.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

#include "TapcorderKit/WavWriter.hpp"

namespace orvane::tapcorder::testing {

// Writes leftHz on the first channel and rightHz on the second, interleaved, at amplitude 0.5, in
// chunks of 4800 frames. Any writer failure is thrown with its description.
void writeStereoToneWav(const std::filesystem::path& path, std::uint32_t sampleRate, double seconds,
                        double leftHz, double rightHz) {
    auto created = WavWriter::create(path, sampleRate, 2, 16);
    if (!created)
        throw std::runtime_error(created.error().text);
    WavWriter& writer = created.value();
    // Truncated: 0.5 s at 1000 Hz gives 500 frames.
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    constexpr std::size_t chunkFrames = 4800;
    std::vector<std::int16_t> chunk;
    for (std::size_t start = 0; start < frames; start += chunkFrames) {
        chunk.clear();
        for (std::size_t frame = start; frame < std::min(frames, start + chunkFrames); ++frame) {
            const double time = static_cast<double>(frame) / sampleRate;
            for (double hz : {leftHz, rightHz}) {
                const double value = 0.5 * std::sin(2 * std::numbers::pi * hz * time);
                // A peak of 0.5 × 32767 rounds to about 16384.
                chunk.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
            }
        }
        if (auto status = writer.append(chunk); !status) {
            throw std::runtime_error(describe(status.error()));
        }
    }
    if (auto status = writer.finalize(); !status)
        throw std::runtime_error(describe(status.error()));
}

// Failures are reported through result.error rather than thrown, except an unexpected sample
// format, which throws from drain.
DecodedAudio decodeAudioFile(const std::filesystem::path& path) {
    DecodedAudio result;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        result.error = "cannot open";
        return result;
    }
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The single exit after the file opens: it records the error text, releases the frame, packet,
    // decoder and format context, and returns the result.
    const auto finish = [&](std::string error) {
        result.error = std::move(error);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        return result;
    };
    if (avformat_find_stream_info(format, nullptr) < 0)
        return finish("no stream info");
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0)
        return finish("no audio stream");
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        return finish("cannot open decoder");
    result.sampleRate = decoder->sample_rate;
    // One vector per channel, filled by drain.
    result.channels.resize(static_cast<std::size_t>(decoder->ch_layout.nb_channels));

    // Takes every frame the decoder has ready. Planar float is copied plane by plane; interleaved
    // int16 is split with i % count and scaled by 1/32768 into [-1, 1).
    const auto drain = [&]() {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const std::size_t count = result.channels.size();
            const auto frames = static_cast<std::size_t>(frame->nb_samples);
            if (frame->format == AV_SAMPLE_FMT_FLTP) {
                for (std::size_t channel = 0; channel < count; ++channel) {
                    const auto* samples =
                        reinterpret_cast<const float*>(frame->extended_data[channel]);
                    result.channels[channel].insert(result.channels[channel].end(), samples,
                                                    samples + frames);
                }
            } else if (frame->format == AV_SAMPLE_FMT_S16) {  // a WAV file's interleaved samples
                const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                for (std::size_t i = 0; i < frames * count; ++i)
                    result.channels[i % count].push_back(static_cast<float>(samples[i]) / 32768.0f);
            } else {
                throw std::runtime_error("unexpected format");
            }
            av_frame_unref(frame);
        }
    };
    // Packets from other streams are discarded; after each packet, any frames already decoded are
    // collected.
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream)
            avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet puts the decoder into draining, so its buffered frames are returned by the
    // final drain.
    avcodec_send_packet(decoder, nullptr);
    drain();
    return finish("");
}

// Goertzel recurrence, with the power divided by N². A sine of amplitude A at the measured
// frequency gives about A²/4, half its mean square A²/2.
double tonePower(const std::vector<float>& samples, int sampleRate, double hz) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    return power / static_cast<double>(samples.size() * samples.size());
}

// mkdtemp replaces the XXXXXX in place and creates the directory; failure throws.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Owner permissions are added first so contents a test made unreadable can still be removed.
// Errors are ignored so the destructor never throws.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Both ends are clamped to the sample count; from 1.0 to 1.5 at 48000 gives samples 48000 up to
// 72000.
std::vector<float> slice(const std::vector<float>& samples, int rate, double from, double to) {
    const auto begin = std::min(samples.size(), static_cast<std::size_t>(from * rate));
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    return {samples.begin() + static_cast<std::ptrdiff_t>(begin),
            samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

// An empty vector gives 0 rather than dividing by zero.
double meanSquare(const std::vector<float>& samples) {
    double sum = 0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// The share of a signal's power that one frequency holds: about 0.5 for a pure sine. Measured
// over 100 ms blocks, so that a phase jump (a rebuild, a dropped frame) does not cancel it out.
double toneShare(const std::vector<float>& samples, int rate, double hz) {
    // rate / 10 samples, 4800 at 48000. A trailing partial block is ignored, and with no full
    // block or with silence the share is 0.
    const auto block = static_cast<std::size_t>(rate / 10);
    double tone = 0;
    double total = 0;
    for (std::size_t start = 0; start + block <= samples.size(); start += block) {
        const std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                      samples.begin() + static_cast<std::ptrdiff_t>(start + block));
        tone += tonePower(part, rate, hz);
        total += meanSquare(part);
    }
    return total == 0 ? 0 : tone / total;
}

}  // namespace orvane::tapcorder::testing
