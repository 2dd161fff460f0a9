// The drop file reader on arbitrary files: every field stays within its
// capacity and no read runs past the data. The file is written to a private
// directory and read back as the door reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "plain_support.h"

namespace {

std::string Dir() {
  static std::string dir = FuzzDir("dropfuzz");
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = Dir() + "DORINFO1.DEF";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  SessionState = SessionRecord{};
  SetExitHandler(FuzzThrowingExit);
  DoorInit();
  try {
    DoorReadDropFile(TextView(Dir().c_str()));
  } catch (const FuzzExit&) {
    return 0;
  }
  const SessionRecord& s = SessionState;
  if (s.userName.size() > 35 || s.userAlias.size() > 35 || s.bbsName.size() > 35 || s.sysopName.size() > 35 ||
      s.userCity.size() > 30)
    __builtin_trap();
  if (!(s.userAlias == s.userName)) __builtin_trap();
  if (s.baudCopy != s.baudRate) __builtin_trap();
  return 0;
}
