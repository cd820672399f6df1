// The log pane: the latest lines the program wrote to standard output and to the platform log,
// kept in a bounded ring so memory stays flat however long the program runs, and the capture
// that fills it from a file descriptor without ever making a writer wait for the screen.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/surface.h"

namespace ui::terminal {

class LogRing {
 public:
  // A longer line is kept as several lines of at most this many bytes.
  static constexpr std::size_t kMaxLineBytes = 1024;

  explicit LogRing(std::size_t capacity);

  // Called after every add, on the adding thread and outside the ring's lock. Set it before
  // anything adds.
  void setOnAdd(std::function<void()> onAdd) { onAdd_ = std::move(onAdd); }

  // Keeps `text`, one line per newline in it; the oldest lines make room. Callable from any
  // thread.
  void add(std::string_view text);
  // The latest `count` lines at most, oldest first.
  std::vector<std::string> latest(std::size_t count) const;

 private:
  void keep(std::string_view line);  // under mutex_

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;  // a ring; slots are reused, so their buffers are too
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  std::function<void()> onAdd_;
};

// Points file descriptor `fd` at a pipe that a thread of its own drains, until stopped.
class OutputCapture {
 public:
  // Called on the capture's thread with what was written, in order; once more, with nothing,
  // at the end.
  using Take = std::function<void(std::string_view bytes)>;
  // None when the descriptor cannot be redirected (it is then left as it was).
  static std::unique_ptr<OutputCapture> start(int fd, Take take);
  // Into `ring`, a line per line (a last line without newline too).
  static std::unique_ptr<OutputCapture> start(int fd, std::shared_ptr<LogRing> ring);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Points the descriptor back where it was, takes what was written before and ends the thread.
  // Safe to call more than once.
  void stop();

 private:
  OutputCapture(int fd, int saved, int readEnd, int wakeRead, int wakeWrite, Take take);
  void drain();  // the thread

  int fd_;
  int saved_;
  int readEnd_;
  int wakeRead_;
  int wakeWrite_;
  Take take_;
  std::thread reader_;
};

// Draws the latest lines of `ring` that fit into rows [top, top + height), wrapped, newest at
// the bottom.
void drawLog(const LogRing& ring, Surface& surface, int top, int height);

}  // namespace ui::terminal
