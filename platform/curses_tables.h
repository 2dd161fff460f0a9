// The tables the local console's drawing shares: the PC colours as the
// terminal's, and what a terminal that is not UTF-8 shows for each glyph.
#pragma once

#include <curses.h>

// PC colour -> ANSI colour (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 6 brown is ANSI 3).
inline constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Stand-ins for the glyphs that a terminal which is not UTF-8 cannot show:
// an ASCII look-alike, and where the terminal's line-drawing set has the
// glyph, its letter there (q a line, l a corner, a a shade...); R: the blocks
// as a space in reverse video. The raw bytes would be control codes there
// (00h-1Fh, the C1 range 80h-9Fh) or other glyphs.
inline constexpr char kAscii[257] =
    " @@vvvv.o.o?!##*"   // 00h
    "><|!PS_|^v><L-^v"   // 10h
    " !\"#$%&'()*+,-./"  // 20h
    "0123456789:;<=>?"   // 30h
    "@ABCDEFGHIJKLMNO"   // 40h
    "PQRSTUVWXYZ[\\]^_"  // 50h
    "`abcdefghijklmno"   // 60h
    "pqrstuvwxyz{|}~^"   // 70h
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--?"
    "?!<>"               // A0h
    "###|++++++|+++++"   // B0h
    "++++-++++++++-++"   // C0h
    "+++++++++++#####"   // D0h
    "aBGpSsutFOOd8fen"   // E0h
    "=+><()/~o..vn2# ";  // F0h
inline constexpr char kLineDrawing[257] =
    "    `  ~        "   // 00h
    "+,      -.+,  -."   // 10h
    "                "   // 20h
    "                "   // 30h
    "                "   // 40h
    "                "   // 50h
    "                "   // 60h
    "                "   // 70h
    "                "   // 80h
    "            }   "   // 90h
    "                "   // A0h
    "haaxuuukkuxkjjjk"   // B0h
    "mvwtqnttmlvwtqnv"   // C0h
    "vwwmmllnnjlRRRRR"   // D0h
    "   {            "   // E0h
    " gzy    f~~   ` ";  // F0h
