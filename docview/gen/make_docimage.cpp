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

namespace {

constexpr int kRows = 138;
constexpr int kColumns = 80;
constexpr uint8_t kRowAttr = 0x0F;

// Unicode forms of CP437 01h-1Fh, 7Fh and 80h-FFh.
constexpr char32_t kLow[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

struct Failure {
  std::string what;
};

int CodeFor(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
  if (u == 0x2302) return 0x7F;
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == u) return i;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == u) return 0x80 + i;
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
