// The file display on arbitrary files in each display type: no byte of the
// file is lost or sent twice (a line end LF CR goes out as CR LF), every line
// stays within 255 characters, and a line cut short of 255 without a line end
// is one that the split moved back to an escape or control code, which then
// begins the next line. The same bytes shown from memory give the same lines,
// the same bytes to the caller and the same console, and so do both with the
// default hook, where a line that lies in place with its CR LF goes out with
// its end in one block (a recording hook makes every line a copy).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plain_support.h"
#include "doorkit/emulation.h"

namespace {

std::string FilePath() {
  static std::string path = FuzzDir("showfuzz") + "SHOWN.ANS";
  return path;
}

struct Written {
  std::string text;
  int16_t lineCountBefore;
};
std::vector<Written> written;

Text255 Record(const Text255& line) {
  written.push_back({std::string(line.c_str(), line.size()), SessionState.lineCount});
  return line;
}

bool StartsWithMark(const std::string& s, uint8_t type) {
  if (s.size() < 2) return false;
  const uint8_t a = static_cast<uint8_t>(s[0]), b = static_cast<uint8_t>(s[1]);
  if (type == TypeAnsi) return a == 0x1B && b == '[';
  return a == 0x16 && b >= 0x01 && b <= 0x08;
}

// What a display left behind.
struct Outcome {
  std::string sent;
  std::vector<std::string> lines;
  std::string cells;
  int x, y, lineCount;
  uint8_t attr;
  bool operator==(const Outcome&) const = default;
};

Outcome Left(const FuzzWorld& world) {
  Outcome o{world.line.sent,
            {},
            std::string(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes),
            ConScreenColumn(),
            ConScreenRow(),
            SessionState.lineCount,
            conAttr};
  for (const Written& w : written) o.lines.push_back(w.text);
  return o;
}

// The outcome of a display with the default hook; its lines are not seen.
Outcome WithTheDefaultHook(const std::string& file, uint8_t type, bool inMemory) {
  FuzzWorld world(EmulationShowing(type));
  written.clear();
  SessionState.hooks.onFileLine = PassLine;
  try {
    if (inMemory)
      ShowTextAs(TextView(file.data(), file.size()), type);
    else
      ShowFileAs(TextView(FilePath().c_str()), type);
  } catch (const FuzzExit&) {
    __builtin_trap();
  }
  return Left(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t type = data[0] % 4;
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  Outcome fromMemory;
  {
    FuzzWorld world(EmulationShowing(type));
    written.clear();
    SessionState.hooks.onFileLine = Record;
    try {
      ShowTextAs(TextView(file.data(), file.size()), type);
    } catch (const FuzzExit&) {
      __builtin_trap();
    }
    fromMemory = Left(world);
  }

  Outcome passed[2] = {WithTheDefaultHook(file, type, true), WithTheDefaultHook(file, type, false)};

  FuzzWorld world(EmulationShowing(type));  // the writers need the emulation they speak
  written.clear();
  SessionState.hooks.onFileLine = Record;
  try {
    ShowFileAs(TextView(FilePath().c_str()), type);
  } catch (const FuzzExit&) {
    __builtin_trap();  // nothing in a display of a whole, readable file ends the program
  }
  if (SessionState.lastError != ErrNone) __builtin_trap();
  if (written.empty()) __builtin_trap();  // at least one line, even for an empty file

  const std::string& sent = world.line.sent;
  if (type == TypeSilent) {
    if (!sent.empty()) __builtin_trap();
  } else {
    // The same bytes in the same order; only a line end LF CR is turned round.
    std::size_t i = 0, j = 0;
    while (i < file.size() && j < sent.size()) {
      if (file[i] == sent[j]) {
        ++i, ++j;
      } else if (file.compare(i, 2, "\n\r") == 0 && sent.compare(j, 2, "\r\n") == 0) {
        i += 2, j += 2;
      } else {
        __builtin_trap();
      }
    }
    if (i != file.size() || j != sent.size()) __builtin_trap();
  }

  // How each line ended, from the line count the writers keep.
  for (std::size_t k = 0; k < written.size(); ++k) {
    const Written& w = written[k];
    if (w.text.size() > 255) __builtin_trap();
    const int16_t after = k + 1 < written.size() ? written[k + 1].lineCountBefore : SessionState.lineCount;
    const bool ended = type != TypeSilent ? after != w.lineCountBefore : false;
    const bool last = k + 1 == written.size();
    if (type == TypeSilent || ended || last) continue;
    if (w.text.size() == 255) continue;
    // Cut short without a line end: only a split does that, and only back to a mark.
    if (type == TypeText || w.text.size() < 199 || !StartsWithMark(written[k + 1].text, type))
      __builtin_trap();
  }
  if (!(Left(world) == fromMemory)) __builtin_trap();
  for (Outcome& o : passed) {
    o.lines = fromMemory.lines;
    if (!(o == fromMemory)) __builtin_trap();
  }
  return 0;
}
