/*
 * Writes meta.json atomically: the JSON text is built, written into a new partial file, synced and
 * closed, and then renamed over the target. Any failing step removes the partial file and returns
 * false, leaving an existing meta.json untouched.
 */
#include "Tapcorder/RecordingMeta.hpp"

#include <stdio.h>
#include <unistd.h>

#include "TapcorderKit/NewFile.hpp"
#include "common/JsonText.hpp"

namespace orvane::tapcorder {

bool writeRecordingMeta(const std::filesystem::path& folder, double durationSeconds) {
    const auto text = JsonObjectWriter().add("duration", durationSeconds).finish();
    if (!text)
        return false;
    const auto target = folder / "meta.json";
    const auto temporary = partialNameFor(target);
    const auto created = createNewFile(temporary);
    if (!created)
        return false;
    const int handle = created.value();
    bool written = writeAll(handle, text->data(), text->size()) == 0;
    // Each step runs even after an earlier one failed, so the handle is always synced and closed,
    // while written keeps whether all of them succeeded.
    written = ::fsync(handle) == 0 && written;
    written = ::close(handle) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace orvane::tapcorder
