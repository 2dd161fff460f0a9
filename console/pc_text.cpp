/*
 * Encodes PC characters through an attached function pointer, so this code needs no glyph table
 * itself.
 */
#include "console/pc_text.h"

namespace {
GlyphEncoder glyphs = nullptr;
}  // namespace

void AttachGlyphEncoder(GlyphEncoder encoder) { glyphs = encoder; }

std::size_t PcCharToUtf8(uint8_t c, char* out) {
  if (c >= 0x80 && glyphs) return glyphs(c, out);
  out[0] = c < 0x80 ? static_cast<char>(c) : '?';
  return 1;
}
