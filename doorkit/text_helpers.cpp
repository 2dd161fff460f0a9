/*
 * Turns text and numbers into new bounded texts, and text back into numbers, with no state kept
 * between calls. Case changes touch ASCII letters alone; ProperCase lowers the whole text through
 * LowerStr before raising word starts. StrToInt answers 0 for input it rejects, so a caller cannot
 * tell that from a real zero.
 */
#include "doorkit/text_helpers.h"

namespace {

// Space and ASCII punctuation except "~". The apostrophe counts, so ProperCase makes "o'neil" into
// "O'Neil"; digits do not, so "3rd" stays.
bool IsSeparator(uint8_t c) {
  return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7D);
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Text255 RepeatStr(int32_t count, TextView text) {
  Text255 r;
  // Without the size test an empty text would never fill the result, and the loop would run the
  // full count.
  for (int32_t i = 0; i < count && r.size() < Text255::capacity && text.size; ++i) r.append(text);
  return r;
}

Text255 PadRight(TextView text, int32_t width) {
  Text255 r(text);
  while (static_cast<int32_t>(r.size()) < width && r.size() < Text255::capacity) r.append(' ');
  return r;
}

Text255 UpperStr(TextView text) {
  Text255 r(text);
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'a' && r[i] <= 'z') r.set(i, static_cast<uint8_t>(r[i] - 32));
  return r;
}

Text255 LowerStr(TextView text) {
  Text255 r(text);
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'A' && r[i] <= 'Z') r.set(i, static_cast<uint8_t>(r[i] + 32));
  return r;
}

Text255 ProperCase(TextView text) {
  Text255 r = LowerStr(text);
  for (std::size_t i = 0; i < r.size(); ++i) {
    bool start = (i == 0) || IsSeparator(r[i - 1]);
    if (start && r[i] >= 'a' && r[i] <= 'z') r.set(i, static_cast<uint8_t>(r[i] - 32));
  }
  return r;
}

Text255 IntToStr(int32_t n) {
  char buf[16];
  // Widened so that -2147483648 can be negated.
  int64_t v = n;
  bool neg = v < 0;
  if (neg) v = -v;
  int pos = 15;
  buf[pos] = 0;
  do {
    buf[--pos] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (neg) buf[--pos] = '-';
  return Text255(TextView(buf + pos, static_cast<std::size_t>(15 - pos)));
}

int32_t StrToInt(TextView text) {
  std::size_t i = 0;
  while (i < text.size && text[i] == ' ') ++i;
  bool neg = false;
  if (i < text.size && (text[i] == '+' || text[i] == '-')) {
    neg = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size) return 0;
  int64_t v = 0;
  for (; i < text.size; ++i) {
    int d = base == 16 ? HexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return 0;
    v = v * base + d;
    // Stops before v can overflow, yet lets 2147483648 through: with a minus sign it is the lowest
    // valid value, and without one the range check below rejects it.
    if (v > 2147483648LL) return 0;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

Text255 TwoDigits(int32_t n) {
  Text255 s = IntToStr(n);
  // The sign counts as a character, so -5 stays "-5".
  if (s.size() == 1) return "0" + s;
  return s;
}

bool IsControlByte(uint8_t c) { return c < 0x20 || c == 0x7F || c == 0x9B; }

Text255 ReplaceControlBytes(TextView text) {
  Text255 r(text);
  for (std::size_t i = 0; i < r.size(); ++i)
    if (IsControlByte(r[i])) r.set(i, '?');
  return r;
}
