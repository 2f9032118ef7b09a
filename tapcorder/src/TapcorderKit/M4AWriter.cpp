#include "TapcorderKit/M4AWriter.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "TapcorderKit/Mp4AudioFile.hpp"
#include "TapcorderKit/NewFile.hpp"

namespace orvane::tapcorder {
namespace {

// Turns a negative libav error code into its text for error messages.
std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The deleters let `unique_ptr` release each libav object with its own free function; these
// functions take a pointer to the pointer, so they get the local copy.
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

}  // namespace

M4AInput M4AInput::interleaved16(int sampleRate, int channels) {
    return M4AInput{sampleRate, channels};
}

// The state of one encoding: the AAC encoder, a FIFO that regroups input of any length into
// encoder frames of `frame_size` samples, a reusable frame and packet, and the open temporary
// file.
struct M4AWriter::Session {
    std::filesystem::path destination;
    std::filesystem::path partial;
    int channels = 2;
    std::unique_ptr<AVCodecContext, CodecCloser> encoder;
    std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    int handle = -1;
    std::optional<Mp4AudioFileWriter> file;
    int fileError = 0;                       // errno of the first failed write
    std::vector<std::vector<float>> planes;  // input converted to the encoder's planar floats
    std::int64_t nextPts = 0;
    std::int64_t framesIn = 0;
    bool committed = false;

    // `handle` is still open only when the writer was not committed (`commit` sets it to -1 before
    // closing), so the temporary file is closed and deleted here.
    ~Session() {
        if (handle >= 0) {
            ::close(handle);
            ::unlink(partial.c_str());
        }
    }

    // Everything but the file: what the platform calls an export session.
    bool setUp(const M4AInput& input) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // More than 8 channels is refused because `writeInterleaved16` fills a fixed array of 8
        // plane pointers.
        if (codec == nullptr || input.channels < 1 || input.channels > 8 || input.sampleRate < 1)
            return false;
        channels = input.channels;
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder)
            return false;
        av_channel_layout_default(&encoder->ch_layout, input.channels);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = input.sampleRate;
        // For stereo this is 64000 × 2 = 128000 bit/s.
        encoder->bit_rate = bitRatePerChannel * input.channels;
        encoder->profile = FF_PROFILE_AAC_LOW;
        encoder->time_base = AVRational{1, input.sampleRate};
        // The decoder configuration goes into the file's header, not before every frame.
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The extradata is the AudioSpecificConfig that `openFile` copies into the track's sample
        // description, so an encoder without it is refused.
        if (avcodec_open2(encoder.get(), codec, nullptr) < 0 || encoder->extradata_size <= 0)
            return false;

        // The FIFO starts at one encoder frame; `av_audio_fifo_write` grows it when more is
        // queued.
        fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, input.channels, encoder->frame_size));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!fifo || !frame || !packet)
            return false;
        // The frame's buffers are allocated once with `frame_size` samples per plane and reused
        // for every encoded frame.
        frame->nb_samples = encoder->frame_size;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0)
            return false;
        planes.resize(static_cast<std::size_t>(input.channels));
        return av_frame_get_buffer(frame.get(), 0) >= 0;
    }

    Status<PlatformError> openFile() {
        auto created = createNewFile(partial);
        if (!created)
            return created.error();
        handle = created.value();
        AacTrack track;
        track.sampleRate = encoder->sample_rate;
        track.channels = channels;
        track.bitRate = encoder->bit_rate;
        // The encoder's priming samples, which the file's edit list skips at the start.
        track.encoderDelay = encoder->initial_padding;
        track.audioSpecificConfig.assign(encoder->extradata,
                                         encoder->extradata + encoder->extradata_size);
        file.emplace(handle, std::move(track));
        if (const int error = file->begin(); error != 0)
            return PlatformError::fromErrno(error, "cannot write " + partial.string());
        return {};
    }

    PlatformError failure(const std::string& what, int code) const {
        // A failed file write comes back from `writePackets` as `AVERROR(errno)`; the stored errno
        // is reported instead, as a file error.
        if (fileError != 0)
            return PlatformError::fromErrno(fileError, "cannot write " + partial.string());
        return PlatformError{"export failed: " + what + ": " + avErrorText(code)};
    }

    // Sends every full encoder frame that is queued; with `flush`, also the last partial one.
    int encodeQueued(bool flush) {
        const int frameSize = encoder->frame_size;
        // With a frame size of 1024 and 2500 samples queued, two frames are encoded and 452
        // samples wait; with `flush`, a third frame of 452 samples follows.
        while (av_audio_fifo_size(fifo.get()) >= frameSize ||
               (flush && av_audio_fifo_size(fifo.get()) > 0)) {
            // The encoder may still hold a reference to the frame's buffer from the previous send;
            // this gives the frame a buffer of its own before it is refilled.
            if (int code = av_frame_make_writable(frame.get()); code < 0)
                return code;
            const int samples = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), samples) <
                samples)
                return AVERROR(EIO);
            frame->nb_samples = samples;
            // Time stamps count samples, matching the time base of 1/sampleRate.
            frame->pts = nextPts;
            nextPts += samples;
            if (int code = avcodec_send_frame(encoder.get(), frame.get()); code < 0)
                return code;
            if (int code = writePackets(); code < 0)
                return code;
        }
        return 0;
    }

    int writePackets() {
        for (;;) {
            int code = avcodec_receive_packet(encoder.get(), packet.get());
            // EAGAIN means the encoder needs more input, and EOF that it was fully drained after
            // the flush; neither is an error.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return 0;
            if (code < 0)
                return code;
            fileError =
                file->addFrame(std::span(packet->data, static_cast<std::size_t>(packet->size)));
            // Unreferenced after each packet so the same packet can receive the next one.
            av_packet_unref(packet.get());
            if (fileError != 0)
                return AVERROR(fileError);
        }
    }
};

M4AWriter::M4AWriter(std::unique_ptr<Session> session) : session_(std::move(session)) {}
M4AWriter::~M4AWriter() = default;

Result<std::unique_ptr<M4AWriter>, TranscodeFailure> M4AWriter::create(
    const std::filesystem::path& destination, const M4AInput& input) {
    // The helper's standard error carries only its own lines; failures come back as values.
    av_log_set_level(AV_LOG_QUIET);
    // The encoder is set up before anything touches the disk, so a failed setup creates no file.
    auto session = std::make_unique<Session>();
    session->destination = destination;
    session->partial = partialNameFor(destination);
    if (!session->setUp(input))
        return TranscodeFailure{TranscodeError::exportFailed(noExportSessionText)};
    std::error_code ignored;
    // `symlink_status` makes a dangling symbolic link at the destination count as existing too.
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, ignored)))
        return TranscodeFailure{
            PlatformError::fromErrno(EEXIST, "cannot create " + destination.string())};
    // `openFile` creates the temporary file and writes the header, which needs the encoder's
    // extradata and delay, so it must come after `setUp`.
    if (auto opened = session->openFile(); !opened)
        return TranscodeFailure{opened.error()};
    return std::unique_ptr<M4AWriter>(new M4AWriter(std::move(session)));
}

Status<PlatformError> M4AWriter::writeInterleaved16(std::span<const std::int16_t> samples) {
    Session& s = *session_;
    const auto channels = static_cast<std::size_t>(s.channels);
    // Only whole frames count: 5 stereo samples make 2 frames, and the fifth sample is ignored.
    const std::size_t frames = samples.size() / channels;
    if (frames == 0)
        return {};
    void* planes[8] = {};
    for (std::size_t channel = 0; channel < channels && channel < 8; ++channel) {
        auto& plane = s.planes[channel];
        plane.resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            plane[i] = static_cast<float>(samples[i * channels + channel]) / 32768.0f;
        planes[channel] = plane.data();
    }
    const int count = static_cast<int>(frames);
    // A short count means the FIFO could not grow, reported as out of memory.
    if (av_audio_fifo_write(s.fifo.get(), planes, count) < count)
        return s.failure("cannot queue samples", AVERROR(ENOMEM));
    // Counts input frames, not encoded ones, so the movie duration that `finish` derives from it
    // leaves out priming and padding.
    s.framesIn += count;
    if (int code = s.encodeQueued(false); code < 0)
        return s.failure("cannot encode AAC", code);
    return {};
}

std::int64_t M4AWriter::framesWritten() const {
    return session_->framesIn;
}

Status<PlatformError> M4AWriter::commit(double expectedSeconds) {
    Session& s = *session_;
    if (s.committed || s.handle < 0)
        return PlatformError{"export failed: " + s.destination.string() + " was already finished"};
    // The last partial frame goes first, then a null frame puts the encoder into draining mode,
    // then the remaining packets are written.
    if (int code = s.encodeQueued(true); code < 0)
        return s.failure("cannot encode AAC", code);
    if (int code = avcodec_send_frame(s.encoder.get(), nullptr); code < 0)
        return s.failure("cannot encode AAC", code);
    if (int code = s.writePackets(); code < 0)
        return s.failure("cannot encode AAC", code);
    if (const int error = s.file->finish(s.framesIn); error != 0)
        return PlatformError::fromErrno(error, "cannot write " + s.partial.string());
    // The handle is taken out of the session first, so the destructor neither closes it again nor
    // deletes the file.
    const int handle = std::exchange(s.handle, -1);
    const bool synced = ::fsync(handle) == 0;
    // errno is saved right after `fsync` because `close` may overwrite it.
    const int syncError = errno;
    if (::close(handle) != 0 || !synced) {
        ::unlink(s.partial.c_str());
        // The sync error is reported when syncing failed, the error of `close` otherwise.
        return PlatformError::fromErrno(synced ? errno : syncError,
                                        "cannot write " + s.partial.string());
    }

    const auto duration = m4aDurationSeconds(s.partial);
    // With a tolerance of 0.05 s and 10 s expected, a file of 10.03 s passes and one of 10.06 s is
    // deleted.
    if (!duration || std::fabs(duration.value() - expectedSeconds) > durationTolerance) {
        ::unlink(s.partial.c_str());
        if (!duration)
            return duration.error();
        return PlatformError{"export failed: the M4A file lasts " +
                             std::to_string(duration.value()) + " s instead of " +
                             std::to_string(expectedSeconds) + " s"};
    }
    if (auto named = renameWithoutReplacing(s.partial, s.destination); !named) {
        ::unlink(s.partial.c_str());
        return named.error();
    }
    // Set only after the rename, so that a second commit reports the file as already finished.
    s.committed = true;
    return {};
}

}  // namespace orvane::tapcorder
