#include "platform/terminal/output_relay.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

namespace ui::terminal {

namespace {

using Clock = std::chrono::steady_clock;

// On the way out, the reader gets what is left while it keeps taking it: it may pause this long
// between two writes, and take this long in all, so that quitting stays quick.
constexpr auto kStopPatience = std::chrono::milliseconds(200);
constexpr auto kStopLimit = std::chrono::milliseconds(800);

// Room kept for the line that says how many lines were left out.
constexpr std::size_t kGapLineRoom = 96;

bool isPipeOrSocket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

std::unique_ptr<OutputRelay> OutputRelay::start(int fd, std::size_t bufferBytes,
                                                std::function<void()> onReaderGone) {
  if (!isPipeOrSocket(fd)) return nullptr;
  const int out = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (out < 0 || wake < 0) {
    for (const int f : {out, wake}) {
      if (f >= 0) ::close(f);
    }
    return nullptr;
  }
  std::unique_ptr<OutputRelay> relay(new OutputRelay(
      fd, out, wake, std::max(bufferBytes, kGapLineRoom * 2), std::move(onReaderGone)));
  relay->capture_ =
      OutputCapture::start(fd, [raw = relay.get()](std::string_view bytes) { raw->take(bytes); });
  if (!relay->capture_) return nullptr;
  relay->writer_ = std::thread([raw = relay.get()] { raw->write(); });
  return relay;
}

OutputRelay::OutputRelay(int fd, int out, int wake, std::size_t bufferBytes,
                         std::function<void()> onReaderGone)
    : fd_(fd),
      out_(out),
      wake_(wake),
      bufferBytes_(bufferBytes),
      onReaderGone_(std::move(onReaderGone)) {}

OutputRelay::~OutputRelay() {
  stop();
  ::close(out_);
  ::close(wake_);
}

void OutputRelay::stop() {
  if (!writer_.joinable()) return;
  capture_->stop();  // everything written so far is taken, and the descriptor points back
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  writer_.join();
  std::lock_guard lock(mutex_);
  if (gone_ || head_ < buffer_.size() || leftOut_ > 0 || !line_.empty()) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, fd_);
      ::close(null);
    }
  }
}

void OutputRelay::take(std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    if (gone_) return;
    if (bytes.empty()) {  // the end: a last line without newline goes as it is
      if (!line_.empty() || overlong_) keepLine();
    }
    for (std::size_t newline; (newline = bytes.find('\n')) != std::string_view::npos;) {
      if (!overlong_) line_.append(bytes.substr(0, newline + 1));
      bytes.remove_prefix(newline + 1);
      keepLine();
    }
    // A line longer than the whole buffer could never be kept: it is left out whole, counted
    // once its end has come, never written with a part missing.
    if (overlong_ || line_.size() + bytes.size() > bufferBytes_) {
      overlong_ = true;
      line_.clear();
    } else {
      line_.append(bytes);
    }
  }
  wake();
}

void OutputRelay::keepLine() {
  if (overlong_ || buffer_.size() - head_ + line_.size() + kGapLineRoom > bufferBytes_) {
    ++leftOut_;
  } else {
    keepGapLine();
    buffer_.append(line_);
  }
  line_.clear();
  overlong_ = false;
}

void OutputRelay::keepGapLine() {
  if (leftOut_ == 0) return;
  buffer_.push_back('(');
  buffer_.append(std::to_string(leftOut_));
  buffer_.append(kLeftOut);
  buffer_.push_back('\n');
  leftOut_ = 0;
}

void OutputRelay::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

void OutputRelay::write() {
  std::string chunk;
  Clock::time_point giveUpAt = Clock::time_point::max();
  for (;;) {
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
        keepGapLine();  // as soon as it can be written
      }
      if (gone_ || (stopping_ && head_ == buffer_.size())) return;
      // At most what a pipe with room for one more write takes without waiting.
      chunk.assign(buffer_, head_, std::min<std::size_t>(buffer_.size() - head_, PIPE_BUF));
      stopping = stopping_;
    }
    int timeout = -1;
    if (stopping) {
      const Clock::time_point now = Clock::now();
      if (giveUpAt == Clock::time_point::max()) giveUpAt = now + kStopLimit;
      const auto left = std::min<Clock::duration>(giveUpAt - now, kStopPatience);
      if (left <= Clock::duration::zero()) return;
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    // With nothing to write the reader is not watched: that it is gone shows at the next write.
    pollfd fds[2] = {{wake_, POLLIN, 0}, {chunk.empty() ? -1 : out_, POLLOUT, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;  // stopping, and the reader has not taken more for a while
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
    }
    if (fds[1].revents == 0) continue;
    const ssize_t written = ::write(out_, chunk.data(), chunk.size());
    if (written >= 0) {
      std::lock_guard lock(mutex_);
      head_ += static_cast<std::size_t>(written);
      // What was written makes room, so the buffer never holds more than its bound.
      if (head_ >= bufferBytes_ / 2) {
        buffer_.erase(0, head_);
        head_ = 0;
      }
      continue;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    {
      std::lock_guard lock(mutex_);
      gone_ = true;
      buffer_.clear();
      head_ = 0;
      leftOut_ = 0;
      line_.clear();
      overlong_ = false;
    }
    onReaderGone_();
    return;
  }
}

}  // namespace ui::terminal
