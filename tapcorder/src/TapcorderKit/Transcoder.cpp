#include "Transcoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

namespace orvane::tapcorder {

std::string_view caseName(TranscodeError::Case kind) {
    switch (kind) {
        case TranscodeError::Case::exportFailed:
            return "exportFailed";
    }
    return "unknown";
}

std::string describe(const TranscodeFailure& failure) {
    if (const auto* own = std::get_if<TranscodeError>(&failure)) {
        return std::string(caseName(own->kind)) + "(\"" + own->text + "\")";
    }
    return std::get<PlatformError>(failure).text;
}

namespace {

constexpr const char* noSessionText = "could not create export session";

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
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

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFreer>;

// The opened WAV file and its decoder.
struct WavSource {
    InputPtr format;
    CodecPtr decoder;
    AVChannelLayout layout{};

    ~WavSource() { av_channel_layout_uninit(&layout); }
};

Result<std::unique_ptr<WavSource>, PlatformError> openSource(const std::filesystem::path& path) {
    const auto fail = [&](int code) {
        return PlatformError{"cannot read WAV file " + path.string() + ": " + avErrorText(code)};
    };
    auto source = std::make_unique<WavSource>();
    AVFormatContext* format = nullptr;
    if (int code = avformat_open_input(&format, path.c_str(), av_find_input_format("wav"), nullptr);
        code < 0) {
        return fail(code);
    }
    source->format.reset(format);
    if (format->nb_streams != 1 || format->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return fail(AVERROR_INVALIDDATA);
    }
    const AVCodecParameters* parameters = format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return fail(AVERROR_DECODER_NOT_FOUND);
    source->decoder.reset(avcodec_alloc_context3(codec));
    if (!source->decoder)
        return fail(AVERROR(ENOMEM));
    if (int code = avcodec_parameters_to_context(source->decoder.get(), parameters); code < 0) {
        return fail(code);
    }
    if (int code = avcodec_open2(source->decoder.get(), codec, nullptr); code < 0) {
        return fail(code);
    }
    const int channels = source->decoder->ch_layout.nb_channels;
    if (channels < 1)
        return fail(AVERROR_INVALIDDATA);
    // A WAV file without a channel mask says only how many channels it has.
    if (source->decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&source->layout, channels);
    } else if (int code = av_channel_layout_copy(&source->layout, &source->decoder->ch_layout);
               code < 0) {
        return fail(code);
    }
    return source;
}

// Everything needed to encode AAC and write the M4A file: what the platform calls an export
// session. Setting it up touches no file.
struct ExportSession {
    CodecPtr encoder;
    OutputPtr output;
    ResamplerPtr resampler;
    FifoPtr fifo;
    FramePtr frame;
    std::int64_t nextPts = 0;
};

std::unique_ptr<ExportSession> createSession(WavSource& source,
                                             const std::filesystem::path& destination) {
    auto session = std::make_unique<ExportSession>();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr)
        return nullptr;
    session->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = session->encoder.get();
    if (encoder == nullptr)
        return nullptr;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = source.decoder->sample_rate;
    if (av_channel_layout_copy(&encoder->ch_layout, &source.layout) < 0)
        return nullptr;
    encoder->bit_rate = Transcoder::bitRatePerChannel * source.layout.nb_channels;
    encoder->profile = FF_PROFILE_AAC_LOW;
    encoder->time_base = AVRational{1, encoder->sample_rate};

    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "ipod", destination.c_str()) < 0) {
        return nullptr;
    }
    session->output.reset(output);
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        return nullptr;

    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr)
        return nullptr;
    stream->time_base = encoder->time_base;
    if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
        return nullptr;

    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt,
                            encoder->sample_rate, &source.layout, source.decoder->sample_fmt,
                            source.decoder->sample_rate, 0, nullptr) < 0) {
        return nullptr;
    }
    session->resampler.reset(resampler);
    if (swr_init(resampler) < 0)
        return nullptr;

    session->fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels,
                                            encoder->frame_size));
    session->frame.reset(av_frame_alloc());
    if (!session->fifo || !session->frame)
        return nullptr;
    AVFrame* frame = session->frame.get();
    frame->nb_samples = encoder->frame_size;
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0)
        return nullptr;
    if (av_frame_get_buffer(frame, 0) < 0)
        return nullptr;
    return session;
}

// Runs the conversion once the session exists and the destination is clear. Every step returns
// 0 or an FFmpeg error code; `stage_` names the step that failed.
class Export {
  public:
    Export(WavSource& source, ExportSession& session) : source_(source), session_(session) {}
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;
    ~Export() {
        if (conversion_ != nullptr)
            av_freep(&conversion_[0]);
        av_freep(&conversion_);
    }

    Status<PlatformError> run(const std::filesystem::path& destination) {
        AVFormatContext* output = session_.output.get();
        if (int code = avio_open(&output->pb, destination.c_str(), AVIO_FLAG_WRITE); code < 0) {
            return failure("cannot create " + destination.string(), code);
        }
        if (int code = avformat_write_header(output, nullptr); code < 0) {
            return failure("cannot write the M4A header", code);
        }
        if (int code = transcodeAll(); code < 0)
            return failure(stage_, code);
        if (int code = av_write_trailer(output); code < 0) {
            return failure("cannot finish the M4A file", code);
        }
        if (int code = avio_closep(&output->pb); code < 0) {
            return failure("cannot close " + destination.string(), code);
        }
        return {};
    }

  private:
    static PlatformError failure(const std::string& what, int code) {
        return PlatformError{"export failed: " + what + ": " + avErrorText(code)};
    }

    int transcodeAll() {
        PacketPtr packet(av_packet_alloc());
        FramePtr decoded(av_frame_alloc());
        encodedPacket_.reset(av_packet_alloc());
        if (!packet || !decoded || !encodedPacket_)
            return AVERROR(ENOMEM);
        AVCodecContext* decoder = source_.decoder.get();

        for (;;) {
            stage_ = "cannot read the WAV file";
            int code = av_read_frame(source_.format.get(), packet.get());
            if (code == AVERROR_EOF)
                break;
            if (code < 0)
                return code;
            stage_ = "cannot decode the WAV file";
            code = avcodec_send_packet(decoder, packet.get());
            av_packet_unref(packet.get());
            if (code < 0)
                return code;
            if (code = drainDecoder(decoded.get()); code < 0)
                return code;
        }
        stage_ = "cannot decode the WAV file";
        if (int code = avcodec_send_packet(decoder, nullptr); code < 0)
            return code;
        if (int code = drainDecoder(decoded.get()); code < 0)
            return code;

        stage_ = "cannot encode AAC";
        if (int code = encodeQueued(true); code < 0)
            return code;
        if (int code = avcodec_send_frame(session_.encoder.get(), nullptr); code < 0)
            return code;
        return writeEncodedPackets();
    }

    int drainDecoder(AVFrame* decoded) {
        for (;;) {
            int code = avcodec_receive_frame(source_.decoder.get(), decoded);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return 0;
            if (code < 0)
                return code;
            stage_ = "cannot convert samples";
            code = queueConverted(decoded);
            av_frame_unref(decoded);
            if (code < 0)
                return code;
            stage_ = "cannot encode AAC";
            if (code = encodeQueued(false); code < 0)
                return code;
        }
    }

    // Converts decoded samples to the encoder's planar float format and queues them.
    int queueConverted(const AVFrame* decoded) {
        if (int code = reserveConversionBuffer(decoded->nb_samples); code < 0)
            return code;
        const int converted = swr_convert(
            session_.resampler.get(), conversion_, decoded->nb_samples,
            const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
        if (converted < 0)
            return converted;
        const int queued = av_audio_fifo_write(session_.fifo.get(),
                                               reinterpret_cast<void**>(conversion_), converted);
        return queued < converted ? AVERROR(ENOMEM) : 0;
    }

    int reserveConversionBuffer(int samples) {
        if (samples <= conversionCapacity_)
            return 0;
        if (conversion_ != nullptr)
            av_freep(&conversion_[0]);
        av_freep(&conversion_);
        const AVCodecContext* encoder = session_.encoder.get();
        const int code = av_samples_alloc_array_and_samples(
            &conversion_, nullptr, encoder->ch_layout.nb_channels, samples, encoder->sample_fmt, 0);
        if (code < 0)
            return code;
        conversionCapacity_ = samples;
        return 0;
    }

    // Sends every full encoder frame that is queued; with `flush`, also the last partial one.
    int encodeQueued(bool flush) {
        AVAudioFifo* fifo = session_.fifo.get();
        AVFrame* frame = session_.frame.get();
        const int frameSize = session_.encoder->frame_size;
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            if (int code = av_frame_make_writable(frame); code < 0)
                return code;
            const int samples = std::min(frameSize, av_audio_fifo_size(fifo));
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples) <
                samples) {
                return AVERROR(EIO);
            }
            frame->nb_samples = samples;
            frame->pts = session_.nextPts;
            session_.nextPts += samples;
            if (int code = avcodec_send_frame(session_.encoder.get(), frame); code < 0)
                return code;
            if (int code = writeEncodedPackets(); code < 0)
                return code;
        }
        return 0;
    }

    int writeEncodedPackets() {
        AVPacket* packet = encodedPacket_.get();
        AVStream* stream = session_.output->streams[0];
        for (;;) {
            int code = avcodec_receive_packet(session_.encoder.get(), packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return 0;
            if (code < 0)
                return code;
            av_packet_rescale_ts(packet, session_.encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = av_write_frame(session_.output.get(), packet);
            av_packet_unref(packet);
            if (code < 0) {
                stage_ = "cannot write the M4A file";
                return code;
            }
        }
    }

    WavSource& source_;
    ExportSession& session_;
    PacketPtr encodedPacket_;
    std::uint8_t** conversion_ = nullptr;
    int conversionCapacity_ = 0;
    std::string stage_;
};

}  // namespace

namespace Transcoder {

Status<TranscodeFailure> wavToM4A(const std::filesystem::path& source,
                                  const std::filesystem::path& destination) {
    // The helper's standard error carries only its own lines; failures come back as values.
    av_log_set_level(AV_LOG_QUIET);
    auto opened = openSource(source);
    if (!opened)
        return TranscodeFailure{opened.error()};
    WavSource& wav = *opened.value();

    auto session = createSession(wav, destination);
    if (!session)
        return TranscodeFailure{TranscodeError::exportFailed(noSessionText)};

    std::error_code removeError;
    std::filesystem::remove(destination, removeError);
    if (removeError) {
        return TranscodeFailure{
            PlatformError{"cannot remove " + destination.string() + ": " + removeError.message()}};
    }

    Export exporter(wav, *session);
    if (auto status = exporter.run(destination); !status)
        return TranscodeFailure{status.error()};
    return {};
}

}  // namespace Transcoder
}  // namespace orvane::tapcorder
