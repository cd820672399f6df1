// What the terminal front end draws on: a grid of text rows, each cell with a style. The
// terminal (Crt) is one surface; tests draw into a TextGrid and read it back as text.
//
// Texts reach a surface already laid out by wrapText or printableLine: one line, only printable
// characters, so nothing that a program prints can move the cursor or change the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui::terminal {

enum class Style { Normal, Detail, Title, Header, Selected, Help, Log };

class Surface {
 public:
  virtual ~Surface() = default;
  virtual int rows() const = 0;
  virtual int columns() const = 0;
  // Paints the whole of `row` with blanks in `style`.
  virtual void fill(int row, Style style) = 0;
  // Writes `text` from `column` on, cut at the right edge. Rows and columns outside the surface
  // are ignored.
  virtual void put(int row, int column, std::string_view text, Style style) = 0;
};

// Display columns of a laid-out `text` (UTF-8; a wide character takes two).
int displayWidth(std::string_view text);
// The longest head of a laid-out `text` that fits in `width` columns, whole characters only.
std::string_view fitToWidth(std::string_view text, int width);
// The longest tail of a laid-out `text` that fits in `width` columns, whole characters only.
std::string_view fitTailToWidth(std::string_view text, int width);

// `text` as one printable line: newlines and tabs become spaces, other control characters and
// bytes that are not UTF-8 become '?'.
std::string printableLine(std::string_view text);
// `text` broken into printable lines of at most `width` columns (at least one): at every
// newline, at spaces where a line is full, and inside a word only where the word alone is longer
// than a line. Nothing of the text is dropped but the spaces at which a line breaks.
std::vector<std::string> wrapText(std::string_view text, int width);

// A surface in memory, for tests.
class TextGrid final : public Surface {
 public:
  TextGrid(int rows, int columns);
  int rows() const override { return static_cast<int>(cells_.size()); }
  int columns() const override { return columns_; }
  void fill(int row, Style style) override;
  void put(int row, int column, std::string_view text, Style style) override;

  // Row `row` as text, without trailing blanks.
  std::string line(int row) const;
  // Every row, one per line.
  std::string text() const;
  Style style(int row, int column) const;

 private:
  struct Cell {
    std::string glyph = " ";  // empty behind the left half of a wide character
    Style style = Style::Normal;
  };
  int columns_;
  std::vector<std::vector<Cell>> cells_;
};

}  // namespace ui::terminal
