// Build step: turns the marked-up manual (docview/manual.txt) into the viewer's
// built-in image, a table of 138 rows x 80 cells of character and attribute.
//
//   make_docimage SOURCE OUTPUT.cpp
//
// The source is UTF-8 text, one line per image row. Characters are the CP437
// glyphs written as their Unicode forms (box drawing, blocks, shades, dots ...);
// a row is padded to 80 cells with spaces. Markup, always in braces:
//   {HH}        the attribute (two hex digits) for the cells that follow;
//               each row starts in 0F, white on black
//   {rep N G}   the glyph G, N times
//   {fill G}    the glyph G up to the end of the row
//   {{          a literal "{"
// Lines starting with "%%" are comments and make no row. Anything else fails
// the build with the line's number: an unknown glyph or tag, a tab, a row
// wider than 80 cells, or a row count other than 138.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace {

constexpr int kRows = 138;
constexpr int kColumns = 80;
constexpr uint8_t kRowAttr = 0x0F;

struct Failure {
  std::string what;
};

// The CP437 byte whose glyph is u: printable ASCII as itself, and the
// glyphs of 01h-1Fh, 7Fh and 80h-FFh; -1 when there is none.
int CodeFor(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
  for (int b = 1; b < 256; ++b)
    if ((b < 0x20 || b >= 0x7F) && Cp437ToUnicode(static_cast<uint8_t>(b)) == u) return b;
  return -1;
}

// Reads one UTF-8 character at s[i], moving i past it.
char32_t NextChar(const std::string& s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) throw Failure{"invalid UTF-8"};
  char32_t u = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) throw Failure{"invalid UTF-8"};
    u = (u << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return u;
}

uint8_t GlyphOf(char32_t u) {
  if (u == '\t') throw Failure{"a tab (use spaces)"};
  int c = CodeFor(u);
  if (c < 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "U+%04X has no CP437 glyph", static_cast<unsigned>(u));
    throw Failure{buf};
  }
  return static_cast<uint8_t>(c);
}

uint8_t GlyphOf(const std::string& text) {
  std::size_t i = 0;
  if (text.empty()) throw Failure{"a glyph is missing"};
  char32_t u = NextChar(text, i);
  if (i != text.size()) throw Failure{"one glyph expected, got \"" + text + "\""};
  return GlyphOf(u);
}

class Row {
 public:
  void Put(uint8_t ch) {
    if (cells_.size() >= static_cast<std::size_t>(kColumns)) throw Failure{"the row is wider than 80 cells"};
    cells_.push_back({ch, attr_});
  }
  void SetAttr(uint8_t a) { attr_ = a; }
  std::size_t Width() const { return cells_.size(); }
  void Emit(std::vector<uint8_t>& out) const {
    for (const auto& c : cells_) {
      out.push_back(c.first);
      out.push_back(c.second);
    }
    for (std::size_t i = cells_.size(); i < static_cast<std::size_t>(kColumns); ++i) {
      out.push_back(' ');
      out.push_back(attr_);
    }
  }

 private:
  std::vector<std::pair<uint8_t, uint8_t>> cells_;
  uint8_t attr_ = kRowAttr;
};

bool IsHex(const std::string& t) {
  if (t.size() != 2) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void Tag(const std::string& tag, Row& row) {
  if (IsHex(tag)) {
    row.SetAttr(static_cast<uint8_t>(std::stoi(tag, nullptr, 16)));
    return;
  }
  std::istringstream in(tag);
  std::string word;
  in >> word;
  if (word == "rep") {
    long count = -1;
    std::string glyph;
    if (!(in >> count >> glyph) || count < 0 || count > kColumns) throw Failure{"{rep N G} expected"};
    uint8_t g = GlyphOf(glyph);
    for (long k = 0; k < count; ++k) row.Put(g);
  } else if (word == "fill") {
    std::string glyph;
    if (!(in >> glyph)) throw Failure{"{fill G} expected"};
    uint8_t g = GlyphOf(glyph);
    while (row.Width() < static_cast<std::size_t>(kColumns)) row.Put(g);
  } else {
    throw Failure{"unknown tag {" + tag + "}"};
  }
  std::string rest;
  if (in >> rest) throw Failure{"extra words in {" + tag + "}"};
}

Row ParseRow(const std::string& line) {
  Row row;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '{') {
      if (i + 1 < line.size() && line[i + 1] == '{') {
        row.Put('{');
        i += 2;
        continue;
      }
      std::size_t close = line.find('}', i);
      if (close == std::string::npos) throw Failure{"a \"{\" without its \"}\""};
      Tag(line.substr(i + 1, close - i - 1), row);
      i = close + 1;
      continue;
    }
    row.Put(GlyphOf(NextChar(line, i)));
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_docimage SOURCE OUTPUT.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::vector<uint8_t> image;
  int rows = 0;
  int lineNo = 0;
  std::string line;
  try {
    while (std::getline(in, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("%%", 0) == 0) continue;
      if (rows == kRows) throw Failure{"more than 138 rows"};
      ParseRow(line).Emit(image);
      ++rows;
    }
  } catch (const Failure& f) {
    std::cerr << argv[1] << ":" << lineNo << ": " << f.what << "\n";
    return 1;
  }
  if (rows != kRows || image.size() != static_cast<std::size_t>(kRows * kColumns * 2)) {
    std::cerr << argv[1] << ": " << rows << " rows; the manual must be exactly 138 rows of 80 cells\n";
    return 1;
  }

  // Written to a side file and renamed, so a failed run leaves no table behind.
  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << "// Generated by make_docimage from docview/manual.txt; edit that file instead.\n"
           "#include \"docview/docview.h\"\n\n"
           "static_assert(kDocImageBytes == "
        << image.size()
        << ", \"the manual is 138 x 80 cells\");\n\n"
           "const uint8_t docImage[kDocImageBytes] = {\n";
    for (std::size_t r = 0; r < image.size(); r += 16) {
      out << " ";
      for (std::size_t k = r; k < r + 16 && k < image.size(); ++k) {
        char buf[8];
        std::snprintf(buf, sizeof buf, " 0x%02X,", image[k]);
        out << buf;
      }
      out << "\n";
    }
    out << "};\n";
    if (!out) {
      std::cerr << tmp << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
