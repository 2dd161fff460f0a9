// DoorShowFile and ShowFileAs: a text file, line by line, in the caller's
// emulation or in a display type. What differs between the display types
// (the line writer, the split mark, the AVATAR line-end exception) is in their
// rows of kDisplay (doorkit/emulation.cpp).
//
// Lines are read through a 5000-byte read buffer (or from the text in memory)
// and handed on where they lie; only one that runs past the buffer, reaches the
// limit or follows a split is put together in a line of its own.
// CR LF and LF CR end a line; a lone CR or LF is text. A line that reaches the
// 255-character limit is written as it is, except that for ANSI and AVATAR the
// cut is moved back to the first escape or control code among its final 56
// characters, so that the next piece begins with the whole code.
//
// The one open asks for read access only: several nodes may show the same file
// at once, and a file the door may read but not write is still shown. Its size
// is taken from that descriptor, so a file replaced meanwhile is shown whole,
// old or new. There is no DOS sharing here, so no open mode is changed and none
// needs restoring.
#include <cstdint>
#include <cstring>

#include "runtime/clock.h"
#include "console/console.h"
#include "runtime/process.h"
#include "doorkit/doorkit.h"
#include "doorkit/emulation.h"
#include "doorkit/fossil.h"
#include "dosfiles/dos_files.h"

namespace {

constexpr std::size_t kReadBufferSize = 5000;
constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kCarryStart = 199;  // the 200th character: the last 56 may move on
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// The text being shown: an open file through its read buffer, or bytes
// already in memory (then data holds them all and no read is made).
struct TextFile {
  DosHandle handle = kNoFile;
  const char* name = "";
  const uint8_t* data = nullptr;
  std::size_t pos = 0, len = 0;
  uint8_t* buffer = nullptr;
};

// The next character. The caller reads no further than the size taken at the
// start, so running out of bytes means the file shrank meanwhile.
uint8_t ReadChar(TextFile& f) {
  if (f.pos == f.len) {
    int error = 0;
    long n = DosRead(f.handle, f.buffer, kReadBufferSize, &error);
    if (n < 0) RuntimeError(error, "reading", f.name);
    if (n == 0) RuntimeError(DosReadPastEnd, "reading past the end of", f.name);
    f.data = f.buffer;
    f.len = static_cast<std::size_t>(n);
    f.pos = 0;
  }
  return f.data[f.pos++];
}

// Appends to line, straight from the read buffer, the bytes before the next CR
// or LF, at most limit of them and no more than the line holds; how many.
std::size_t AppendRun(TextFile& f, Text255& line, std::size_t limit) {
  if (f.pos == f.len) return 0;  // ReadChar refills the buffer
  const uint8_t* from = f.data + f.pos;
  std::size_t room = kLineLimit - line.size();
  std::size_t most = f.len - f.pos;
  if (most > limit) most = limit;
  if (most > room) most = room;
  std::size_t n = most;
  if (const void* cr = std::memchr(from, kCr, n))
    n = static_cast<std::size_t>(static_cast<const uint8_t*>(cr) - from);
  if (const void* lf = std::memchr(from, kLf, n))
    n = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - from);
  line.append(TextView(reinterpret_cast<const char*>(from), n));
  f.pos += n;
  return n;
}

void CloseOrFail(DosHandle h, const char* name) {
  int error = DosClose(h);
  if (error != 0) RuntimeError(error, "closing", name);
}

// How much of a file is shown between two looks at the caller's carrier and
// at a pending signal: a hang-up or a signal ends even a display of gigabytes
// at once, for the local console too.
constexpr int32_t kLookEvery = 16 * 1024;

// The machine's safe point: a pending signal ends the visit here. Only a
// console that shows is drawn here: what was queued for the caller goes out
// with the rest of the file, in as few writes as the line's queue allows (a
// hang-up is seen all the same, by the look at the carrier).
void LookForAnEnd() {
  SessionRecord& s = SessionState;
  if (ConShowsAnything())
    ClockSleep(0);
  else
    TheClock().SleepMs(0);
  if (s.online && s.baudRate != 0 && !(TheFossil().Status(s.comPort - 1) & kStatusCarrier)) {
    s.hooks.onCarrierLost();
  }
}

// Where the next piece of a long line may begin.
bool IsSplitMark(uint8_t first, uint8_t second, const DisplayRule& rule) {
  return first == rule.markFirst && second >= rule.markLow && second <= rule.markHigh;
}

// A full line keeps everything up to the first split mark among its last 56
// characters; the mark and what follows it go to carry. Without a mark
// (both of its characters there) the line stays whole.
void SplitFullLine(Text255& line, Text255& carry, const DisplayRule& rule) {
  if (rule.markFirst < 0) return;
  for (std::size_t i = kCarryStart; i + 1 < line.size(); ++i) {
    if (!IsSplitMark(line[i], line[i + 1], rule)) continue;
    carry = line.substr(i);
    line = line.substr(0, i);
    return;
  }
}

}  // namespace

void ShowFileAs(TextView name, uint8_t type) {
  SessionRecord& s = SessionState;
  DoorIsLive();
  if (s.lastError != ErrNone) return;
  // One open: the size and the bytes come from the same file, even when
  // another node puts a new one in its place meanwhile.
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) {
    s.lastError = ErrFileOpen;
    return;
  }
  ShowOpenFile(h, name, type);
}

namespace {

// The first CR or LF of b from i on, or n.
std::size_t NextLineEndByte(const uint8_t* b, std::size_t i, std::size_t n) {
  std::size_t k = n;
  if (const void* cr = std::memchr(b + i, kCr, n - i))
    k = static_cast<std::size_t>(static_cast<const uint8_t*>(cr) - b);
  if (const void* lf = std::memchr(b + i, kLf, k - i))
    k = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - b);
  return k;
}

// The next line where the bytes already read hold all of it, taken where it
// lies instead of copied: up to a line end within the 255-character limit,
// or the rest of the text when that is shorter. The line is the one the
// assembly in ShowText would make from there with nothing carried. False
// where it must be assembled: it runs on past the bytes read, or reaches the
// limit (and may be split). crlf: the line end is CR LF, still there after the
// line.
bool LineInPlace(TextFile& f, std::size_t left, const DisplayRule& rule, TextView& line, bool& ended,
                 bool& crlf) {
  const std::size_t have = f.len - f.pos;
  const std::size_t n = have < left ? have : left;
  const std::size_t span = n < kLineLimit ? n : kLineLimit;
  const uint8_t* b = f.data + f.pos;
  for (std::size_t i = 0; span >= 2;) {
    const std::size_t k = NextLineEndByte(b, i, span);
    if (k + 1 >= span) break;
    const uint8_t x = b[k], y = b[k + 1];
    const bool pair = (x == kCr && y == kLf) || (x == kLf && y == kCr);
    if (pair && !(k >= 2 && b[k - 2] == rule.argumentsAfter)) {
      line = TextView(reinterpret_cast<const char*>(b), k);
      ended = true;
      crlf = x == kCr;
      f.pos += k + 2;
      return true;
    }
    i = k + 1;
  }
  if (n < left || left >= kLineLimit) return false;
  line = TextView(reinterpret_cast<const char*>(b), n);
  ended = false;
  f.pos += n;
  return true;
}

// Puts the next line together a run at a time, after what was carried from
// a split: a line that runs on past the bytes read, or reaches the limit.
// Whether it ended in a line end (which it then no longer holds).
bool AssembleLine(TextFile& file, int32_t size, int32_t& read, const DisplayRule& rule, Text255& line) {
  bool ended = false;
  while (read < size && !ended && line.size() < kLineLimit) {
    // Only a CR or an LF can end the line: the bytes before the next one go
    // in as one run.
    std::size_t run = AppendRun(file, line, static_cast<std::size_t>(size - read));
    read += static_cast<int32_t>(run);
    if (run > 0) continue;
    line.append(static_cast<char>(ReadChar(file)));
    ++read;
    const std::size_t n = line.size();
    if (n >= 2) {
      const uint8_t a = line[n - 2], b = line[n - 1];
      ended = (a == kLf && b == kCr) || (a == kCr && b == kLf);
    }
    if (ended && n >= 4 && line[n - 4] == rule.argumentsAfter) ended = false;
  }
  if (ended) {
    line.pop_back();
    line.pop_back();
  }
  return ended;
}

// Shows size bytes of the text, line by line.
void ShowText(TextFile& file, int32_t size, uint8_t type) {
  SessionRecord& s = SessionState;
  const DisplayRule& rule = kDisplay[type];
  s.lastError = ErrNone;
  int32_t read = 0, lastLook = 0;
  Text255 carry;
  do {
    TextView shown;
    bool ended = false, crlf = false;
    Text255 line;
    const std::size_t from = file.pos;
    if (carry.empty() && LineInPlace(file, static_cast<std::size_t>(size - read), rule, shown, ended, crlf)) {
      read += static_cast<int32_t>(file.pos - from);
    } else {
      line = carry;
      carry.clear();
      ended = AssembleLine(file, size, read, rule, line);
      if (line.size() == kLineLimit) SplitFullLine(line, carry, rule);
      shown = line;
    }
    // The hook that changes nothing is not called: the line need not be copied for it.
    if (s.hooks.onFileLine && s.hooks.onFileLine != PassLine) {
      line = s.hooks.onFileLine(Text255(shown));
      shown = line;
      crlf = false;  // the line shown is the hook's copy: nothing follows it
    }
    if (crlf && rule.writeEndedLine)
      rule.writeEndedLine(shown);
    else if (rule.writeLine)
      rule.writeLine(shown, ended ? 1 : 0);
    if (read - lastLook >= kLookEvery) {
      lastLook = read;
      LookForAnEnd();
    }
  } while (!(read >= size && carry.empty()) && s.online);
}

}  // namespace

void ShowOpenFile(DosHandle h, TextView name, uint8_t type) {
  const Text255 path(name);
  DoorIsLive();
  if (SessionState.lastError != ErrNone) {
    CloseOrFail(h, path.c_str());
    return;
  }
  uint8_t buffer[kReadBufferSize];
  TextFile file;
  file.handle = h;
  file.name = path.c_str();
  file.buffer = buffer;
  int error = 0;
  const int64_t length = DosFileSize(h, &error);
  if (length < 0) RuntimeError(error, "reading the size of", file.name);
  ShowText(file, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length), type);
  CloseOrFail(file.handle, file.name);
}

void ShowTextAs(TextView text, uint8_t type) {
  DoorIsLive();
  if (SessionState.lastError != ErrNone) return;
  TextFile file;
  file.data = reinterpret_cast<const uint8_t*>(text.data);
  file.len = text.size;
  ShowText(file, text.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(text.size), type);
}

void DoorShowFile(TextView name) { ShowFileAs(name, kEmulation.displayType[SessionState.emulation]); }
void DoorShowText(TextView text) { ShowTextAs(text, kEmulation.displayType[SessionState.emulation]); }
