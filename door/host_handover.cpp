// How the host hands the visit over when it is not a RemoteAccess-style node:
// the command line's node, line and directories, the drop file found from them,
// and the text-files directory when the host has no Config.RA.
#include <cstdlib>

#include "common/utility.h"
#include "runtime/process.h"
#include "door/command_line.h"
#include "door/door.h"
#include "door/door_record.h"
#include "doorkit/doorkit.h"

namespace {

// A directory as the door puts file names after it: with a separator at its end.
Text255 AsDirectory(TextView dir) {
  Text255 d = dir;
  if (!d.empty() && d[d.size() - 1] != '/' && d[d.size() - 1] != '\\') d += '/';
  return d;
}

}  // namespace

void UseCommandLine(const CommandLine& commandLine) {
  DoorState.dropPath = TextView(commandLine.dropPath.c_str());
  DoorState.node = commandLine.node;
  DoorState.lineArgument = TextView(commandLine.line.c_str());
  DoorState.textDirArgument = TextView(commandLine.textDir.c_str());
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
