/*
 * Serves files below one folder. open canonicalizes the folder once. openFile maps a decoded
 * request path into it, refuses anything that resolves outside, and returns an open descriptor
 * with size, modification time and media type. Every refusal is the same 404, so a client cannot
 * tell a forbidden path from a missing one.
 */
#include "MakerServer/StaticFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace orvane::server {
namespace fs = std::filesystem;

namespace {

HttpFailure notFound() {
    return {404, "Not found"};
}

// True only for paths strictly below root. The byte after the root prefix must be '/', so
// "/srv/ui" does not admit "/srv/uifoo", and the root itself is not within.
bool isWithin(const fs::path& root, const fs::path& candidate) {
    const std::string rootText = root.string();
    const std::string text = candidate.string();
    return text.size() > rootText.size() && text.compare(0, rootText.size(), rootText) == 0 &&
           text[rootText.size()] == '/';
}

}  // namespace

Result<StaticFolder, std::string> StaticFolder::open(const std::string& folder) {
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root, error))
        return "not a readable folder: " + folder;
    return StaticFolder(root);
}

Result<OpenedFile, HttpFailure> StaticFolder::openFile(const std::string& relativePath) const {
    // A NUL byte would cut the path short at the system calls, so it is refused before any path
    // work.
    if (relativePath.find('\0') != std::string::npos)
        return notFound();
    fs::path relative = fs::path(relativePath).relative_path();
    for (const fs::path& part : relative) {
        if (part == "..")
            return notFound();
    }
    std::error_code error;
    // canonical resolves links, so a link pointing out of the folder is caught by isWithin. It
    // also fails for a missing file.
    const fs::path resolved = fs::canonical(root_ / relative, error);
    if (error || !isWithin(root_, resolved) || !fs::is_regular_file(resolved, error))
        return notFound();

    // The file is opened on the resolved path that was checked, and its size read from it.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return notFound();
    // The descriptor is owned from here on, so the fstat failure below still closes it.
    auto owned = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return notFound();
    return OpenedFile{std::move(owned), static_cast<std::uint64_t>(status.st_size), status.st_mtim,
                      contentTypeFor(resolved.filename().string())};
}

std::string contentTypeFor(const std::string& fileName) {
    static const std::map<std::string, std::string> kTypes{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
        {".sig", "text/plain; charset=utf-8"},
        {".dmg", "application/x-apple-diskimage"},
    };
    const std::string extension = fs::path(fileName).extension().string();
    const auto found = kTypes.find(extension);
    return found != kTypes.end() ? found->second : "application/octet-stream";
}

}  // namespace orvane::server
