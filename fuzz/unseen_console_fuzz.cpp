// The console that nobody sees against the one that is drawn: the same kit
// calls on both, and everything the kit or a reader can see afterwards must
// be the same. The unseen console turns its rows instead of scrolling them
// and remembers colour sequences; the cells read, the cursor, the window,
// conAttr, the kit's colour and cursor state, the bells and the caller's
// bytes are compared at every look and at the end. With no terminal at all
// the cells are not kept: everything else must be the same there too.
//
// The input: a byte for the status row and the bell, a byte for the caller's
// carrier (0: it stays; else it drops after that many times 256 bytes), then a
// list of steps: a step byte, a length byte, then that many bytes of text.
// The step byte picks the call. A file shown is the step's text repeated, so
// that a show passes its looks at the carrier.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// Everything the kit or a reader sees of the console and the session: what
// only a terminal could see (the cells, the bells), then what can be asked.
struct Seen {
  std::string kept, asked;
  bool operator==(const Seen&) const = default;
};

Seen Look(const FuzzWorld& world) {
  Seen out;
  out.kept.append(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes);
  out.kept += std::to_string(world.term.beeps);
  const ConWindowRect w = ConWindow();
  const SessionRecord& s = SessionState;
  const int state[] = {ConScreenColumn(), ConScreenRow(), w.left,     w.top,       w.right,
                       w.bottom,          conAttr,        s.ansiBold, s.ansiBlink, s.savedX,
                       s.savedY,          s.cursorX,      s.cursorY,  s.lastError};
  for (int v : state) out.asked += std::to_string(v) + ",";
  // The caller's bytes so far, as their count and digest: looks may be
  // many, and a show sends tens of KiB. The bytes themselves are compared at
  // the end.
  out.asked += std::to_string(world.line.sent.size()) + "," +
               std::to_string(std::hash<std::string>{}(world.line.sent));
  return out;
}

// How the console is watched in a run.
enum class Watch { Shown, Unseen, NoTerminal };

// Runs the steps with a terminal that shows, one nobody watches, or none for
// the whole run (the cells are not kept then); the looks taken.
std::vector<Seen> Run(const uint8_t* data, size_t size, Watch watch) {
  FuzzWorld world;
  world.term.shows = watch == Watch::Shown;
  ConAttachTerminal(watch == Watch::NoTerminal ? nullptr : &world.term);  // looks at the terminal again
  SessionState.statusRow = static_cast<uint8_t>(data[0] % 27);
  SessionState.localBell = data[0] & 0x80;
  if (data[1] != 0) world.line.carrierFor = std::size_t{data[1]} * 256;
  data += 2;
  size -= 2;
  std::vector<Seen> looks;
  try {
    while (size >= 2) {
      const uint8_t step = data[0];
      size_t n = data[1];
      data += 2;
      size -= 2;
      if (n > size) n = size;
      const TextView text(reinterpret_cast<const char*>(data), n);
      const uint8_t a = n > 0 ? data[0] : 0, b = n > 1 ? data[1] : 0, c = n > 2 ? data[2] : 0,
                    d = n > 3 ? data[3] : 0;
      switch (step % 10) {
        case 0:
        case 1:
        case 2: DoorWriteAnsi(text, static_cast<int16_t>(step / 10 % 3)); break;
        case 3:
          if (step & 0x20) {
            std::string file;
            for (int i = 0; i <= a % 100; ++i) file.append(text.data, text.size);
            ShowTextAs(TextView(file.data(), file.size()), static_cast<uint8_t>(step / 10 % 4));
          } else {
            DoorWrite(text);
          }
          break;
        case 4: DoorWriteAvatar(text, static_cast<int16_t>(step / 10 % 3)); break;
        case 5: ConSetWindow(a % 82, b % 27, c % 82, d % 27); break;
        case 6: DoorGotoXY(a % 82, b % 27); break;
        case 7: step & 0x80 ? DoorClrScr() : DoorClrEol(); break;
        case 8: StatusPut(a % 82, b % 27, text, c); break;
        case 9: looks.push_back(Look(world)); break;
      }
      data += n;
      size -= n;
      if (step & 0x40) ConSync();
    }
  } catch (const FuzzExit&) {
  }
  looks.push_back(Look(world));
  looks.push_back({"", world.line.sent});
  return looks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::vector<Seen> shown = Run(data, size, Watch::Shown);
  if (Run(data, size, Watch::Unseen) != shown) __builtin_trap();
  // With no terminal only what can be asked is kept.
  const std::vector<Seen> none = Run(data, size, Watch::NoTerminal);
  if (none.size() != shown.size()) __builtin_trap();
  for (std::size_t i = 0; i < none.size(); ++i)
    if (none[i].asked != shown[i].asked) __builtin_trap();
  return 0;
}
