#include "platform/terminal/log_pane.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

namespace ui::terminal {

LogRing::LogRing(std::size_t capacity) : lines_(std::max<std::size_t>(capacity, 1)) {}

void LogRing::add(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    for (;;) {
      const std::size_t newline = text.find('\n');
      keep(text.substr(0, newline));
      if (newline == std::string_view::npos) break;
      text.remove_prefix(newline + 1);
    }
  }
  if (onAdd_) onAdd_();
}

void LogRing::keep(std::string_view line) {
  do {
    std::size_t cut = std::min(line.size(), kMaxLineBytes);
    // Pieces of a long line end at a whole character where the line is UTF-8.
    while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    if (cut == 0) cut = std::min(line.size(), kMaxLineBytes);
    lines_[next_].assign(line.substr(0, cut));
    next_ = (next_ + 1) % lines_.size();
    size_ = std::min(size_ + 1, lines_.size());
    line.remove_prefix(cut);
  } while (!line.empty());
}

std::vector<std::string> LogRing::latest(std::size_t count) const {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(count, size_);
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t k = n; k > 0; --k)
    out.push_back(lines_[(next_ + lines_.size() - k) % lines_.size()]);
  return out;
}

namespace {

void closeAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

std::unique_ptr<OutputCapture> OutputCapture::start(int fd, std::shared_ptr<LogRing> ring) {
  // The start of a line whose newline has not come yet.
  return start(fd,
               [ring = std::move(ring), pending = std::string()](std::string_view bytes) mutable {
                 if (bytes.empty()) {
                   if (!pending.empty()) ring->add(pending);
                   pending.clear();
                   return;
                 }
                 pending.append(bytes);
                 const std::size_t end = pending.rfind('\n');
                 if (end != std::string::npos) {
                   ring->add(std::string_view(pending).substr(0, end));
                   pending.erase(0, end + 1);
                 }
                 if (pending.size() >= LogRing::kMaxLineBytes) {
                   ring->add(pending);
                   pending.clear();
                 }
               });
}

std::unique_ptr<OutputCapture> OutputCapture::start(int fd, Take take) {
  int pipeEnds[2] = {-1, -1};
  int wake[2] = {-1, -1};
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
    closeAll({pipeEnds[0], pipeEnds[1], wake[0], wake[1]});
    return nullptr;
  }
  const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || ::dup2(pipeEnds[1], fd) < 0) {
    closeAll({pipeEnds[0], pipeEnds[1], wake[0], wake[1], saved});
    return nullptr;
  }
  ::close(pipeEnds[1]);
  // Room for a burst while the thread waits to be scheduled; the default is fine too.
  (void)::fcntl(pipeEnds[0], F_SETPIPE_SZ, 1 << 20);
  return std::unique_ptr<OutputCapture>(
      new OutputCapture(fd, saved, pipeEnds[0], wake[0], wake[1], std::move(take)));
}

OutputCapture::OutputCapture(int fd, int saved, int readEnd, int wakeRead, int wakeWrite, Take take)
    : fd_(fd),
      saved_(saved),
      readEnd_(readEnd),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite),
      take_(std::move(take)),
      reader_([this] { drain(); }) {}

OutputCapture::~OutputCapture() { stop(); }

void OutputCapture::stop() {
  if (!reader_.joinable()) return;
  // The descriptor held the pipe's only write end: once it points back, the thread reads what
  // is left and then the end of the pipe. The wake-up covers a copy of the write end that a
  // child process may still hold.
  ::dup2(saved_, fd_);
  if (::write(wakeWrite_, "x", 1) < 0) {
    // The thread ends at the end of the pipe all the same.
  }
  reader_.join();
  closeAll({saved_, readEnd_, wakeRead_, wakeWrite_});
}

void OutputCapture::drain() {
  const auto take = [this](const char* bytes, ssize_t n) {
    take_(std::string_view(bytes, static_cast<std::size_t>(n)));
  };
  char buffer[4096];
  pollfd fds[2] = {{readEnd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
      if (n > 0) {
        take(buffer, n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // every writer is gone
    }
    if (fds[1].revents != 0) {
      ::fcntl(readEnd_, F_SETFL, O_NONBLOCK);
      ssize_t n = 0;
      while ((n = ::read(readEnd_, buffer, sizeof buffer)) > 0) {
        take(buffer, n);
      }
      break;
    }
  }
  take_({});
}

void drawLog(const LogRing& ring, Surface& surface, int top, int height) {
  if (height <= 0) return;
  const std::vector<std::string> lines = ring.latest(static_cast<std::size_t>(height));
  int row = top + height;  // filled from the bottom up
  for (auto line = lines.rbegin(); line != lines.rend() && row > top; ++line) {
    const std::vector<std::string> wrapped = wrapText(*line, surface.columns() - 2);
    for (auto part = wrapped.rbegin(); part != wrapped.rend() && row > top; ++part) {
      surface.put(--row, 1, *part, Style::Log);
    }
  }
}

}  // namespace ui::terminal
