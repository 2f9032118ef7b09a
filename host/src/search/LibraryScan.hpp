#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Result.hpp"
#include "search/SearchIndex.hpp"

namespace orvane {

// A recording folder of the data folder and the stamp of its transcript.
struct RecordingTranscript {
    std::string folder;
    TranscriptStamp stamp;
};

// Reads the library below an open data folder the way its recordings list does: every folder
// directly under it except hidden ones and the projects folder is a recording; its transcript is
// the first file in directory order named after the folder plus ".txt", or whose name contains
// "transcribe" or "transcription". Nothing is reached through a link. Errors are errno values.
Result<std::vector<RecordingTranscript>, int> scanLibrary(int dataFolder);

// The same for one folder: nothing when it is no recording folder (gone, hidden, a link).
std::optional<RecordingTranscript> scanRecording(int dataFolder, const std::string& folder);

// The transcript's text, at most `limit` bytes of it.
Result<std::string, int> readTranscript(int dataFolder, const RecordingTranscript& recording,
                                        std::size_t limit);

}  // namespace orvane
