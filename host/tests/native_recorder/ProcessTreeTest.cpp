#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "native_recorder/ProcessTree.hpp"

// The host's own processes, read from /proc: a child that runs a grandchild of its own.

namespace orvane {
namespace {

bool contains(const std::vector<std::int64_t>& processes, std::int64_t id) {
    return std::find(processes.begin(), processes.end(), id) != processes.end();
}

TEST(ProcessTree, HoldsTheRootWithItsChildrenAndTheirChildrenOnly) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execlp("sh", "sh", "-c", "sleep 30 & wait", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The shell has started its own child once the tree below it holds more than itself.
    std::vector<std::int64_t> belowChild;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((belowChild = processTree(child)).size() < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(belowChild.size(), 2u);
    EXPECT_EQ(belowChild.front(), child);
    const std::int64_t grandchild = belowChild.back();

    const auto ours = processTree(::getpid());
    EXPECT_EQ(ours.front(), ::getpid());
    EXPECT_TRUE(contains(ours, child));
    EXPECT_TRUE(contains(ours, grandchild));
    EXPECT_FALSE(contains(belowChild, ::getpid()));
    EXPECT_FALSE(contains(processTree(grandchild), child));

    ::kill(static_cast<pid_t>(grandchild), SIGTERM);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace orvane
