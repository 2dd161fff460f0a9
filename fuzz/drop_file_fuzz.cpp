// The drop file readers on arbitrary files: every field stays within its
// capacity and no read runs past the data. The bytes are written to a private
// directory as DORINFO1.DEF, DOOR32.SYS and DOOR.SYS in turn and read back as
// the door reads each.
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
  for (const char* name : {"DORINFO1.DEF", "DOOR32.SYS", "DOOR.SYS"}) {
    const std::string path = Dir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    SessionState = SessionRecord{};
    SetExitHandler(FuzzThrowingExit);
    DoorInit();
    try {
      DoorReadDropFileAt(TextView(path.c_str()));
    } catch (const FuzzExit&) {
      return 0;
    }
    ::unlink(path.c_str());
    const SessionRecord& s = SessionState;
    if (s.userName.size() > 35 || s.userAlias.size() > 35 || s.bbsName.size() > 35 ||
        s.sysopName.size() > 35 || s.userCity.size() > 30)
      __builtin_trap();
    if (s.baudCopy != s.baudRate) __builtin_trap();
    if (s.dropFileKind == DropDorinfo) {
      if (!(s.userAlias == s.userName)) __builtin_trap();
    } else {
      // The hosts' forms: an alias whenever there is a name, no negative time
      // (0 is a host's limit), a known emulation.
      if ((s.userAlias.empty() && !s.userName.empty()) || s.secondsLeft < 0 || s.emulation > EmuAvatar ||
          s.baudRate < 0 || s.comPort < 1)
        __builtin_trap();
    }
  }
  return 0;
}
