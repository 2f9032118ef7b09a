#pragma once

#include <filesystem>

namespace orvane::tapcorder {

// Writes meta.json ({"duration":seconds}, compact) into the folder atomically: a temporary
// file that then replaces the target. Returns whether it worked.
bool writeRecordingMeta(const std::filesystem::path& folder, double durationSeconds);

}  // namespace orvane::tapcorder
