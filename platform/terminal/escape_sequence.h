// What an Esc and the keys that come right after it were: the terminal sends some keys as an
// Esc followed by more characters, and Alt+key as Esc and the key. Taken as a whole, a sequence
// is one key press or none, never Esc followed by letters that each act on their own.
#pragma once

#include <cstddef>
#include <span>

#include "platform/terminal/crt.h"

namespace ui::terminal {

struct EscapeSequence {
  bool complete = false;  // false: give it the next key too
  int key = key::None;    // what was pressed; key::None: nothing the program knows, ignored
  bool keepLast = false;  // the last key given starts the next key press
};

// The keys read after an Esc, in the order read; key::None where none came within the delay.
EscapeSequence readEscapeSequence(std::span<const int> after);

// After this many keys a sequence is over whatever comes next.
inline constexpr std::size_t kLongestEscapeSequence = 32;

}  // namespace ui::terminal
