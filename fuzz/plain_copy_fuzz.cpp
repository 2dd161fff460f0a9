// The plain-copy filter on arbitrary colour files: the copy is exactly what the
// filter's rules give, and nothing but the two files is left in the directory.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/door.h"
#include "fuzz_support.h"
#include "plain_support.h"

namespace {

// Names in the directory other than the two files (a lock file is allowed).
bool OnlyThePair(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, "..") || !std::strcmp(n, "VELK.ANS") ||
        !std::strcmp(n, "VELK.ASC") || !std::strcmp(n, "VELK.LCK"))
      continue;
    ok = false;
  }
  closedir(d);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzDir("plainfuzz");
  const std::string ans(reinterpret_cast<const char*>(data), size);
  if (!PutBytes(dir + "VELK.ANS", ans)) return 0;
  SetExitHandler(FuzzThrowingExit);
  try {
    AnsiToAscii(TextView((dir + "VELK.ANS").c_str()), TextView((dir + "VELK.ASC").c_str()));
  } catch (const FuzzExit&) {
    __builtin_trap();  // a readable file and a writable directory never end the program
  }
  if (TakeBytes(dir + "VELK.ASC") != PlainOf(ans)) __builtin_trap();
  if (TakeBytes(dir + "VELK.ANS") != ans) __builtin_trap();
  if (!OnlyThePair(dir)) __builtin_trap();
  return 0;
}
