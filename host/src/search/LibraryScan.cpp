/*
 * Lists the recording folders directly under an open data folder, finds each one's transcript
 * file, and reads a transcript's bytes up to a limit. Every path is opened relative to a
 * descriptor with O_NOFOLLOW, and forEachEntry does the listing both for the data folder and for
 * each recording folder. scanLibrary gathers the folder names first and then calls scanRecording
 * for each. readTranscript opens the folder and file named by a RecordingTranscript again, so the
 * file may have changed since it was scanned.
 */
#include "search/LibraryScan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/UniqueFd.hpp"

namespace orvane {
namespace {

constexpr std::string_view kProjectsFolder = "Проекты";

bool isTranscriptName(const std::string& folder, const std::string& file) {
    return file == folder + ".txt" || file.find("transcribe") != std::string::npos ||
           file.find("transcription") != std::string::npos;
}

// Example: 2 s and 5 ns give 2000000005.
long long nanoseconds(const struct timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

// Calls `visit` with the name and type of each entry of an open folder but "." and "..".
template <typename Visit>
int forEachEntry(int folder, Visit visit) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and the caller's descriptor stays open.
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (entries == nullptr) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        return error;
    }
    // The copy shares the position of the descriptor it was made from: start at the top.
    ::rewinddir(entries);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr) {
            // readdir returns null both at the end and on failure. errno is cleared before each
            // call to tell them apart, so 0 here means the listing was complete.
            error = errno;
            break;
        }
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // Some file systems leave the type unknown, and it is then read without following a link.
        // Anything that is neither a folder nor a regular file counts as a link, and if that read
        // fails the type stays unknown.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        // A false from visit ends the listing early, with no error.
        if (!visit(name, type))
            break;
    }
    ::closedir(entries);
    return error;
}

}  // namespace

std::optional<RecordingTranscript> scanRecording(int dataFolder, const std::string& folder) {
    // These checks keep a name from reaching past the one level under the data folder, into a
    // hidden folder, or into the projects folder.
    if (folder.empty() || folder.front() == '.' || folder == kProjectsFolder ||
        folder.find('/') != std::string::npos)
        return std::nullopt;
    UniqueFd recording(
        ::openat(dataFolder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!recording.valid())
        return std::nullopt;
    RecordingTranscript found{folder, {}};
    forEachEntry(recording.get(), [&](const std::string& name, unsigned char type) {
        // Folders, hidden files and files not named as transcripts are skipped; returning true
        // goes on to the next entry.
        if (type == DT_DIR || name.front() == '.' || !isTranscriptName(folder, name))
            return true;
        struct stat status {};
        // The type is checked once more with fstatat, which also gives the size and modification
        // time for the stamp; a link or anything but a regular file is passed over.
        if (::fstatat(recording.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            return true;
        found.stamp = TranscriptStamp{name, static_cast<long long>(status.st_size),
                                      nanoseconds(status.st_mtim)};
        // The first match in directory order wins and ends the listing.
        return false;
    });
    // A recording without any transcript still comes back, with an empty stamp.
    return found;
}

Result<std::vector<RecordingTranscript>, int> scanLibrary(int dataFolder) {
    std::vector<std::string> folders;
    // Only entries reported as folders count, so a link to a folder is left out. A folder that
    // vanishes before scanRecording opens it is dropped there.
    const int error = forEachEntry(dataFolder, [&](const std::string& name, unsigned char type) {
        if (type == DT_DIR && name.front() != '.' && name != kProjectsFolder)
            folders.push_back(name);
        return true;
    });
    if (error != 0)
        return error;
    std::vector<RecordingTranscript> recordings;
    recordings.reserve(folders.size());
    for (const std::string& folder : folders) {
        if (auto recording = scanRecording(dataFolder, folder))
            recordings.push_back(std::move(*recording));
    }
    return recordings;
}

Result<std::string, int> readTranscript(int dataFolder, const RecordingTranscript& recording,
                                        std::size_t limit) {
    UniqueFd folder(::openat(dataFolder, recording.folder.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return errno;
    UniqueFd file(::openat(folder.get(), recording.stamp.fileName.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return errno;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    std::string text;
    // The buffer is sized from the file's current size, capped by limit: a 400-byte file with
    // limit 1000 gets 400 bytes, and a 5000-byte one gets 1000.
    text.resize(std::min(limit, static_cast<std::size_t>(status.st_size)));
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        // A file that shrank after fstat ends the loop early, and the text is cut to what was
        // read.
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
}

}  // namespace orvane
