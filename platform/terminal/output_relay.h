// Standard output to a pipe, without ever making the program wait for its reader: what the
// program writes goes into a bounded buffer that a thread of its own hands on to the reader as
// fast as it takes it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/terminal/log_pane.h"

namespace ui::terminal {

class OutputRelay {
 public:
  // Lines beyond `bufferBytes` that the reader has not taken are left out, whole, and counted;
  // a line saying how many takes their place as soon as it can be written. `onReaderGone` is
  // called once, on the relay's thread, when the reader has closed its end (with SIGPIPE
  // ignored; otherwise the write ends the process as it would any filter); from then on lines
  // are dropped. None when `fd` is no pipe or socket, or cannot be redirected.
  static std::unique_ptr<OutputRelay> start(int fd, std::size_t bufferBytes,
                                            std::function<void()> onReaderGone);
  ~OutputRelay();
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;

  // Hands on what is left for as long as the reader keeps taking it, then points the descriptor
  // back where it was (at the null device when the reader is gone or left lines behind, so that
  // nothing written later waits for it) and ends the threads. Safe to call more than once.
  void stop();

  // The line in place of those left out: "(" count, then this.
  static constexpr std::string_view kLeftOut =
      " lines left out: the reader of standard output fell behind)";

 private:
  OutputRelay(int fd, int out, int wake, std::size_t bufferBytes,
              std::function<void()> onReaderGone);
  void take(std::string_view bytes);  // the capture's thread
  void keepLine();                    // under mutex_
  void keepGapLine();                 // under mutex_
  void write();                       // the relay's thread
  void wake();

  const int fd_;
  const int out_;   // where the descriptor pointed: the reader's pipe
  const int wake_;  // an eventfd: lines came, or stop
  const std::size_t bufferBytes_;
  const std::function<void()> onReaderGone_;
  std::mutex mutex_;
  std::string buffer_;  // bytes from head_ on wait for the reader
  std::size_t head_ = 0;
  std::string line_;         // a line whose newline has not come yet
  bool overlong_ = false;    // that line outgrew the buffer: it is being left out
  std::size_t leftOut_ = 0;  // lines left out since the last line kept
  bool gone_ = false;
  bool stopping_ = false;
  std::unique_ptr<OutputCapture> capture_;
  std::thread writer_;
};

}  // namespace ui::terminal
