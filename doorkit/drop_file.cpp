// The drop file reader: the DORINFO form of the host's description of the call.
#include <cstdint>

#include "console/process.h"
#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"
#include "doorkit/drop_lines.h"
#include "dosfiles/dos_files.h"

namespace {

// The name lines: the first part, then " " and the second when there is one,
// cut to 35, in proper case.
Text35 JoinName(const Text255& first, const Text255& last) {
  Text35 name = first;
  if (!last.empty()) name = name + " " + last;
  return ProperCase(name);
}

}  // namespace

void DoorReadDropFile(TextView directory) {
  Text255 name = directory;
  if (SessionState.nodeDropFile)
    name = name + "DORINFO" + IntToStr(SessionState.nodeNumber) + ".DEF";
  else
    name = name + "DORINFO1.DEF";
  DoorReadDorinfo(name);
}

int32_t MinutesToSeconds(int32_t minutes) {
  int64_t seconds = static_cast<int64_t>(minutes) * 60;
  if (seconds > INT32_MAX) return INT32_MAX;
  if (seconds < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}

void DoorReadDorinfo(TextView path) {
  const Text255 name = path;
  // Read access alone; without SHARE there is no deny-write to ask for.
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) {
    SessionState.lastError = ErrFileOpen;
    return;
  }
  DropLineReader in(h, name.c_str());

  SessionState.bbsName = ProperCase(in.ReadLine().substr(0, 35));
  Text255 sysopFirst = in.ReadLine();
  SessionState.sysopName = JoinName(sysopFirst, in.ReadLine());

  SessionState.comPort = StrToInt(in.ReadLine().substr(3, 1));

  Text255 speed = in.ReadLine();
  for (std::size_t i = 0; i < speed.size(); ++i)
    if (speed[i] == ' ') {
      speed = speed.substr(0, i);
      break;
    }
  SessionState.baudRate = StrToInt(speed);
  SessionState.baudCopy = SessionState.baudRate;

  in.ReadLine();  // line 6 is not used

  Text255 userFirst = in.ReadLine();
  SessionState.userName = JoinName(userFirst, in.ReadLine());
  SessionState.userAlias = SessionState.userName;

  SessionState.userCity = ProperCase(in.ReadLine().substr(0, 30));
  SessionState.emulation = static_cast<uint8_t>(static_cast<uint32_t>(StrToInt(in.ReadLine())) & 0xFF);
  SessionState.securityLevel = StrToInt(in.ReadLine());
  SessionState.secondsLeft = MinutesToSeconds(StrToInt(in.ReadLine()));
  SessionState.dropFileKind = DropDorinfo;
  SessionState.dropFilePath = DropFileOnDisk(name);
  if (!SessionState.lineArgument.empty()) {
    FossilHandover handover;
    handover.line = SessionState.lineArgument.c_str();
    TheFossil().Handover(SessionState.comPort - 1, handover);
  }

  int closeError = DosClose(h);
  if (closeError != 0) RuntimeError(closeError, "closing", name.c_str());
  DoorCleanNames();
}

void DoorCleanNames() {
  SessionRecord& s = SessionState;
  s.userName = ReplaceControlBytes(s.userName);
  s.userAlias = ReplaceControlBytes(s.userAlias);
  s.bbsName = ReplaceControlBytes(s.bbsName);
  s.sysopName = ReplaceControlBytes(s.sysopName);
  s.userCity = ReplaceControlBytes(s.userCity);
}
