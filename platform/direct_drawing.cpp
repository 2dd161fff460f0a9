#include "platform/direct_drawing.h"

#include <cstdio>
#include <cstring>

#include <curses.h>
#include <term.h>

#include "console/cp437.h"
#include "platform/curses_tables.h"

namespace {

bool Capability(const char* cap) { return cap && cap != reinterpret_cast<char*>(-1); }

// ESC [ row ; column H, the terminal's cup for these 1-based values.
std::size_t CursorTo(char* out, int row, int column) {
  std::size_t n = 0;
  auto number = [&](int v) {
    char d[4];
    int k = 0;
    do d[k++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v > 0 && k < 4);
    while (k > 0) out[n++] = d[--k];
  };
  out[n++] = '\033';
  out[n++] = '[';
  number(row);
  out[n++] = ';';
  number(column);
  out[n++] = 'H';
  return n;
}

bool CopyCap(char* to, std::size_t n, const char* cap) {
  if (!Capability(cap) || std::strlen(cap) >= n || std::strstr(cap, "$<")) return false;  // no padding
  std::snprintf(to, n, "%s", cap);
  return true;
}

}  // namespace

// The strings the direct drawing uses, each from the terminal's description,
// the colours as ncurses sets them for the pairs of PutCell.
void DirectDrawing::Learn(bool utf8, bool mono, bool colors16) {
  usable_ = false;
  colors16_ = colors16;
  if (!utf8 || mono) return;
  const char* cup = tigetstr("cup");
  if (!Capability(cup) || std::strcmp(cup, "\033[%i%p1%d;%p2%dH") != 0) return;
  if (!CopyCap(sgr0_, sizeof sgr0_, tigetstr("sgr0")) || !CopyCap(bold_, sizeof bold_, tigetstr("bold")))
    return;
  if (!CopyCap(blink_, sizeof blink_, tigetstr("blink"))) blink_[0] = 0;  // ncurses leaves blink out too
  const char* setaf = tigetstr("setaf");
  const char* setab = tigetstr("setab");
  if (!Capability(setaf) || !Capability(setab)) return;
  for (int fg = 0; fg < 16; ++fg) {
    const int colour = colors16_ ? kPcToAnsi[fg & 7] + (fg & 8) : kPcToAnsi[fg & 7];
    if (!CopyCap(fgSeq_[fg], sizeof fgSeq_[fg], tiparm(setaf, colour))) return;
  }
  for (int bg = 0; bg < 8; ++bg)
    if (!CopyCap(bgSeq_[bg], sizeof bgSeq_[bg], tiparm(setab, static_cast<int>(kPcToAnsi[bg])))) return;
  // ncurses ends each update with the attributes off and pair 0 (white on
  // black, default colours not assumed); the direct drawing ends there too.
  const char* op = tigetstr("op");
  std::snprintf(normal_, sizeof normal_, "%s%s%s%s", sgr0_, Capability(op) ? op : "", fgSeq_[7], bgSeq_[0]);
  usable_ = true;
}

bool DirectDrawing::Draw(const uint8_t* cells, uint8_t* last, int column, int row, CellPutter& putter,
                         char* out, std::size_t* outLen) const {
  constexpr int kMost = 32;
  int changed[kMost];
  int n = 0;
  for (int y = 0; y < 25; ++y) {
    const int at = y * 160;
    if (std::memcmp(cells + at, last + at, 160) == 0) continue;
    for (int i = y * 80; i < y * 80 + 80; ++i) {
      if (cells[i * 2] == last[i * 2] && cells[i * 2 + 1] == last[i * 2 + 1]) continue;
      // The bottom right cell is left to ncurses: a terminal that wraps at
      // once would scroll.
      if (n == kMost || (i % 80 == COLS - 1 && i / 80 == LINES - 1)) return false;
      changed[n++] = i;
    }
  }
  std::size_t len = 0;
  *outLen = 0;
  if (n == 0) return true;
  static_assert(kMost * 96 + 192 <= kMostBytes);
  int next = -1, attrSet = -1;
  auto put = [&](const char* t) {
    const std::size_t k = std::strlen(t);
    std::memcpy(out + len, t, k);
    len += k;
  };
  for (int k = 0; k < n; ++k) {
    const int i = changed[k];
    const uint8_t ch = cells[i * 2], attr = cells[i * 2 + 1];
    last[i * 2] = ch;
    last[i * 2 + 1] = attr;
    const int x = i % 80, y = i / 80;
    if (x >= COLS || y >= LINES) continue;
    // ncurses' pictures as its update leaves them: the window, the next
    // screen and the screen as shown.
    putter.PutCell(x, y, ch, attr);
    copywin(stdscr, newscr, y, x, y, x, y, x, FALSE);
    copywin(stdscr, curscr, y, x, y, x, y, x, FALSE);
    if (i != next) len += CursorTo(out + len, y + 1, x + 1);
    next = i + 1;
    if (attr != attrSet) {
      attrSet = attr;
      const int fg = attr & 0x0F;
      put(sgr0_);
      if (!colors16_ && (fg & 8)) put(bold_);
      if (attr & 0x80) put(blink_);
      put(fgSeq_[fg]);
      put(bgSeq_[(attr >> 4) & 0x07]);
    }
    len += Utf8Encode(Cp437ToUnicode(ch), reinterpret_cast<uint8_t*>(out + len));
  }
  put(normal_);
  len += CursorTo(out + len, row, column);
  *outLen = len;
  return true;
}
