// velkdoor: the message door, started by the BBS host for the caller on line.
#include "door/command_line.h"
#include "door/door.h"
#include "door/sysop_tools.h"
#include "doorkit/doorkit.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  CommandLine commandLine;
  // Nothing is opened before the command line is understood: a bad one, or a
  // sysop's mode, starts no visit.
  if (!ParseCommandLine(argc, argv, &commandLine)) return RejectUsage(commandLine.error);
  const bool caller = commandLine.mode == RunMode::Visit || commandLine.mode == RunMode::Logon;
  if (!caller) {
    PlatformStartTool();
    return RunSysopMode(commandLine,
                        {PlatformCheckLine, PlatformCheckConsole, PlatformEnvironment, PlatformCheckNotes});
  }
  UseCommandLine(commandLine);
  // The message shown at logon is the caller's alone: no local console.
  const bool logon = commandLine.mode == RunMode::Logon;
  PlatformStartDoor({DoorVisitOpen, DoorWatchedPort, DoorCarrierLost, DoorExitCode, DoorPastLimits}, !logon);
  if (logon) ShowAtLogon();
  DoorMain();
}
