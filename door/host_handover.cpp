// How the host hands the visit over when it is not a RemoteAccess-style node:
// the command line's node, line and directories, the drop file found from them,
// and the text-files directory when the host has no Config.RA.
#include <cstdlib>
#include <cstring>

#include "common/utility.h"
#include "runtime/process.h"
#include "door/command_line.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/exit_codes.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"

Text255 AsDirectory(TextView dir) {
  Text255 d = dir;
  if (!d.empty() && d[d.size() - 1] != '/' && d[d.size() - 1] != '\\') d += '/';
  return d;
}

void UseCommandLine(const CommandLine& commandLine) {
  DoorState.dropPath = TextView(commandLine.dropPath.c_str());
  DoorState.dropPathCut = commandLine.dropPath.size() > Text255::capacity;
  DoorState.node = commandLine.node;
  DoorState.lineArgument = TextView(commandLine.line.c_str());
  DoorState.lineArgumentCut = commandLine.line.size() > Text255::capacity;
  DoorState.textDirArgument = TextView(commandLine.textDir.c_str());
}

namespace {

// The first characters of a path too long, for the sysop's line.
Text255 TooLong(const char* what, std::size_t max, TextView path, const char* why) {
  return Text255(what) + " is longer than " + IntToStr(static_cast<int32_t>(max)) + " characters (" +
         Text255(path).substr(0, 32) + "...): " + why;
}

// The node directory a drop-file path leads to, as DoorReadHostDropFile
// takes it: the file's own directory, or the directory named.
std::size_t NodeDirLength(TextView given) {
  if (given.size == 0) return 0;
  if (FileExists(given)) {
    std::size_t n = given.size;
    while (n > 0 && given[n - 1] != '/' && given[n - 1] != '\\') --n;
    return n;
  }
  const char last = static_cast<char>(given[given.size - 1]);
  return given.size + (last == '/' || last == '\\' ? 0 : 1);
}

}  // namespace

Text255 HandOverPathTooLong(const char** part) {
  const char* unused = nullptr;
  const char*& concerns = part ? *part : unused;
  // Before, each was cut to its first 255 characters, and the door read the
  // file or opened the line the cut named: another node's or caller's.
  concerns = "drop file";
  if (DoorState.dropPathCut)
    return TooLong("the drop file or node directory the command line names", Text255::capacity,
                   DoorState.dropPath, "a cut path would name another file");
  if (NodeDirLength(DoorState.dropPath) > kNodeDirMax)
    return TooLong("the node directory the command line names", kNodeDirMax, DoorState.dropPath,
                   "the drop file's and EXITINFO.BBS's names would not fit after it");
  concerns = "line";
  if (DoorState.lineArgumentCut)
    return TooLong("the line the command line names (-l)", Text255::capacity, DoorState.lineArgument,
                   "a cut setting would name another line");
  concerns = "host";
  const char* ra = std::getenv("RA");
  const std::size_t raLength = ra ? std::strlen(ra) : 0;
  if (raLength + (raLength > 0 && ra[raLength - 1] == '\\' ? 0 : 1) > kHostDirMax)
    return TooLong("the host directory RA names", kHostDirMax, TextView(ra),
                   "Config.RA would not fit after it");
  concerns = "";
  return Text255();
}

namespace {
// Started as a RemoteAccess-style host starts it (nothing named), the door
// reads DORINFO1.DEF of the current directory first, as it always has.
bool AsBefore() { return DoorState.dropPath.empty() && DoorState.node == 0; }
}  // namespace

Text255 HostDropFilesLookedFor() { return HostDropFileNames(DoorState.node, AsBefore()); }

int HostDropFilesFound(DropFileSeen (&seen)[kMaxDropFilesSeen], int* chosen, const char** why) {
  *chosen = -1;
  *why = "";
  // A drop file named by its path is read by its name.
  if (!DoorState.dropPath.empty() && FileExists(DoorState.dropPath)) return 0;
  return DoorFindDropFiles(DoorState.nodeDir, DoorState.node, AsBefore(), seen, chosen, why);
}

void ReadHostDropFile() {
  SessionRecord& s = SessionState;
  if (const Text255 line = HandOverPathTooLong(); !line.empty()) {
    VisitLogReason("a path of the host's hand-over is too long");
    SysopNote(line.c_str());
    ProcessExit(kExitProblem);
  }
  s.lineArgument = DoorState.lineArgument;
  DoorReadHostDropFile(DoorState.dropPath, DoorState.node, AsBefore(), &DoorState.nodeDir);
  // Read first, then handed over: the line is decided once the file is in.
  if (s.lastError != ErrFileOpen) DoorHandOver();
  if (DoorState.node != 0) s.nodeNumber = static_cast<uint8_t>(DoorState.node > 255 ? 255 : DoorState.node);
}

TextDirChoice ChooseTextFilesDir() {
  TextDirChoice choice;
  if (ReadHostConfigDir(&choice.dir)) {
    choice.reason = "Config.RA in the host directory (RA)";
    return choice;
  }
  const char* env = std::getenv("VELK_TEXTDIR");
  if (!DoorState.textDirArgument.empty()) {
    choice.dir = AsDirectory(DoorState.textDirArgument);
    choice.reason = "the command line (-t)";
  } else if (env != nullptr && env[0] != 0) {
    choice.dir = AsDirectory(TextView(env));
    choice.reason = "VELK_TEXTDIR";
  } else if (!DoorState.nodeDir.empty()) {
    choice.dir = DoorState.nodeDir;
    choice.reason = "the node directory (no Config.RA, no VELK_TEXTDIR)";
  } else {
    choice.reason = "the current directory (no Config.RA, no VELK_TEXTDIR)";
  }
  // A cut Text255 is 255 long: past the limit too.
  choice.tooLong = choice.dir.size() > kTextFilesDirMax;
  return choice;
}

Text255 TextFilesDirTooLong(const TextDirChoice& choice) {
  return Text255("the text-files directory from ") + choice.reason + " is longer than " +
         IntToStr(static_cast<int32_t>(kTextFilesDirMax)) + " characters (" + choice.dir.substr(0, 32) +
         "...): VELK.ANS would not fit after it";
}
