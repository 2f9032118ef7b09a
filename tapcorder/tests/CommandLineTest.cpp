/*
 * Tests the helper's command line and its control input. A table checks how parseCommandLine
 * chooses between printing the version, printing usage, or recording into a folder, and isStopLine
 * is checked against padded and altered lines. HelperRun drives whole runs against a test platform
 * that records its calls. Each run is checked through its JSON event lines, exit code and error
 * text, and through the files left in the target folder. A successful run ends with audio.m4a and
 * meta.json in place, while a failed finish keeps audio.wav.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "Tapcorder/CommandLine.hpp"
#include "Tapcorder/ControlInput.hpp"
#include "support/AudioTestFiles.hpp"
#include "support/HelperRun.hpp"
#include "support/RecorderTestSupport.hpp"

namespace orvane::tapcorder {
namespace {

using testing::HelperRun;

// Reads the whole file as bytes. A missing file gives an empty string, because the stream fails at
// once.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A path as the event lines write it: every slash escaped.
std::string slashesEscaped(std::string path) {
    // Each insert puts the backslash at `at` and moves the slash to at+1, so stepping by 2 resumes
    // after it. For example, "/tmp/a" becomes "\/tmp\/a".
    for (std::size_t at = 0; (at = path.find('/', at)) != std::string::npos; at += 2)
        path.insert(at, "\\");
    return path;
}

// One row of the table: a name that becomes the test's name, the arguments without a program name,
// and the expected Invocation.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    Invocation expected;
};

class CommandLineArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineArguments, AreUnderstood) {
    const Invocation invocation = parseCommandLine(GetParam().arguments);
    // The chosen alternative must match first. Only RecordInto carries data, its folder, which is
    // compared next.
    ASSERT_EQ(invocation.index(), GetParam().expected.index());
    if (const auto* record = std::get_if<RecordInto>(&invocation)) {
        EXPECT_EQ(record->folder, std::get<RecordInto>(GetParam().expected).folder);
    }
}

// --version wins wherever it appears, even as the value after --out. The first --out takes the
// next argument verbatim, whatever it is. A trailing --out, or no --out at all, gives usage.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineArguments,
    ::testing::Values(
        ArgumentCase{"Version", {"--version"}, PrintVersion{}},
        ArgumentCase{"VersionWinsOverOut", {"--out", "/tmp/x", "--version"}, PrintVersion{}},
        ArgumentCase{"VersionAsTheFolderStillWins", {"--out", "--version"}, PrintVersion{}},
        ArgumentCase{"Nothing", {}, PrintUsage{}},
        ArgumentCase{"OutLast", {"x", "--out"}, PrintUsage{}},
        ArgumentCase{"OnlyOtherArguments", {"-o", "/tmp/x"}, PrintUsage{}},
        ArgumentCase{"Out", {"--out", "/tmp/rec"}, RecordInto{"/tmp/rec"}},
        ArgumentCase{"FirstOutWins", {"--out", "a", "--out", "b"}, RecordInto{"a"}},
        ArgumentCase{"FolderTakenVerbatim", {"-v", "--out", "--out", "z"}, RecordInto{"--out"}},
        ArgumentCase{"RelativeAndBlank", {"--out", " my rec "}, RecordInto{" my rec "}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct LineCase {
    const char* line;
    bool stops;
};

TEST(ControlLines, OnlyTheTrimmedWordStopStops) {
    // Only surrounding whitespace is dropped: space, tab, CR, LF, VT and FF. The match is
    // case-sensitive and must cover the whole word.
    const std::vector<LineCase> cases = {
        {"stop\n", true},     {"stop\r\n", true},       {"stop", true},
        {"  stop\t\n", true}, {"\v stop \f\r\n", true}, {"STOP\n", false},
        {"Stop\n", false},    {"stop now\n", false},    {"\n", false},
        {"", false},          {"st op\n", false},       {"stopstop\n", false},
    };
    for (const auto& [line, stops] : cases)
        EXPECT_EQ(isStopLine(line), stops) << "line: \"" << line << "\"";
}

TEST(HelperCommandLine, VersionWithOutPrintsOnlyTheVersionAndCreatesNothing) {
    testing::TemporaryFolder folder;
    const auto target = folder.path() / "rec";
    auto platform = testing::platformWithMicrophone();
    // Even with a folder given, --version creates no folder and makes no platform call.
    HelperRun run({"--out", target.string(), "--version"}, platform);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.remainingLines(), std::vector<std::string>{"tapcorder 0.1.0"});
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(platform->calls().empty());
}

TEST(HelperCommandLine, BadArgumentsPrintUsageAndCreateNothing) {
    // Both no arguments and a trailing --out exit with 1, print usage on standard error and print
    // nothing on standard output.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"x", "--out"}}) {
        HelperRun run(arguments, testing::platformWithMicrophone());
        EXPECT_EQ(run.exitCode(), 1);
        EXPECT_TRUE(run.remainingLines().empty());
        EXPECT_EQ(run.errorText(), "usage: --out <folder>\n");
    }
}

// Reads the run's events up to its end: started, levels, and the final line.
struct EventStream {
    std::vector<std::string> lines;
    int exitCode = -1;
};

// Collects every line still to come, then the exit code.
EventStream finish(HelperRun& run) {
    EventStream stream;
    stream.lines = run.remainingLines();
    stream.exitCode = run.exitCode();
    return stream;
}

TEST(HelperCommandLine, ClosingInputRightAfterStartedFinishesAtOnce) {
    testing::TemporaryFolder folder;
    // A nested target that does not exist yet checks that missing parent folders are made. The
    // second --out must be ignored.
    const auto target = folder.path() / "a" / "b";
    HelperRun run({"--out", target.string(), "--out", (folder.path() / "other").string()},
                  testing::platformWithMicrophone());
    ASSERT_EQ(run.nextLine(), "{\"type\":\"started\"}");
    // Closing standard input right after started ends the recording as a stop does, with a
    // duration of zero.
    run.closeInput();
    const EventStream stream = finish(run);

    EXPECT_EQ(stream.exitCode, 0);
    ASSERT_FALSE(stream.lines.empty());
    // The stop may be seen before the first level event; any level before it carries zeros.
    for (std::size_t i = 0; i + 1 < stream.lines.size(); ++i)
        EXPECT_EQ(stream.lines[i], "{\"type\":\"level\",\"mic\":0,\"system\":0,\"t\":0}");
    const std::string escaped = slashesEscaped((target / "audio.m4a").string());
    // The done line carries the M4A path with its slashes escaped and a time of 0.
    EXPECT_EQ(stream.lines.back(), "{\"type\":\"done\",\"path\":\"" + escaped + "\",\"t\":0}");
    EXPECT_TRUE(std::filesystem::exists(target / "audio.m4a"));
    // The WAV is gone once the M4A has been made.
    EXPECT_FALSE(std::filesystem::exists(target / "audio.wav"));
    EXPECT_EQ(readText(target / "meta.json"), "{\"duration\":0}");
    // The folder named by the second --out is never created.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "other"));
}

TEST(HelperCommandLine, IgnoresOtherControlLinesAndStopsOnTheBlankedWord) {
    testing::TemporaryFolder folder;
    auto platform = testing::platformWithMicrophone();
    HelperRun run({"--out", folder.path().string()}, platform);
    ASSERT_EQ(run.nextLine(), "{\"type\":\"started\"}");
    // The stop word split across two writes still forms the line "stop please", which must not
    // stop the run.
    run.writeInput("STOP\nstop now\n\n   \r\nsto");
    run.writeInput("p please\n");

    // Audio arrives while the ignored lines are read; levels keep coming and nothing ends.
    std::vector<testing::TestBuffer> audio{{1, std::vector<float>(4800, 0.5f)},
                                           {2, std::vector<float>(9600, 0.25f)}};
    ASSERT_EQ(testing::deliver(*platform, audio), 1);
    int levels = 0;
    // Recording must go on past the ignored lines: four more level lines arrive, and none of them
    // is a done line.
    while (levels < 4) {
        const auto line = run.nextLine();
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->rfind("{\"type\":\"level\"", 0), 0u) << *line;
        ++levels;
    }
    // The whitespace around stop is trimmed, so this line ends the run.
    run.writeInput("  stop\t\r\n");
    const EventStream stream = finish(run);
    EXPECT_EQ(stream.exitCode, 0);
    ASSERT_FALSE(stream.lines.empty());
    EXPECT_NE(stream.lines.back().find("\"type\":\"done\""), std::string::npos);
    // The recorded time of 0.1 s appears both in the done line and in meta.json.
    EXPECT_NE(stream.lines.back().find("\"t\":0.1}"), std::string::npos);
    EXPECT_EQ(readText(folder.path() / "meta.json"), "{\"duration\":0.1}");
}

TEST(HelperCommandLine, RelativeFolderIsResolvedAgainstTheCurrentDirectory) {
    testing::TemporaryFolder folder;
    const auto previous = std::filesystem::current_path();
    // The working directory changes for the whole process, so it is restored before any
    // expectation is checked.
    std::filesystem::current_path(folder.path());
    // A folder name that looks like an option is taken as a relative path.
    HelperRun run({"--out", "--dashed"}, testing::platformWithMicrophone());
    run.closeInput();
    const EventStream stream = finish(run);
    std::filesystem::current_path(previous);
    EXPECT_EQ(stream.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "--dashed" / "audio.m4a"));
    // The done line gives the resolved path, which ends in the escaped relative name.
    EXPECT_NE(stream.lines.back().find("\\/--dashed\\/audio.m4a"), std::string::npos);
}

TEST(HelperFailures, StartFailureWritesExactlyOneErrorLine) {
    testing::TemporaryFolder folder;
    auto platform = testing::platformWithMicrophone();
    // With no devices the start fails: exactly one error line, no started line, and exit code 1.
    platform->devices.clear();
    HelperRun run({"--out", folder.path().string()}, platform);
    const EventStream stream = finish(run);
    EXPECT_EQ(stream.exitCode, 1);
    EXPECT_EQ(stream.lines, std::vector<std::string>{
                                "{\"type\":\"error\",\"message\":\"no usable built-in microphone "
                                "found\"}"});
}

TEST(HelperFailures, FolderThatCannotBeCreatedWritesOneErrorLine) {
    testing::TemporaryFolder folder;
    // A plain file where a folder is needed makes folder creation fail with the system's "Not a
    // directory" text, before any platform call.
    std::ofstream(folder.path() / "file") << "in the way";
    auto platform = testing::platformWithMicrophone();
    HelperRun run({"--out", (folder.path() / "file" / "rec").string()}, platform);
    const EventStream stream = finish(run);
    EXPECT_EQ(stream.exitCode, 1);
    ASSERT_EQ(stream.lines.size(), 1u);
    EXPECT_EQ(stream.lines[0].rfind("{\"type\":\"error\",\"message\":\"cannot create folder ", 0),
              0u);
    EXPECT_NE(stream.lines[0].find("Not a directory"), std::string::npos);
    EXPECT_TRUE(platform->calls().empty());
}

// Something that takes the M4A file's name while recording is not replaced either.
TEST(HelperFailures, FinishFailureWritesErrorNotDoneAndKeepsTheWav) {
    testing::TemporaryFolder folder;
    HelperRun run({"--out", folder.path().string()}, testing::platformWithMicrophone());
    ASSERT_EQ(run.nextLine(), "{\"type\":\"started\"}");
    // A non-empty directory at audio.m4a, created after started, blocks the conversion, since an
    // existing destination is never replaced.
    std::filesystem::create_directories(folder.path() / "audio.m4a" / "occupied");
    run.writeInput("stop\n");
    const EventStream stream = finish(run);
    EXPECT_EQ(stream.exitCode, 1);
    ASSERT_FALSE(stream.lines.empty());
    EXPECT_EQ(stream.lines.back().rfind("{\"type\":\"error\",\"message\":\"finish failed: ", 0),
              0u);
    for (const auto& line : stream.lines)
        EXPECT_EQ(line.find("\"done\""), std::string::npos);
    // When finishing fails, the WAV survives and no meta.json is written.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "audio.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "meta.json"));
}

// A folder that already holds a recording is refused before anything is captured; what is there
// stays as it was.
TEST(HelperFailures, AFolderWithARecordingIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        bool link;
    };
    // A dangling symbolic link named audio.wav is refused too, even though its target does not
    // exist.
    for (const auto& [name, link] :
         {Case{"audio.wav", false}, Case{"audio.m4a", false}, Case{"audio.wav", true}}) {
        testing::TemporaryFolder folder;
        const auto existing = folder.path() / name;
        if (link)
            std::filesystem::create_symlink(folder.path() / "elsewhere", existing);
        else
            std::ofstream(existing) << "an earlier recording";
        auto platform = testing::platformWithMicrophone();
        HelperRun run({"--out", folder.path().string()}, platform);
        const EventStream stream = finish(run);
        EXPECT_EQ(stream.exitCode, 1) << name;
        const std::string escaped = slashesEscaped(folder.path().string());
        EXPECT_EQ(stream.lines,
                  std::vector<std::string>{"{\"type\":\"error\",\"message\":\"cannot record into " +
                                           escaped + ": " + name + " already exists\"}"});
        EXPECT_TRUE(platform->calls().empty());
        // A link's target does not exist, so only the regular files are read back.
        if (!link) {
            EXPECT_EQ(readText(existing), "an earlier recording");
        }
        // The folder still holds only the one entry made above.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
}  // namespace orvane::tapcorder
