/*
 * Writes an AAC track into an MPEG-4 file that stays playable while it grows, and reads the
 * playable duration of such a file back. The writer puts a file type box and a movie box without
 * samples first, buffers encoded frames and appends one fragment (index plus media data) about
 * every second of audio. `finish` appends a full movie box whose sample tables point at the
 * fragments' media data, then retypes the first movie box and every fragment index as free space.
 * `Box` builds big-endian boxes whose size field is filled in at the end. `m4aDurationSeconds`
 * walks the top-level boxes and combines the stored samples, the encoder delay and the edit list.
 */
#include "TapcorderKit/Mp4AudioFile.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TapcorderKit/NewFile.hpp"

namespace orvane::tapcorder {
namespace {

// Durations in the movie header, track header and edit list are in thousandths of a second.
constexpr std::uint32_t movieTimescale = 1000;
// AAC-LC frames are 1024 samples each; every sample table here assumes that length.
constexpr std::uint32_t samplesPerFrame = 1024;

// Big-endian box building.
class Box {
  public:
    // The size field starts as 0 and is filled in by `finished`.
    explicit Box(const char (&type)[5]) {
        u32(0);
        bytes_.insert(bytes_.end(), type, type + 4);
    }
    // A full box: version 0 and the flags.
    Box(const char (&type)[5], std::uint32_t flags) : Box(type) { u32(flags & 0xFFFFFF); }

    Box& u8(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Box& u16(std::uint16_t value) {
        return u8(static_cast<std::uint8_t>(value >> 8))
            .u8(static_cast<std::uint8_t>(value & 0xFF));
    }
    Box& u32(std::uint32_t value) {
        return u16(static_cast<std::uint16_t>(value >> 16))
            .u16(static_cast<std::uint16_t>(value & 0xFFFF));
    }
    Box& u64(std::uint64_t value) {
        return u32(static_cast<std::uint32_t>(value >> 32))
            .u32(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    }
    Box& zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    Box& raw(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    Box& text(std::string_view value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    Box& add(const Box& child) { return raw(child.finished()); }
    // The unity matrix of movie and track headers.
    Box& unityMatrix() {
        // Ones in 16.16 fixed point on the diagonal, and 1.0 in 2.30 fixed point in the last
        // entry.
        for (const std::uint32_t value : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
            u32(value);
        return *this;
    }

    // Works on a copy, so a box can be finished more than once; the size field is 32 bits wide.
    std::vector<std::uint8_t> finished() const {
        std::vector<std::uint8_t> bytes = bytes_;
        const auto size = static_cast<std::uint32_t>(bytes.size());
        bytes[0] = static_cast<std::uint8_t>(size >> 24);
        bytes[1] = static_cast<std::uint8_t>(size >> 16);
        bytes[2] = static_cast<std::uint8_t>(size >> 8);
        bytes[3] = static_cast<std::uint8_t>(size);
        return bytes;
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// An MPEG-4 descriptor of the elementary stream description: tag, length, payload.
std::vector<std::uint8_t> descriptor(std::uint8_t tag, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> bytes{tag};
    const auto length = static_cast<std::uint32_t>(payload.size());
    // The length always takes four bytes of 7 bits, each but the last with its high bit set: 300
    // becomes 0x80 0x80 0x82 0x2C.
    for (int shift = 21; shift > 0; shift -= 7)
        bytes.push_back(static_cast<std::uint8_t>(0x80 | ((length >> shift) & 0x7F)));
    bytes.push_back(static_cast<std::uint8_t>(length & 0x7F));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Box esds(const AacTrack& track) {
    std::vector<std::uint8_t> decoderConfig{0x40, 0x15, 0, 0x18, 0};  // AAC, audio; 6 KiB buffer
    const auto bitRate = static_cast<std::uint32_t>(track.bitRate);
    for (int round = 0; round < 2; ++round) {  // maximum, then average bit rate
        // Big-endian, four bytes each: 128000 becomes 00 01 F4 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            decoderConfig.push_back(static_cast<std::uint8_t>(bitRate >> shift));
    }
    const auto specific = descriptor(0x05, track.audioSpecificConfig);
    decoderConfig.insert(decoderConfig.end(), specific.begin(), specific.end());
    std::vector<std::uint8_t> stream{0, 1, 0};  // elementary stream 1, no flags
    const auto config = descriptor(0x04, decoderConfig);
    stream.insert(stream.end(), config.begin(), config.end());
    // The sync-layer configuration with its predefined value 0x02, as MPEG-4 files carry it.
    const auto sync = descriptor(0x06, {0x02});
    stream.insert(stream.end(), sync.begin(), sync.end());
    Box box("esds", 0);
    // The elementary stream descriptor wraps the decoder configuration and the sync-layer
    // configuration.
    box.raw(descriptor(0x03, stream));
    return box;
}

}  // namespace

Mp4AudioFileWriter::Mp4AudioFileWriter(int handle, AacTrack track)
    : handle_(handle), track_(std::move(track)) {}

// Returns 0 on success or the errno of the failed write, as every caller expects.
int Mp4AudioFileWriter::write(const std::vector<std::uint8_t>& bytes) {
    return writeAll(handle_, bytes.data(), bytes.size());
}

// The index. While recording: the track and its sample description without samples (they come
// in fragments), whose size does not depend on the duration. At the end: the usual sample
// tables over every frame, one chunk per fragment.
std::vector<std::uint8_t> Mp4AudioFileWriter::movieBox(std::uint32_t movieDuration,
                                                       bool fragmented) const {
    const auto rate = static_cast<std::uint32_t>(track_.sampleRate);
    Box movieHeader("mvhd", 0);
    // Creation and modification times 0, a timescale of 1000, the duration, rate 1.0 (16.16) and
    // volume 1.0 (8.8).
    movieHeader.u32(0).u32(0).u32(movieTimescale).u32(movieDuration).u32(0x10000).u16(0x100);
    // Reserved bytes, the matrix, pre-defined zeros, then the next track ID, 2, since the only
    // track is 1.
    movieHeader.zeros(10).unityMatrix().zeros(24).u32(2);
    Box trackHeader("tkhd", 3);  // enabled, in the movie
    // Times 0, track ID 1, a reserved word, the duration and 8 reserved bytes.
    trackHeader.u32(0).u32(0).u32(1).u32(0).u32(movieDuration).zeros(8);
    // Layer 0, alternate group 1, volume 1.0, the matrix, and width and height 0 for audio.
    trackHeader.u16(0).u16(1).u16(0x100).u16(0).unityMatrix().u32(0).u32(0);
    Box editList("elst", 0);
    // One edit that shows `movieDuration` milliseconds starting `encoderDelay` samples into the
    // media, at rate 1.0; in the header written at `begin` its duration is 0, which the reader
    // takes as writing cut short.
    editList.u32(1).u32(movieDuration).u32(static_cast<std::uint32_t>(track_.encoderDelay));
    editList.u32(0x10000);
    Box edits("edts");
    edits.add(editList);

    // While fragmented the movie box lists no samples; they are counted in the fragments instead.
    const auto frames = fragmented ? 0u : static_cast<std::uint32_t>(frameSizes_.size());
    Box mediaHeader("mdhd", 0);
    // In samples at the sample rate: 470 frames give 470 × 1024 = 481280, about 10.03 s at 48000
    // Hz.
    mediaHeader.u32(0).u32(0).u32(rate).u32(frames * samplesPerFrame);
    mediaHeader.u16(0x55C4).u16(0);  // language "und"
    Box handler("hdlr", 0);
    handler.u32(0).text("soun").zeros(12).text("SoundHandler").u8(0);
    Box soundHeader("smhd", 0);
    soundHeader.u32(0);
    // Flag 1 says the media data is in this same file, so no location follows.
    Box selfContained("url ", 1);
    Box references("dref", 0);
    references.u32(1).add(selfContained);
    Box dataInformation("dinf");
    dataInformation.add(references);

    Box audioEntry("mp4a");
    // Six reserved bytes, data reference index 1, eight reserved bytes, the channel count and a
    // sample size of 16 bits.
    audioEntry.zeros(6).u16(1).zeros(8).u16(static_cast<std::uint16_t>(track_.channels)).u16(16);
    // The rate is stored as 16.16 fixed point: 48000 becomes 0xBB800000.
    audioEntry.u32(0).u32(rate << 16).add(esds(track_));
    Box descriptions("stsd", 0);
    descriptions.u32(1).add(audioEntry);
    Box timeToSample("stts", 0);
    // One entry covers every frame, since all frames last 1024 samples.
    if (frames > 0)
        timeToSample.u32(1).u32(frames).u32(samplesPerFrame);
    else
        timeToSample.u32(0);
    // Runs of chunks with the same number of frames.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first chunk, frames
    if (!fragmented) {
        for (std::size_t i = 0; i < chunks_.size(); ++i) {
            // Chunks of 47, 47, 47 and 12 frames give two entries: chunk 1 with 47 frames and
            // chunk 4 with 12.
            if (runs.empty() || runs.back().second != chunks_[i].frames)
                runs.emplace_back(static_cast<std::uint32_t>(i + 1), chunks_[i].frames);
        }
    }
    Box sampleToChunk("stsc", 0);
    sampleToChunk.u32(static_cast<std::uint32_t>(runs.size()));
    for (const auto& [first, count] : runs)
        sampleToChunk.u32(first).u32(count).u32(1);
    Box sampleSizes("stsz", 0);
    // A default size of 0 means the size of each frame is listed.
    sampleSizes.u32(0).u32(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        sampleSizes.u32(frameSizes_[i]);
    Box chunkOffsets("co64", 0);
    // 64-bit chunk offsets, so positions in the file are not limited to 32 bits.
    chunkOffsets.u32(fragmented ? 0u : static_cast<std::uint32_t>(chunks_.size()));
    for (std::size_t i = 0; !fragmented && i < chunks_.size(); ++i)
        chunkOffsets.u64(chunks_[i].offset);
    Box sampleTable("stbl");
    sampleTable.add(descriptions).add(timeToSample).add(sampleToChunk).add(sampleSizes);
    sampleTable.add(chunkOffsets);
    Box mediaInformation("minf");
    mediaInformation.add(soundHeader).add(dataInformation).add(sampleTable);
    Box media("mdia");
    media.add(mediaHeader).add(handler).add(mediaInformation);
    Box track("trak");
    track.add(trackHeader).add(edits).add(media);
    Box movie("moov");
    movie.add(movieHeader).add(track);
    // The movie-extends box tells readers to look for fragments after the movie box.
    if (fragmented) {
        // Every sample of the fragments: description 1, one AAC frame long.
        Box trackDefaults("trex", 0);
        // Track 1, description 1, a default duration of 1024 samples, default size 0 and no flags.
        trackDefaults.u32(1).u32(1).u32(samplesPerFrame).u32(0).u32(0);
        Box movieExtends("mvex");
        movieExtends.add(trackDefaults);
        movie.add(movieExtends);
    }
    return movie.finished();
}

int Mp4AudioFileWriter::begin() {
    Box fileType("ftyp");
    // Major brand M4A, minor version 0x200, then four compatible brands of four characters each.
    fileType.text("M4A ").u32(0x200).text("M4A isomiso2iso6");
    const auto typeBytes = fileType.finished();
    if (const int error = write(typeBytes))
        return error;
    // The first movie box's position is kept so `finish` can retype it; `fileEnd_` tracks where
    // the next write lands.
    movieStart_ = typeBytes.size();
    const auto movie = movieBox(0, true);
    fileEnd_ = movieStart_ + movie.size();
    return write(movie);
}

int Mp4AudioFileWriter::addFrame(std::span<const std::uint8_t> frame) {
    pendingData_.insert(pendingData_.end(), frame.begin(), frame.end());
    frameSizes_.push_back(static_cast<std::uint32_t>(frame.size()));
    // At 48000 Hz this is 48000 / 1024 = 46, plus 1 = 47 frames, a little over one second.
    const auto framesPerFragment =
        static_cast<std::size_t>(track_.sampleRate / static_cast<int>(samplesPerFrame)) + 1;
    // `frameSizes_` holds every frame of the recording; `framesInFragments_` counts those already
    // written, so the difference is what is pending.
    return frameSizes_.size() - framesInFragments_ >= framesPerFragment ? writeFragment() : 0;
}

// One fragment: its index (the frames' sizes and where they start) and its media data, appended
// with one write. A file cut short after it plays up to its end.
int Mp4AudioFileWriter::writeFragment() {
    const auto pending = std::span(frameSizes_).subspan(framesInFragments_);
    if (pending.empty())
        return 0;
    // The index is built twice: the run's data offset depends on the index's own size, and that
    // size does not depend on the offset's value.
    const auto fragmentIndex = [&](std::uint32_t dataOffset) {
        Box fragmentHeader("mfhd", 0);
        fragmentHeader.u32(static_cast<std::uint32_t>(chunks_.size() + 1));
        Box trackFragmentHeader("tfhd", 0x020000);  // offsets count from this fragment's start
        trackFragmentHeader.u32(1);
        Box decodeTime("tfdt");
        // Version 1 with a 64-bit decode time: the number of frames in earlier fragments times
        // 1024.
        decodeTime.u32(0x01000000).u64(std::uint64_t{framesInFragments_} * samplesPerFrame);
        Box run("trun", 0x000201);  // a data offset and each frame's size
        run.u32(static_cast<std::uint32_t>(pending.size())).u32(dataOffset);
        for (const std::uint32_t size : pending)
            run.u32(size);
        Box trackFragment("traf");
        trackFragment.add(trackFragmentHeader).add(decodeTime).add(run);
        Box fragment("moof");
        fragment.add(fragmentHeader).add(trackFragment);
        return fragment.finished();
    };
    const auto indexSize = static_cast<std::uint32_t>(fragmentIndex(0).size());
    // The data offset counts from the start of the fragment index: past the index and the 8-byte
    // media data header to the first frame byte.
    std::vector<std::uint8_t> bytes = fragmentIndex(indexSize + 8);
    Box mediaData("mdat");
    mediaData.raw(pendingData_);
    const auto data = mediaData.finished();
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (const int error = write(bytes))
        return error;
    // The fragment index's position is kept for `finish`; the chunk offset is that of its first
    // frame byte in the file.
    fragmentStarts_.push_back(fileEnd_);
    chunks_.push_back({fileEnd_ + indexSize + 8, static_cast<std::uint32_t>(pending.size())});
    fileEnd_ += bytes.size();
    framesInFragments_ = frameSizes_.size();
    pendingData_.clear();
    return 0;
}

// The finished file is an ordinary one: the full index is appended, and the fragments' indexes
// and the first movie box become free space, so that every reader applies the edit list.
int Mp4AudioFileWriter::finish(std::int64_t inputFrames) {
    // The frames still pending become a last fragment, so every frame has a chunk.
    if (const int error = writeFragment())
        return error;
    // Milliseconds from input frames: 480000 frames at 48000 Hz give 10000.
    const auto movieDuration = static_cast<std::uint32_t>(
        std::llround(static_cast<double>(inputFrames) * movieTimescale / track_.sampleRate));
    if (const int error = write(movieBox(movieDuration, false)))
        return error;
    static constexpr std::uint8_t freeType[4] = {'f', 'r', 'e', 'e'};
    std::vector<std::uint64_t> replaced = fragmentStarts_;
    replaced.push_back(movieStart_);
    for (const std::uint64_t start : replaced) {
        // Overwrites the 4-byte type after each size field with "free": the boxes keep their sizes
        // and readers skip them.
        if (::pwrite(handle_, freeType, 4, static_cast<off_t>(start + 4)) != 4)
            return errno != 0 ? errno : EIO;
    }
    return 0;
}

namespace {

// Reads boxes of an MPEG-4 file held in memory.
struct BoxReader {
    // A reference: the reader must not outlive the string it reads.
    const std::string& bytes;

    // Reads big-endian; `at` throws `std::out_of_range` past the end, which `m4aDurationSeconds`
    // turns into an invalid file.
    std::uint64_t number(std::size_t at, int size) const {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value =
                value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
        return value;
    }

    // The payload [start, end) of the first box of `type` in [from, to).
    std::optional<std::pair<std::size_t, std::size_t>> find(std::size_t from, std::size_t to,
                                                            std::string_view type) const {
        while (from + 8 <= to) {
            std::uint64_t size = number(from, 4);
            std::size_t header = 8;
            // A size of 1 means a 64-bit size follows the type; a size of 0 is below the header
            // size and refused.
            if (size == 1) {
                size = number(from + 8, 8);
                header = 16;
            }
            // A box that is too small or runs past the range ends the search.
            if (size < header || from + size > to)
                return std::nullopt;
            if (bytes.compare(from + 4, 4, type) == 0)
                return std::pair{from + header, static_cast<std::size_t>(from + size)};
            from += static_cast<std::size_t>(size);
        }
        return std::nullopt;
    }

    // Descends one level per type into the first box of that type, starting from the whole buffer.
    std::optional<std::pair<std::size_t, std::size_t>> path(
        std::initializer_list<std::string_view> types) const {
        std::pair<std::size_t, std::size_t> range{0, bytes.size()};
        for (const auto type : types) {
            const auto found = find(range.first, range.second, type);
            if (!found)
                return std::nullopt;
            range = *found;
        }
        return range;
    }
};

// The top-level boxes of a file, read one at a time: the movie box (the index) and the samples
// each fragment's index lists; media data is passed over by its size.
struct FileIndex {
    std::string movie;  // empty when there is none
    std::uint64_t fragmentSamples = 0;
    bool complete = true;  // false when a box could not be read
};

FileIndex indexOf(std::ifstream& file) {
    FileIndex index;
    for (;;) {
        const std::streamoff start = file.tellg();
        unsigned char header[16];
        if (start < 0 || !file.read(reinterpret_cast<char*>(header), 8))
            return index;
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | header[i];
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8))
                return index;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | header[i];
        }
        // A size below 8, 0 included, cannot be stepped over, so the rest of the file is
        // unreadable.
        if (size < 8) {
            index.complete = false;
            return index;
        }
        const bool isMovie = std::memcmp(header + 4, "moov", 4) == 0;
        if (isMovie || std::memcmp(header + 4, "moof", 4) == 0) {
            // Movie and fragment boxes above 256 MiB are not read into memory.
            if (size > 256 * 1024 * 1024) {
                index.complete = false;
                return index;
            }
            std::string box(static_cast<std::size_t>(size), '\0');
            file.seekg(start);
            if (!file.read(box.data(), static_cast<std::streamsize>(size))) {
                index.complete = !isMovie;  // a fragment cut short by the end holds nothing
                return index;
            }
            if (isMovie) {
                index.movie = std::move(box);
            } else {
                const BoxReader reader{box};
                const auto run = reader.path({"moof", "traf", "trun"});
                if (!run) {
                    index.complete = false;
                    return index;
                }
                // The run's sample count follows its version and flags; each sample is one
                // 1024-sample frame.
                index.fragmentSamples += reader.number(run->first + 4, 4) * samplesPerFrame;
            }
        }
        // Other boxes, media data among them, are skipped by their size; at the end of the file
        // the next header read fails and the walk returns.
        file.seekg(start + static_cast<std::streamoff>(size));
    }
}

}  // namespace

Result<double, PlatformError> m4aDurationSeconds(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return PlatformError::fromErrno(errno, "cannot read " + path.string());
    const FileIndex index = indexOf(file);
    const std::string& bytes = index.movie;
    const BoxReader reader{bytes};
    const auto invalid = [&] {
        return PlatformError{"cannot read " + path.string() + ": not a complete M4A file"};
    };
    try {
        const auto movieHeader = reader.path({"moov", "mvhd"});
        const auto mediaHeader = reader.path({"moov", "trak", "mdia", "mdhd"});
        const auto sizes = reader.path({"moov", "trak", "mdia", "minf", "stbl", "stsz"});
        const auto editList = reader.path({"moov", "trak", "edts", "elst"});
        if (!index.complete || !movieHeader || !mediaHeader || !sizes || !editList)
            return invalid();
        // In a version-0 movie header the timescale follows the version, flags, creation time and
        // modification time.
        const auto movieScale = reader.number(movieHeader->first + 12, 4);
        const auto timescale = reader.number(mediaHeader->first + 12, 4);
        // After `finish` the fragment indexes are free space and only the movie box counts; in a
        // file cut short the movie box lists no frames and the fragments supply them.
        const auto samples =
            reader.number(sizes->first + 8, 4) * samplesPerFrame + index.fragmentSamples;
        // The edit list's version, flags and entry count come first, then the first edit's
        // duration and its media start.
        const auto shown = reader.number(editList->first + 8, 4);
        const auto skipped = reader.number(editList->first + 12, 4);
        if (timescale == 0 || movieScale == 0)
            return invalid();
        // What a player plays: the stored samples after the skipped ones, up to the edit's end
        // (none when the edit's duration is 0: the writing was cut short).
        const double stored =
            (static_cast<double>(samples) - static_cast<double>(samples > 0 ? skipped : 0)) /
            static_cast<double>(timescale);
        if (shown == 0)
            return std::max(stored, 0.0);
        return std::clamp(stored, 0.0,
                          static_cast<double>(shown) / static_cast<double>(movieScale));
    } catch (const std::out_of_range&) {
        return invalid();
    }
}

}  // namespace orvane::tapcorder
