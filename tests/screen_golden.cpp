/*
 * Turns a copy of the console's cells into a text picture and compares it with a stored one, row
 * by row. Both sides end up as lists of lines in one fixed layout, so a row's characters and
 * colours are found by line offset alone. When VELK_UPDATE_GOLDENS is set, the same text is
 * written out instead and nothing is compared.
 */
#include "screen_golden.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "files_temp_dir.h"
#include "console/cp437.h"

namespace {

// Each separator takes one line of the golden, which the row offsets in ScreenIsGolden count on.
constexpr char kForeground[] = "-- foreground";
constexpr char kBackground[] = "-- background";

std::string Golden(const std::string& name) {
  return std::string(VELK_SOURCE_DIR) + "/tests/golden/screens/" + name + ".screen";
}
std::string DocScreen(const std::string& name) {
  return std::string(VELK_SOURCE_DIR) + "/docs/screens/" + name + ".txt";
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A newline at the end adds no empty line, so ScreenText's output gives 25 + 1 + 25 + 1 + 25 = 77
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// One row of characters: spaces at the end are dropped, as a terminal capture
// drops them.
std::string CharRow(const std::string& cells, int row) {
  std::string s;
  for (int column = 0; column < kScreenColumns; ++column) {
    uint8_t out[4];
    // A cell is its character byte, then its attribute byte: row 1, column 2 (from 0) has its
    // character at (80 + 2) * 2 = 164 and its attribute at 165.
    const uint8_t ch =
        static_cast<uint8_t>(cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2)]);
    s.append(reinterpret_cast<const char*>(out), Utf8Encode(Cp437ToUnicode(ch), out));
  }
  return TrimRight(s);
}

// One row of colours: a hex digit per cell, the low nibble or the high one.
std::string ColourRow(const std::string& cells, int row, bool background) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int column = 0; column < kScreenColumns; ++column) {
    const uint8_t a =
        static_cast<uint8_t>(cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2 + 1)]);
    // Attribute 0x1F gives F as foreground and 1 as background; the whole high nibble counts, so
    // 0x9F gives 9.
    s += kHex[background ? a >> 4 : a & 0x0F];
  }
  return s;
}

std::string Characters(const std::string& cells) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) text += CharRow(cells, row) + "\n";
  return text;
}

}  // namespace

// The explicit length keeps zero bytes in the copy, which later output to the console does not
// change.
std::string ConsoleCells() {
  return std::string(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes);
}

std::string ScreenText(const std::string& cells) {
  std::string text = Characters(cells);
  text += std::string(kForeground) + "\n";
  for (int row = 0; row < kScreenRows; ++row) text += ColourRow(cells, row, false) + "\n";
  text += std::string(kBackground) + "\n";
  for (int row = 0; row < kScreenRows; ++row) text += ColourRow(cells, row, true) + "\n";
  return text;
}

::testing::AssertionResult ScreenIsGolden(const std::string& name, const std::string& cells,
                                          Documented documented) {
  const std::string actual = ScreenText(cells);
  // Being set is enough, even to an empty value.
  if (std::getenv("VELK_UPDATE_GOLDENS")) {
    PutFile(Golden(name), actual);
    if (documented == Documented::Yes) PutFile(DocScreen(name), Characters(cells));
    return ::testing::AssertionSuccess();
  }
  if (!PathExists(Golden(name)))
    return ::testing::AssertionFailure() << Golden(name) << " is missing: run scripts/pictures";
  const std::vector<std::string> want = Lines(TakeFile(Golden(name)));
  const std::vector<std::string> got = Lines(actual);
  // Row r's characters, foreground and background lines in the file.
  auto part = [](const std::vector<std::string>& lines, std::size_t i) {
    // A golden cut short thus shows up as differing rows instead of an index past the end.
    return i < lines.size() ? lines[i] : std::string("(missing)");
  };
  std::ostringstream diff;
  int differing = 0;
  for (std::size_t r = 0; r < static_cast<std::size_t>(kScreenRows); ++r) {
    const std::size_t at[3] = {r, r + kScreenRows + 1, r + 2 * kScreenRows + 2};
    bool same = true;
    for (std::size_t i : at) same = same && part(want, i) == part(got, i);
    if (same) continue;
    ++differing;
    diff << "row " << r + 1 << ":\n"
         << "  expected |" << part(want, at[0]) << "\n"
         << "  actual   |" << part(got, at[0]) << "\n"
         << "  fg  exp  |" << part(want, at[1]) << "\n"
         << "  fg  act  |" << part(got, at[1]) << "\n"
         << "  bg  exp  |" << part(want, at[2]) << "\n"
         << "  bg  act  |" << part(got, at[2]) << "\n";
  }
  // The sizes are compared too, since lines after the last background row belong to no row and
  // would otherwise go unnoticed.
  if (differing == 0 && want.size() == got.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from " << Golden(name) << " in " << differing
                                       << " rows (scripts/pictures rewrites the goldens):\n"
                                       << diff.str();
}
