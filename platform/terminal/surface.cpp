/*
 * Measures, cuts and wraps UTF-8 text by the columns it takes on a terminal, and keeps a grid of
 * cells that text can be drawn into and read back from. All text goes through one walk that
 * decodes a character, replaces what cannot be printed and gives its width. Measuring, cutting and
 * drawing therefore agree on the columns used, which the grid relies on to stay within a row.
 */
#include "platform/terminal/surface.h"

#include <algorithm>
#include <cwchar>

namespace ui::terminal {

namespace {

// Lies above 0x10FFFF, the highest code point, so no decoded character can equal it.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Decodes the character at `i` and moves past it. A byte that does not start a well-formed
// UTF-8 sequence answers kNotUtf8 and moves one byte, so decoding always goes on.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  // `i` must be less than the size of `s`; callers loop on that condition.
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;  // longer forms of smaller values are malformed
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07u, least = 0x10000;
  } else {
    ++i;
    return kNotUtf8;
  }
  if (s.size() - i < length) {
    ++i;
    return kNotUtf8;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
      // possible start of its own.
      ++i;
      return kNotUtf8;
    }
    // Each further byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (next & 0x3Fu);
  }
  // Rejects overlong forms, such as C0 80 for 0, values past the Unicode range, and surrogates,
  // which UTF-8 does not allow.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kNotUtf8;
  }
  i += length;
  return cp;
}

int columnsOf(char32_t cp) {
  if (cp < 0x80) return 1;
  // wcwidth depends on the locale and answers -1 for what it deems unprintable; that counts as one
  // column. Combining marks can have width 0, wide characters 2.
  const int width = ::wcwidth(static_cast<wchar_t>(cp));
  return width < 0 ? 1 : width;
}

// Calls `visit(codePoint, glyph, width, end)` for each character of `text` in its printable
// form; `end` is the offset in `text` just past the character.
template <typename Visit>
void forEachGlyph(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = nextCodePoint(text, i);
    // Line breaks and tabs show as one space, but `visit` still gets the code point, which is how
    // wrapText can tell a newline from a space.
    if (cp == '\n' || cp == '\t') {
      visit(cp, std::string_view(" "), 1, i);
    } else if (cp == '\r') {
      visit(cp, std::string_view(), 0, i);
    } else if (cp == kNotUtf8 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      visit(cp, std::string_view("?"), 1, i);
    } else {
      visit(cp, text.substr(start, i - start), columnsOf(cp), i);
    }
  }
}

}  // namespace

int displayWidth(std::string_view text) {
  int width = 0;
  forEachGlyph(text, [&](char32_t, std::string_view, int w, std::size_t) { width += w; });
  return width;
}

std::string_view fitToWidth(std::string_view text, int width) {
  int used = 0;
  std::size_t fits = 0;
  bool full = false;
  forEachGlyph(text, [&](char32_t, std::string_view, int w, std::size_t end) {
    // Once a character does not fit, `full` keeps narrower ones after it from slipping in. Two
    // wide characters in 3 columns give only the first. Marks of width 0 after the last one that
    // fits are kept.
    if (full || used + w > width) {
      full = true;
      return;
    }
    used += w;
    fits = end;
  });
  return text.substr(0, fits);
}

std::string_view fitTailToWidth(std::string_view text, int width) {
  int excess = displayWidth(text) - width;
  std::size_t from = 0;
  forEachGlyph(text, [&](char32_t, std::string_view, int w, std::size_t end) {
    // Characters are dropped from the front until the excess is used up. Dropping a wide one may
    // remove a column more than needed, so the result can be narrower than `width`.
    if (excess <= 0) return;
    excess -= w;
    from = end;
  });
  return text.substr(from);
}

std::string printableLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  forEachGlyph(text, [&](char32_t, std::string_view glyph, int, std::size_t) { line += glyph; });
  return line;
}

std::vector<std::string> wrapText(std::string_view text, int width) {
  width = std::max(width, 1);
  // Most rows are short plain text: one line as it is.
  if (text.size() <= static_cast<std::size_t>(width) &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return {std::string(text)};
  }
  std::vector<std::string> lines;
  std::string line;
  int lineWidth = 0;
  std::size_t space = std::string::npos;  // the latest space in `line`, where it may break
  int widthAfterSpace = 0;
  const auto breakLine = [&] {
    lines.push_back(std::move(line));
    line.clear();
    lineWidth = 0;
    space = std::string::npos;
  };
  forEachGlyph(text, [&](char32_t cp, std::string_view glyph, int w, std::size_t) {
    if (cp == '\n') return breakLine();
    // A space that would overflow becomes the line break itself and is not carried to the next
    // line.
    if (lineWidth + w > width && cp == ' ') return breakLine();
    if (lineWidth + w > width && space != std::string::npos) {
      // The word begun after the latest space moves down. In 8 columns "hello big" overflows at
      // the "g": "hello" is finished, and "bi" with its width 2 starts the next line. The rest is
      // copied out before the line is cut and moved away.
      std::string rest = line.substr(space + 1);
      const int restWidth = widthAfterSpace;
      line.resize(space);
      breakLine();
      line = std::move(rest);
      lineWidth = restWidth;
    }
    // A word longer than the line is cut where it overflows. The check for a width above 0 lets a
    // character wider than the whole line stand alone, without an empty line before it.
    if (lineWidth + w > width && lineWidth > 0) breakLine();
    if (cp == ' ') {
      space = line.size();
      widthAfterSpace = 0;
    } else {
      widthAfterSpace += w;
    }
    line += glyph;
    lineWidth += w;
  });
  // A newline at the very end adds no empty line, but the result always has at least one line,
  // which the panel's row heights count on.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

TextGrid::TextGrid(int rows, int columns)
    : columns_(std::max(columns, 0)),
      cells_(static_cast<std::size_t>(std::max(rows, 0)),
             std::vector<Cell>(static_cast<std::size_t>(columns_))) {}

void TextGrid::fill(int row, Style style) {
  if (row < 0 || row >= rows()) return;
  for (Cell& cell : cells_[static_cast<std::size_t>(row)]) cell = Cell{" ", style};
}

void TextGrid::put(int row, int column, std::string_view text, Style style) {
  if (row < 0 || row >= rows() || column < 0) return;
  auto& cells = cells_[static_cast<std::size_t>(row)];
  int at = column;
  // Cutting to the columns left first means the writes below need no bounds check of their own,
  // even for the second cell of a wide character. A column past the end leaves nothing to draw.
  forEachGlyph(fitToWidth(text, columns_ - column),
               [&](char32_t, std::string_view glyph, int w, std::size_t) {
                 if (w == 0) {
                   // A mark without width joins the cell to its left instead of taking one.
                   if (at > 0) cells[static_cast<std::size_t>(at - 1)].glyph += glyph;
                   return;
                 }
                 cells[static_cast<std::size_t>(at)] = Cell{std::string(glyph), style};
                 // The second cell of a wide character holds no glyph, so line() joins the row
                 // without a stray space.
                 if (w == 2) cells[static_cast<std::size_t>(at + 1)] = Cell{"", style};
                 at += w;
               });
}

std::string TextGrid::line(int row) const {
  std::string out;
  for (const Cell& cell : cells_.at(static_cast<std::size_t>(row))) out += cell.glyph;
  // For a blank row find_last_not_of answers npos, and adding 1 wraps to 0, so the whole row is
  // erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string TextGrid::text() const {
  std::string out;
  for (int row = 0; row < rows(); ++row) out += line(row) + "\n";
  return out;
}

Style TextGrid::style(int row, int column) const {
  // Unlike fill and put, which ignore positions outside the grid, at() throws std::out_of_range
  // for them.
  return cells_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)).style;
}

}  // namespace ui::terminal
