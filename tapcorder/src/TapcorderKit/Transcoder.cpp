#include "TapcorderKit/Transcoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <memory>

#include "TapcorderKit/M4AWriter.hpp"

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

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;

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

struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Decodes the whole source into the writer. Returns 0 or an FFmpeg error code; `stage` names
// the step that failed.
class Decoding {
  public:
    Decoding(WavSource& source, M4AWriter& writer) : source_(source), writer_(writer) {}

    Status<PlatformError> run() {
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFreer> decoded(av_frame_alloc());
        if (!packet || !decoded)
            return failure("cannot read the WAV file", AVERROR(ENOMEM));
        AVCodecContext* decoder = source_.decoder.get();
        for (;;) {
            int code = av_read_frame(source_.format.get(), packet.get());
            if (code == AVERROR_EOF)
                break;
            if (code < 0)
                return failure("cannot read the WAV file", code);
            code = avcodec_send_packet(decoder, packet.get());
            av_packet_unref(packet.get());
            if (code < 0)
                return failure("cannot decode the WAV file", code);
            if (auto drained = drain(decoded.get()); !drained)
                return drained;
        }
        if (int code = avcodec_send_packet(decoder, nullptr); code < 0)
            return failure("cannot decode the WAV file", code);
        return drain(decoded.get());
    }

  private:
    static PlatformError failure(const std::string& what, int code) {
        return PlatformError{"export failed: " + what + ": " + avErrorText(code)};
    }

    Status<PlatformError> drain(AVFrame* decoded) {
        for (;;) {
            const int code = avcodec_receive_frame(source_.decoder.get(), decoded);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return {};
            if (code < 0)
                return failure("cannot decode the WAV file", code);
            auto written = writer_.write(decoded->extended_data, decoded->nb_samples);
            av_frame_unref(decoded);
            if (!written)
                return written;
        }
    }

    WavSource& source_;
    M4AWriter& writer_;
};

}  // namespace

namespace Transcoder {

Status<TranscodeFailure> wavToM4A(const std::filesystem::path& source,
                                  const std::filesystem::path& destination) {
    auto opened = openSource(source);
    if (!opened)
        return TranscodeFailure{opened.error()};
    WavSource& wav = *opened.value();
    const AVCodecContext* decoder = wav.decoder.get();
    auto writer = M4AWriter::create(
        destination, M4AInput{decoder->sample_fmt, decoder->sample_rate, wav.layout.nb_channels});
    if (!writer)
        return writer.error();

    Decoding decoding(wav, *writer.value());
    if (auto status = decoding.run(); !status)
        return TranscodeFailure{status.error()};
    const double seconds = static_cast<double>(writer.value()->framesWritten()) /
                           static_cast<double>(decoder->sample_rate);
    if (auto committed = writer.value()->commit(seconds); !committed)
        return TranscodeFailure{committed.error()};
    return {};
}

}  // namespace Transcoder
}  // namespace orvane::tapcorder
