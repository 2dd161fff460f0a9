// The PC's characters (code page 437) for a reader on Linux, as UTF-8: the
// sysop's log and the printed message. The platform attaches the glyph table
// the console draws with, so both show the same characters.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the UTF-8 form of a PC character from 80h up into out (room for 4
// bytes); the number of bytes.
using GlyphEncoder = std::size_t (*)(uint8_t byte, char* out);
void AttachGlyphEncoder(GlyphEncoder encoder);

// The UTF-8 form of one PC character into out (room for 4 bytes); the number of
// bytes. ASCII stays itself; without an encoder a byte from 80h up becomes '?'.
std::size_t PcCharToUtf8(uint8_t c, char* out);
