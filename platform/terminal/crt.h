// The terminal: takes over the process's controlling terminal through /dev/tty (so standard
// output may be redirected while the screens still show), draws on it, reads its keys and gives
// it back as it was found, also when the process ends through exit() or dies of a signal.
// The only file that talks to curses.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/terminal/surface.h"

namespace ui::terminal {

// Keys as the terminal reads them: a character is its own code, other keys lie beyond Unicode.
namespace key {
enum : int {
  None = -1,
  Other = 0x110000,  // a key that is not a character and has no name here
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Enter,
  Backspace,
  Escape,
  Resize,
};
}  // namespace key

class Crt final : public Surface {
 public:
  // Takes over the controlling terminal; none when the process has none or curses cannot drive
  // it (then the process runs without screens). One at a time.
  static std::unique_ptr<Crt> open();
  // Why the controlling terminal cannot be drawn on (its type, TERM, is not set, not known or
  // cannot move the cursor), one line for the user; none when it can or when there is none.
  static std::optional<std::string> refusal();
  // Gives the terminal back at once, from a signal handler or any thread, as the process is
  // about to end; the open Crt is then only closed. Async-signal-safe.
  static void giveBackNow() noexcept;
  ~Crt() override;
  Crt(const Crt&) = delete;
  Crt& operator=(const Crt&) = delete;

  // Gives the terminal back as it was found. Safe to call more than once.
  void close();

  // Readable when keys are waiting.
  int inputFd() const { return fd_; }
  // Readable after the terminal changed its size; then call resize.
  int resizeFd() const;
  // Whether `fd` refers to this terminal (standard output that was not redirected).
  bool isTerminal(int fd) const;
  // True once the terminal has gone away (hung up): no key will come any more.
  bool hungUp() const;

  // The next waiting key, key::None when there is none. Never waits for a key, only for the
  // rest of one that has begun (an escape sequence).
  int readKey();
  // Takes the terminal's new size; the next frame repaints all of it.
  void resize();

  // A frame: begin clears, the surface calls draw, end shows the result.
  void beginFrame();
  void endFrame();

  int rows() const override;
  int columns() const override;
  void fill(int row, Style style) override;
  void put(int row, int column, std::string_view text, Style style) override;

 private:
  Crt(int fd, bool alternateScreen) : fd_(fd), alternateScreen_(alternateScreen) {}
  int fd_;
  bool alternateScreen_;
  bool open_ = true;
  int pending_ = key::None;  // read already, the start of the next key
};

}  // namespace ui::terminal
