/*
 * Lists a process and its descendants. It reads the parent id of every numeric /proc entry into
 * pairs, then grows a list from the root until a full pass adds nothing.
 */
#include "native_recorder/ProcessTree.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace orvane {
namespace {

// The parent of a process from /proc/PID/stat, or none when it cannot be read. The command name
// in parentheses may hold spaces and parentheses itself: the fields after it follow its last ')'.
std::optional<std::int64_t> parentOf(const std::filesystem::path& processFolder) {
    std::ifstream stat(processFolder / "stat");
    // A stat file that cannot be opened reads as empty text, which has no ')' and so gives none.
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    // After the name come the state field and then the parent id, read in that order.
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string state;
    std::int64_t parent = 0;
    if (!(fields >> state >> parent))
        return std::nullopt;
    return parent;
}

std::optional<std::int64_t> processId(const std::string& name) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // Names that are not wholly a number, such as self, are skipped.
    if (error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return id;
}

}  // namespace

std::vector<std::int64_t> processTree(std::int64_t root) {
    std::vector<std::pair<std::int64_t, std::int64_t>> parents;  // (process, parent)
    std::error_code error;
    // Because of the error code, an unreadable /proc gives no pairs instead of throwing, and the
    // result is just the root.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto id = processId(entry.path().filename().string());
        if (!id)
            continue;
        if (const auto parent = parentOf(entry.path()))
            parents.emplace_back(*id, *parent);
    }
    std::vector<std::int64_t> tree{root};
    // /proc does not list parents first, so passes repeat. If 12's parent is 11 and 11's parent is
    // the root 10, but 12 comes first, then 11 joins in the first pass and 12 in the second. The
    // root is in the result even when it no longer exists.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [process, parent] : parents) {
            const auto known = [&tree](std::int64_t id) {
                return std::find(tree.begin(), tree.end(), id) != tree.end();
            };
            if (!known(process) && known(parent)) {
                tree.push_back(process);
                grew = true;
            }
        }
    }
    return tree;
}

}  // namespace orvane
