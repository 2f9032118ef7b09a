#include "TapcorderKit/M4AWriter.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

#include "TapcorderKit/NewFile.hpp"

namespace orvane::tapcorder {
namespace {

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FormatFreer {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct IoFreer {
    void operator()(AVIOContext* io) const {
        if (io != nullptr)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// The file the muxer writes, through our own descriptor: created without following links and
// without replacing anything, and with every write's length checked.
struct OutputFile {
    int handle = -1;
    int error = 0;  // errno of the first failed write or seek

    static int write(void* opaque, std::uint8_t* data, int size) {
        auto* file = static_cast<OutputFile*>(opaque);
        if (file->error == 0)
            file->error = writeAll(file->handle, data, static_cast<std::size_t>(size));
        return file->error == 0 ? size : AVERROR(file->error);
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* file = static_cast<OutputFile*>(opaque);
        if (whence == AVSEEK_SIZE)
            return -1;
        const off_t position = ::lseek(file->handle, offset, whence & ~AVSEEK_FORCE);
        if (position < 0)
            return AVERROR(errno);
        return position;
    }
};

constexpr int ioBufferBytes = 32 * 1024;

}  // namespace

M4AInput M4AInput::interleaved16(int sampleRate, int channels) {
    return M4AInput{AV_SAMPLE_FMT_S16, sampleRate, channels};
}

struct M4AWriter::Session {
    std::filesystem::path destination;
    std::filesystem::path partial;
    std::unique_ptr<AVCodecContext, CodecCloser> encoder;
    std::unique_ptr<AVFormatContext, FormatFreer> output;
    std::unique_ptr<AVIOContext, IoFreer> io;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    OutputFile file;
    std::uint8_t** conversion = nullptr;
    int conversionCapacity = 0;
    std::int64_t nextPts = 0;
    std::int64_t framesIn = 0;
    bool committed = false;

    ~Session() {
        if (conversion != nullptr)
            av_freep(&conversion[0]);
        av_freep(&conversion);
        if (file.handle >= 0) {
            ::close(file.handle);
            ::unlink(partial.c_str());
        }
    }

    // Everything but the file: what the platform calls an export session.
    bool setUp(const M4AInput& input) {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (codec == nullptr || input.channels < 1 || input.sampleRate < 1)
            return false;
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder)
            return false;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, input.channels);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = input.sampleRate;
        if (av_channel_layout_copy(&encoder->ch_layout, &layout) < 0)
            return false;
        encoder->bit_rate = bitRatePerChannel * input.channels;
        encoder->profile = FF_PROFILE_AAC_LOW;
        encoder->time_base = AVRational{1, input.sampleRate};

        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "ipod", nullptr) < 0)
            return false;
        output.reset(context);
        if ((context->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
            return false;
        AVStream* stream = avformat_new_stream(context, nullptr);
        if (stream == nullptr)
            return false;
        stream->time_base = encoder->time_base;
        if (avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
            return false;

        SwrContext* converter = nullptr;
        if (swr_alloc_set_opts2(
                &converter, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate, &layout,
                static_cast<AVSampleFormat>(input.sampleFormat), input.sampleRate, 0, nullptr) < 0)
            return false;
        resampler.reset(converter);
        if (swr_init(converter) < 0)
            return false;

        fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, input.channels, encoder->frame_size));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!fifo || !frame || !packet)
            return false;
        frame->nb_samples = encoder->frame_size;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0)
            return false;
        return av_frame_get_buffer(frame.get(), 0) >= 0;
    }

    Status<PlatformError> openFile() {
        auto created = createNewFile(partial);
        if (!created)
            return created.error();
        file.handle = created.value();
        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
        io.reset(avio_alloc_context(buffer, ioBufferBytes, 1, &file, nullptr, OutputFile::write,
                                    OutputFile::seek));
        if (!io) {
            av_free(buffer);
            return failure("cannot create " + partial.string(), AVERROR(ENOMEM));
        }
        output->pb = io.get();
        output->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (int code = avformat_write_header(output.get(), nullptr); code < 0)
            return failure("cannot write the M4A header", code);
        return {};
    }

    PlatformError failure(const std::string& what, int code) const {
        if (file.error != 0)
            return PlatformError::fromErrno(file.error, "cannot write " + partial.string());
        return PlatformError{"export failed: " + what + ": " + avErrorText(code)};
    }

    int reserveConversion(int frames) {
        if (frames <= conversionCapacity)
            return 0;
        if (conversion != nullptr)
            av_freep(&conversion[0]);
        av_freep(&conversion);
        const int code = av_samples_alloc_array_and_samples(
            &conversion, nullptr, encoder->ch_layout.nb_channels, frames, encoder->sample_fmt, 0);
        if (code < 0)
            return code;
        conversionCapacity = frames;
        return 0;
    }

    // Sends every full encoder frame that is queued; with `flush`, also the last partial one.
    int encodeQueued(bool flush) {
        const int frameSize = encoder->frame_size;
        while (av_audio_fifo_size(fifo.get()) >= frameSize ||
               (flush && av_audio_fifo_size(fifo.get()) > 0)) {
            if (int code = av_frame_make_writable(frame.get()); code < 0)
                return code;
            const int samples = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), samples) <
                samples)
                return AVERROR(EIO);
            frame->nb_samples = samples;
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
        AVStream* stream = output->streams[0];
        for (;;) {
            int code = avcodec_receive_packet(encoder.get(), packet.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return 0;
            if (code < 0)
                return code;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = av_write_frame(output.get(), packet.get());
            av_packet_unref(packet.get());
            if (code < 0)
                return code;
        }
    }
};

M4AWriter::M4AWriter(std::unique_ptr<Session> session) : session_(std::move(session)) {}
M4AWriter::~M4AWriter() = default;

Result<std::unique_ptr<M4AWriter>, TranscodeFailure> M4AWriter::create(
    const std::filesystem::path& destination, const M4AInput& input) {
    // The helper's standard error carries only its own lines; failures come back as values.
    av_log_set_level(AV_LOG_QUIET);
    auto session = std::make_unique<Session>();
    session->destination = destination;
    session->partial = partialNameFor(destination);
    if (!session->setUp(input))
        return TranscodeFailure{TranscodeError::exportFailed(noExportSessionText)};
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, ignored)))
        return TranscodeFailure{
            PlatformError::fromErrno(EEXIST, "cannot create " + destination.string())};
    if (auto opened = session->openFile(); !opened)
        return TranscodeFailure{opened.error()};
    return std::unique_ptr<M4AWriter>(new M4AWriter(std::move(session)));
}

Status<PlatformError> M4AWriter::write(const std::uint8_t* const* planes, int frames) {
    Session& s = *session_;
    if (frames <= 0)
        return {};
    if (int code = s.reserveConversion(frames); code < 0)
        return s.failure("cannot convert samples", code);
    const int converted = swr_convert(s.resampler.get(), s.conversion, frames,
                                      const_cast<const std::uint8_t**>(planes), frames);
    if (converted < 0)
        return s.failure("cannot convert samples", converted);
    if (av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(s.conversion), converted) <
        converted)
        return s.failure("cannot queue samples", AVERROR(ENOMEM));
    s.framesIn += frames;
    if (int code = s.encodeQueued(false); code < 0)
        return s.failure("cannot encode AAC", code);
    return {};
}

Status<PlatformError> M4AWriter::writeInterleaved16(std::span<const std::int16_t> samples) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    const int channels = session_->encoder->ch_layout.nb_channels;
    return write(&bytes, static_cast<int>(samples.size() / static_cast<std::size_t>(channels)));
}

std::int64_t M4AWriter::framesWritten() const {
    return session_->framesIn;
}

Status<PlatformError> M4AWriter::commit(double expectedSeconds) {
    Session& s = *session_;
    if (s.committed || s.file.handle < 0)
        return PlatformError{"export failed: " + s.destination.string() + " was already finished"};
    if (int code = s.encodeQueued(true); code < 0)
        return s.failure("cannot encode AAC", code);
    if (int code = avcodec_send_frame(s.encoder.get(), nullptr); code < 0)
        return s.failure("cannot encode AAC", code);
    if (int code = s.writePackets(); code < 0)
        return s.failure("cannot encode AAC", code);
    if (int code = av_write_trailer(s.output.get()); code < 0)
        return s.failure("cannot finish the M4A file", code);
    avio_flush(s.io.get());
    if (s.file.error != 0)
        return s.failure("cannot finish the M4A file", AVERROR(s.file.error));
    const int handle = std::exchange(s.file.handle, -1);
    const bool synced = ::fsync(handle) == 0;
    const int syncError = errno;
    if (::close(handle) != 0 || !synced) {
        ::unlink(s.partial.c_str());
        return PlatformError::fromErrno(synced ? errno : syncError,
                                        "cannot write " + s.partial.string());
    }

    const auto duration = m4aDurationSeconds(s.partial);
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
    s.committed = true;
    return {};
}

Result<double, PlatformError> m4aDurationSeconds(const std::filesystem::path& path) {
    AVFormatContext* context = nullptr;
    if (int code =
            avformat_open_input(&context, path.c_str(), av_find_input_format("mp4"), nullptr);
        code < 0)
        return PlatformError{"cannot read " + path.string() + ": " + avErrorText(code)};
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closer(
        context, [](AVFormatContext* c) { avformat_close_input(&c); });
    // A file without any audio has no track to read.
    if (context->nb_streams == 0 || context->streams[0]->duration == AV_NOPTS_VALUE)
        return 0.0;
    if (context->nb_streams != 1)
        return PlatformError{"cannot read " + path.string() + ": more than one stream"};
    const AVStream* stream = context->streams[0];
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
}

}  // namespace orvane::tapcorder
