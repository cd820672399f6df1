/*
 * Checks when the log counts as kept, by pointing standard error at the null device or a file and
 * by setting a sink.
 */
#include "platform/services/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Asks until `logIsKept` answers `kept`; it looks at standard error again within a second.
bool becomes(bool kept) {
  // Polls every 20 ms for up to 3 s, longer than the second the log may take to notice.
  for (auto deadline = std::chrono::steady_clock::now() + 3s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    if (platform::logIsKept() == kept) return true;
  }
  return false;
}

// Points standard error at `path` for the life of the object.
class StandardErrorTo {
 public:
  explicit StandardErrorTo(const char* path) : saved_(::dup(STDERR_FILENO)) {
    // Flushed first, so that text buffered earlier still reaches the old target.
    std::fflush(stderr);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorTo() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

TEST(Log, IsKeptWithASinkOrAStandardErrorThatIsNotTheNullDevice) {
  {
    const StandardErrorTo null("/dev/null");
    EXPECT_TRUE(becomes(false));
    std::vector<std::string> lines;
    const platform::LogSink previous =
        platform::setLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(platform::logIsKept());
    platform::logf("%s: %d", "kept", 1);
    // The sink refers to `lines`, so it must be replaced before that goes out of scope.
    platform::setLogSink(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"kept: 1"});
    // No polling here: removing the sink takes effect at once.
    EXPECT_FALSE(platform::logIsKept());
  }
  const std::string file = ::testing::TempDir() + "log_test_stderr";
  const StandardErrorTo toFile(file.c_str());
  EXPECT_TRUE(becomes(true));
}
