#include "platform/terminal/escape_sequence.h"

#include <string>
#include <string_view>

namespace ui::terminal {

namespace {

// Sequences the terminal's description may not list, by what follows the Esc.
struct Known {
  std::string_view text;
  int key;
};
constexpr Known kKnown[] = {
    {"OM", key::Enter},  // keypad Enter in application keypad mode
};

int knownKey(std::span<const int> after) {
  std::string text;
  for (const int k : after) text += static_cast<char>(k);
  for (const Known& known : kKnown) {
    if (known.text == text) return known.key;
  }
  return key::None;
}

bool isCharacter(int k, int first, int last) { return k >= first && k <= last; }

constexpr EscapeSequence kMore{};
constexpr EscapeSequence kIgnored{true, key::None, false};

}  // namespace

EscapeSequence readEscapeSequence(std::span<const int> after) {
  if (after.empty()) return kMore;
  const int first = after.front();
  // Nothing followed: the Esc key itself. Esc again: this one, and the next one begins.
  if (first == key::None) return {true, key::Escape, false};
  if (first == key::Escape) return {true, key::Escape, true};
  const int last = after.back();
  const std::size_t length = after.size();
  if (first == '[') {
    // Control sequence: parameter and intermediate characters, then one final character.
    if (length == 1 || isCharacter(last, 0x20, 0x3F)) {
      return length < kLongestEscapeSequence ? kMore : kIgnored;
    }
    if (isCharacter(last, 0x40, 0x7E)) return {true, knownKey(after), false};
    return {true, key::None, last == key::Escape};
  }
  if (first == 'O') {
    // Single shift: exactly one character follows.
    if (length == 1) return kMore;
    if (isCharacter(last, 0x20, 0x7E)) return {true, knownKey(after), false};
    return {true, key::None, last == key::Escape};
  }
  return kIgnored;  // Alt and a key
}

}  // namespace ui::terminal
