#include "console/pc_text.h"

namespace {
GlyphTable glyphs = nullptr;
}  // namespace

void AttachGlyphTable(GlyphTable table) { glyphs = table; }

std::size_t PcCharToUtf8(uint8_t c, char* out) {
  uint32_t cp = c < 0x80 || !glyphs ? (c < 0x80 ? c : '?') : glyphs(c);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}
