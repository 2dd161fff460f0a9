// The local ANSI parser and the AVATAR interpreter on arbitrary text: the
// console stays consistent (cursor inside the window, window inside the
// screen) and the caller receives every byte unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the interpreter and the status-bar row.
  const bool avatar = data[0] & 1;
  FuzzWorld world(avatar ? EmuAvatar : EmuAnsi);
  SessionState.statusRow = static_cast<uint8_t>((data[0] >> 1) % 27);
  ++data;
  --size;
  std::string expected;
  try {
    while (size > 0) {
      size_t n = size < 255 ? size : 255;
      TextView chunk(reinterpret_cast<const char*>(data), n);
      int16_t ends = static_cast<int16_t>(n % 3);
      if (avatar)
        DoorWriteAvatar(chunk, ends);
      else
        DoorWriteAnsi(chunk, ends);
      expected.append(chunk.data, n);
      for (int i = 0; i < ends; ++i) expected += "\r\n";
      CheckConsole();
      data += n;
      size -= n;
    }
  } catch (const FuzzExit&) {
    return 0;
  }
  if (world.line.sent != expected) __builtin_trap();
  return 0;
}
