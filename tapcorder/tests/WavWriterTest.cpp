/*
 * Tests WavWriter against the bytes it puts on disk: the 44-byte header, little-endian samples,
 * and size fields patched by finalize or updateHeaderSizes. Further cases cover refusal after
 * finalize, the header's size ceiling, existing files and links, system error text, and frame
 * alignment after a partial write. WavWriterTestAccess reaches into the writer so the size limit
 * and write failures can be produced without writing gigabytes or filling a disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "TapcorderKit/WavWriter.hpp"
#include "support/AudioTestFiles.hpp"

namespace orvane::tapcorder {

// setDataBytesWritten moves the byte counter directly, so a test can start just below
// maxDataBytes. handle exposes the file descriptor, so a test can redirect it with dup2.
struct WavWriterTestAccess {
    static void setDataBytesWritten(WavWriter& writer, std::uint32_t bytes) {
        writer.dataBytesWritten_ = bytes;
    }
    static int handle(const WavWriter& writer) { return writer.handle_; }
};

namespace {

using testing::TemporaryFolder;

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Assembles a little-endian 32-bit value from four bytes; at() throws if the file is too short.
std::uint32_t le32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes.at(offset)) |
           static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 |
           static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

// Turns a creation failure into an exception carrying its text, so the test stops there.
WavWriter makeWriter(const std::filesystem::path& path) {
    auto created = WavWriter::create(path, 48000, 2, 16);
    if (!created)
        throw std::runtime_error(created.error().text);
    return std::move(created.value());
}

// True only when the failure holds a WavWriterError equal to expected. Success or any other
// alternative, such as PlatformError, gives false.
bool failedWith(const Status<WavWriterFailure>& status, WavWriterError expected) {
    if (status.ok())
        return false;
    const auto* own = std::get_if<WavWriterError>(&status.error());
    return own != nullptr && *own == expected;
}

TEST(WavWriter, WritesTheCanonicalHeaderWithZeroSizes) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    // Byte rate is 48000 × 2 channels × 2 bytes = 192000 (0x2EE00), and block align is 2 × 2 = 4.
    // Both size fields stay zero until a patch.
    const std::vector<std::uint8_t> expected = {'R',  'I',  'F',  'F',  0,   0,   0,   0,
                                                'W',  'A',  'V',  'E',  'f', 'm', 't', ' ',
                                                16,   0,    0,    0,     // format chunk size
                                                1,    0,    2,    0,     // PCM, 2 channels
                                                0x80, 0xBB, 0x00, 0x00,  // 48000 frames per second
                                                0x00, 0xEE, 0x02, 0x00,  // byte rate 192000
                                                4,    0,    16,   0,     // block align 4, 16 bits
                                                'd',  'a',  't',  'a',  0,   0,   0,   0};
    EXPECT_EQ(readBytes(path), expected);
}

TEST(WavWriter, FinalizeWithoutSamplesGivesAnEmptyWav) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    ASSERT_TRUE(writer.finalize().ok());
    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 44u);
    // The RIFF size is 36 plus the data bytes, so an empty recording gives 36.
    EXPECT_EQ(le32At(bytes, 4), 36u);
    EXPECT_EQ(le32At(bytes, 40), 0u);
    EXPECT_TRUE(writer.isFinalized());
}

TEST(WavWriter, AppendsLittleEndianSamplesAndPatchesBothSizes) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    // Eight samples are 16 bytes; -2 becomes FE FF and -32768 becomes 00 80.
    const std::vector<std::int16_t> samples = {-2, 32767, 0, 1, -32768, 256, 7, -7};
    ASSERT_TRUE(writer.append(samples).ok());
    // An empty append succeeds and adds nothing.
    ASSERT_TRUE(writer.append({}).ok());
    EXPECT_EQ(writer.dataBytesWritten(), 16u);
    ASSERT_TRUE(writer.finalize().ok());

    const auto bytes = readBytes(path);
    // 44 + 16 = 60 bytes on disk, and RIFF size 36 + 16 = 52.
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(le32At(bytes, 4), 52u);
    EXPECT_EQ(le32At(bytes, 40), 16u);
    const std::vector<std::uint8_t> data(bytes.begin() + 44, bytes.end());
    const std::vector<std::uint8_t> expected = {0xFE, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00,
                                                0x00, 0x80, 0x00, 0x01, 0x07, 0x00, 0xF9, 0xFF};
    EXPECT_EQ(data, expected);
}

TEST(WavWriter, RefusesEverythingAfterFinalize) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    const std::vector<std::int16_t> samples = {1, 2, 3, 4};
    ASSERT_TRUE(writer.append(samples).ok());
    ASSERT_TRUE(writer.finalize().ok());
    const auto finalized = readBytes(path);

    EXPECT_TRUE(failedWith(writer.finalize(), WavWriterError::writeAfterFinalize));
    EXPECT_TRUE(failedWith(writer.append(samples), WavWriterError::writeAfterFinalize));
    EXPECT_TRUE(failedWith(writer.append({}), WavWriterError::writeAfterFinalize));
    // None of the refused calls may change the finalized file.
    EXPECT_EQ(readBytes(path), finalized);
    EXPECT_EQ(describe(WavWriterFailure{WavWriterError::writeAfterFinalize}), "writeAfterFinalize");
}

TEST(WavWriter, StopsAtTheLargestSizeTheHeaderCanHold) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    // Four bytes below the limit: three samples (6 bytes) overflow it, while two (4 bytes) reach
    // it exactly. Only the counter is moved, so the file itself stays at its 44-byte header.
    constexpr auto nearlyFull = static_cast<std::uint32_t>(WavWriter::maxDataBytes - 4);
    WavWriterTestAccess::setDataBytesWritten(writer, nearlyFull);

    const std::vector<std::int16_t> tooMany = {1, 2, 3};
    EXPECT_TRUE(failedWith(writer.append(tooMany), WavWriterError::fileSizeExceeded));
    EXPECT_EQ(writer.dataBytesWritten(), nearlyFull);
    // The refused append wrote nothing.
    EXPECT_EQ(std::filesystem::file_size(path), 44u);

    const std::vector<std::int16_t> fits = {1, 2};
    ASSERT_TRUE(writer.append(fits).ok());
    EXPECT_EQ(writer.dataBytesWritten(), WavWriter::maxDataBytes);
    ASSERT_TRUE(writer.finalize().ok());
    const auto bytes = readBytes(path);
    // The RIFF field reads 0xFFFFFFFF, so maxDataBytes + 36 fills all 32 bits.
    EXPECT_EQ(le32At(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32At(bytes, 40), WavWriter::maxDataBytes);
}

// An earlier recording is never emptied, and a link is never written through.
TEST(WavWriter, RefusesAnExistingFileOrLink) {
    TemporaryFolder folder;
    const auto existing = folder.path() / "audio.wav";
    // 10000 bytes, so any truncation by create would be visible.
    std::ofstream(existing) << std::string(10000, 'x');
    const auto target = folder.path() / "elsewhere.wav";
    std::ofstream(target) << "keep";
    const auto link = folder.path() / "link.wav";
    std::filesystem::create_symlink(target, link);
    const auto dangling = folder.path() / "dangling.wav";
    std::filesystem::create_symlink(folder.path() / "nothing.wav", dangling);

    // A regular file, a link to an existing file, and a dangling link must all be refused.
    for (const auto& path : {existing, link, dangling}) {
        const auto created = WavWriter::create(path, 48000, 2, 16);
        ASSERT_FALSE(created.ok()) << path;
        EXPECT_NE(created.error().text.find("File exists"), std::string::npos)
            << created.error().text;
    }
    EXPECT_EQ(std::filesystem::file_size(existing), 10000u);
    EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nothing.wav"));
}

// What a crash leaves behind plays up to the last patch, and appending goes on after it.
TEST(WavWriter, PatchesTheSizesWhileAppending) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    const std::vector<std::int16_t> four = {1, 2, 3, 4};
    ASSERT_TRUE(writer.append(four).ok());
    // Patches after the first 8 bytes; the next append is on disk but not yet in the header.
    ASSERT_TRUE(writer.updateHeaderSizes().ok());
    ASSERT_TRUE(writer.append(four).ok());

    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 60u);
    // RIFF size 36 + 8 and data size 8, even though the file already holds 16 data bytes.
    EXPECT_EQ(le32At(bytes, 4), 44u);
    EXPECT_EQ(le32At(bytes, 40), 8u);
    ASSERT_TRUE(writer.finalize().ok());
    EXPECT_EQ(le32At(readBytes(path), 40), 16u);
    // Patching after finalize is refused.
    EXPECT_FALSE(writer.updateHeaderSizes().ok());
}

TEST(WavWriter, ReportsFileErrorsWithTheSystemText) {
    TemporaryFolder folder;
    auto missingFolder = WavWriter::create(folder.path() / "missing" / "audio.wav", 48000, 2, 16);
    ASSERT_FALSE(missingFolder.ok());
    EXPECT_NE(missingFolder.error().text.find("No such file or directory"), std::string::npos);

    auto fullDisk = makeWriter(folder.path() / "audio.wav");
    // Writes to /dev/full fail with ENOSPC. dup2 puts it under the writer's descriptor number, so
    // the writer's next write hits it.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, WavWriterTestAccess::handle(fullDisk)), 0);
    ::close(full);
    const std::vector<std::int16_t> two = {1, 2};
    const auto failed = fullDisk.append(two);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(describe(failed.error()).find("No space left on device"), std::string::npos);
}

// A write that stops part-way (here at the file size limit) must not leave half a frame behind:
// the next append would otherwise shift every later sample by a channel.
TEST(WavWriter, KeepsFramesAlignedAfterAPartialWrite) {
    TemporaryFolder folder;
    const auto path = folder.path() / "audio.wav";
    auto writer = makeWriter(path);
    // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit small = original;
    // Room for 10 data bytes, which is two and a half 4-byte frames of the 16 bytes appended. The
    // writer must end with zero counted bytes and a 44-byte file.
    small.rlim_cur = 44 + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::vector<std::int16_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto failed = writer.append(eight);
    // The limit is restored before any assertion can return from the test.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(std::holds_alternative<PlatformError>(failed.error()));
    EXPECT_EQ(writer.dataBytesWritten(), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), 44u);

    const std::vector<std::int16_t> two = {9, 10};
    ASSERT_TRUE(writer.append(two).ok());
    ASSERT_TRUE(writer.finalize().ok());
    const auto bytes = readBytes(path);
    // 44 + 4: the two new samples start right after the header, with the first byte being 9.
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[44], 9);
    EXPECT_EQ(le32At(bytes, 40), 4u);
}

}  // namespace
}  // namespace orvane::tapcorder
