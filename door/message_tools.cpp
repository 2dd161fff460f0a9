#include "door/message_tools.h"

#include <clocale>
#include <cstdio>

#include "console/cp437.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/exit_codes.h"
#include "door/sysop_check.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"
#include "runtime/process.h"

namespace {

constexpr std::size_t kTextMax = 600;

// The text-files directory as a visit finds it, for --show and --clear; false
// (the reason said) when a visit would not get that far.
bool TextFilesForTool(const CommandLine& commandLine) {
  // The node directory counts: without Config.RA the text files may be there.
  DoorInit();
  UseCommandLine(commandLine);
  ReadHostDropFile();
  char text[kTextMax];
  if (FindTextFiles(text, sizeof text) == kCheckProblem) {
    std::fprintf(stderr, "velkdoor: %s\n", text);
    return false;
  }
  return true;
}

bool LocaleSpeaksUtf8() {
  const char* name = std::setlocale(LC_CTYPE, "");
  if (!name) return false;
  for (const char* p = name; *p; ++p)
    if ((p[0] | 32) == 'u' && (p[1] | 32) == 't' && (p[2] | 32) == 'f' &&
        (p[3] == '8' || (p[3] == '-' && p[4] == '8')))
      return true;
  return false;
}

}  // namespace

int RunShow(const CommandLine& commandLine) {
  if (!TextFilesForTool(commandLine)) return kExitProblem;
  const Text255 name = DoorState.textFilesDir + kPlainFileName;
  int error = 0;
  // Read under the readers' lock, as a node reads: never half of a save.
  if (!TakeMessageLock(DosLockKind::Shared, &error) && error != DosFileNotFound) {
    char detail[400];
    const Text255 lock = MessageLockName();
    DescribeFailure(lock.c_str(), error, detail, sizeof detail);
    std::fprintf(stderr, "velkdoor: the stored message's lock cannot be taken: DOS error %d (%s)\n", error,
                 detail);
    return error;
  }
  DosHandle h = OpenStoredFile(name, 1, &error);
  if (h == kNoFile) {
    ReleaseMessageLock();
    char detail[400];
    DescribeFailure(name.c_str(), error, detail, sizeof detail);
    std::fprintf(stderr, "velkdoor: no stored message: %s\n", detail);
    return kExitProblem;
  }
  // The plain copy as it stands, in the terminal's encoding: UTF-8 where the
  // locale says so, the PC's bytes otherwise.
  const bool utf8 = LocaleSpeaksUtf8();
  char buf[4096];
  long n;
  while ((n = DosRead(h, buf, sizeof buf, &error)) > 0) {
    for (long i = 0; i < n; ++i) {
      const uint8_t c = static_cast<uint8_t>(buf[i]);
      if (utf8 && c >= 0x80) {
        char u[4];
        std::fwrite(u, 1, PcCharToUtf8(c, u), stdout);
      } else if (utf8 && c == 0x01) {
        continue;  // the host's "wait for Enter" mark, no character
      } else {
        std::fputc(c, stdout);
      }
    }
  }
  DosClose(h);
  ReleaseMessageLock();
  if (n < 0) {
    std::fprintf(stderr, "velkdoor: reading %s failed (DOS error %d)\n", name.c_str(), error);
    return error;
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

int RunClear(const CommandLine& commandLine) {
  if (!TextFilesForTool(commandLine)) return kExitProblem;
  char where[400];
  DescribePlace(DoorState.textFilesDir, where, sizeof where);
  bool removedAny = false;
  const int error = ClearMessagePair(&removedAny);
  if (error != 0) {
    char detail[400];
    const Text255 lock = MessageLockName();
    DescribeFailure(lock.c_str(), error, detail, sizeof detail);
    std::fprintf(stderr, "velkdoor: the stored message in %s was not removed: DOS error %d (%s)\n", where,
                 error, detail);
    return error;
  }
  if (!removedAny) {
    std::printf("There is no stored message in %s: nothing to remove.\n", where);
    return kExitOk;
  }
  VisitLogOpen();
  VisitLogToolEvent("cleared", where);
  std::printf("The stored message in %s is removed.\n", where);
  return kExitOk;
}
