// The host's records on arbitrary files: EXITINFO.BBS and Config.RA of any size
// and content. A file shorter than one record ends the program with 100; any
// other gives the handle (at most 35 characters) or the text-files directory
// (at most 60 characters and a backslash) from its length-prefixed field,
// whatever the length byte says.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/text_helpers.h"
#include "fuzz_support.h"
#include "plain_support.h"

namespace {

constexpr std::size_t kExitInfoSize = 2363, kHandleAt = 507, kHandleMax = 35;
constexpr std::size_t kConfigSize = 6331, kPathAt = 812, kPathMax = 60;

std::string Field(const std::string& file, std::size_t at, std::size_t max) {
  std::size_t n = static_cast<uint8_t>(file[at]);
  return file.substr(at + 1, n < max ? n : max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = FuzzDir("hostfuzz");
    setenv("RA", d.substr(0, d.size() - 1).c_str(), 1);  // as a host sets it: no separator at the end
    return d;
  }();
  if (size == 0) return 0;
  const bool config = data[0] & 1;
  // Short inputs stand for short files; longer ones are laid over a whole
  // record, so that the fields are reached often.
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t record = config ? kConfigSize : kExitInfoSize;
  if ((data[0] & 2) && file.size() < record) {
    const std::size_t at = config ? kPathAt : kHandleAt;
    std::string whole(record, 'x');
    whole.replace(at, file.size() < record - at ? file.size() : record - at, file);
    file = whole;
  }
  if (!PutBytes(dir + (config ? "Config.RA" : "EXITINFO.BBS"), file)) return 0;

  // EXITINFO.BBS is read from the current directory; the fuzzer's own paths
  // are relative to the one it started in, so go back after each run.
  static char home[4096];
  if (!getcwd(home, sizeof home) || chdir(dir.c_str()) != 0) std::abort();
  SessionState = SessionRecord{};
  ConReset();
  SetExitHandler(FuzzThrowingExit);
  DoorState.textFilesDir = "unchanged";
  int exitCode = -1;
  try {
    if (config)
      ReadHostConfig();
    else
      ReadExitInfo();
  } catch (const FuzzExit& e) {
    exitCode = e.code;
  }
  if (chdir(home) != 0) std::abort();
  if (file.size() < record) {
    if (exitCode != 100) __builtin_trap();
    return 0;
  }
  if (exitCode != -1) __builtin_trap();
  if (config) {
    std::string want = Field(file, kPathAt, kPathMax);
    if (want.empty() || want.back() != '\\') want += '\\';
    if (std::string(DoorState.textFilesDir.c_str(), DoorState.textFilesDir.size()) != want) __builtin_trap();
    if (!(DoorState.hostDir == TextView((dir.substr(0, dir.size() - 1) + "\\").c_str()))) __builtin_trap();
  } else {
    // The handle as the caller's screen and the stored file get it: control bytes replaced.
    const std::string field = Field(file, kHandleAt, kHandleMax);
    const Text255 want = ReplaceControlBytes(TextView(field.data(), field.size()));
    if (SessionState.userAlias.sv() != want.sv()) __builtin_trap();
  }
  return 0;
}
