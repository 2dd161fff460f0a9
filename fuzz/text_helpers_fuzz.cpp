// The text helpers on arbitrary bytes: nothing runs past a capacity, and
// StrToInt agrees with IntToStr on every number it accepts.
#include <cstddef>
#include <cstdint>

#include "doorkit/text_helpers.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextView in(reinterpret_cast<const char*>(data), size > 255 ? 255 : size);
  Text255 p = ProperCase(in);
  if (p.size() != in.size) __builtin_trap();
  int32_t n = StrToInt(in);
  if (n != 0 && StrToInt(IntToStr(n)) != n) __builtin_trap();
  Text255 pad = PadRight(in, static_cast<int32_t>(size % 300));
  if (pad.size() > 255) __builtin_trap();
  Text255 rep = RepeatStr(static_cast<int32_t>(size % 70), in);
  if (rep.size() > 255) __builtin_trap();
  return 0;
}
