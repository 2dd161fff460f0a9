#include "door/message_tools.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// The plain copy as it stood under the readers' lock, as a node reads it:
// never half of a save. It is copied whole first and the lock let go before a
// byte is written, so a terminal or pipe that stops reading holds up no save.
// A file larger than any save writes is refused rather than printed.
char plainCopy[kLargestPlainCopy];

}  // namespace

int RunShow(const CommandLine& commandLine) {
  if (!TextFilesForTool(commandLine)) return kExitProblem;
  const Text255 name = DoorState.textFilesDir + kPlainFileName;
  int error = 0;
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
  const int64_t size = DosFileSize(h, &error);
  long got = 0;
  bool failed = size < 0;
  if (!failed && size <= kLargestPlainCopy) {
    while (got < size) {
      const long n = DosRead(h, plainCopy + got, static_cast<std::size_t>(size - got), &error);
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      got += n;
    }
  }
  DosClose(h);
  ReleaseMessageLock();
  if (failed) {
    std::fprintf(stderr, "velkdoor: reading %s failed (DOS error %d)\n", name.c_str(), error);
    return error;
  }
  if (size > kLargestPlainCopy) {
    char detail[400];
    DescribePlace(name, detail, sizeof detail);
    char line[600];
    PlainCopyTooLarge(detail, size, line, sizeof line);
    std::fprintf(stderr, "velkdoor: %s\n", line);
    return kExitProblem;
  }
  // In the terminal's encoding, every control byte but the line ends shown
  // as "?".
  const std::string shown = TerminalText(TextView(plainCopy, static_cast<std::size_t>(got)), true);
  // Output that does not arrive whole (a full disk, a closed pipe) is said,
  // so that a sysop's script does not take a cut copy for the message.
  errno = 0;
  const bool whole = std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size() &&
                     std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (whole) return kExitOk;
  const int e = errno;
  std::fprintf(stderr, "velkdoor: the stored message could not be written to standard output: %s\n",
               e ? std::strerror(e) : "write failed");
  return kExitProblem;
}

void PlainCopyTooLarge(const char* place, int64_t bytes, char* out, std::size_t size) {
  std::snprintf(
      out, size,
      "%s is %lld bytes, more than any save writes (%ld): not shown; velkdoor --clear takes it down", place,
      static_cast<long long>(bytes), kLargestPlainCopy);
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
