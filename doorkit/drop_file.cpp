// The drop file reader: the DORINFO form of the host's description of the call.
#include <cstdint>

#include "doorkit/doorkit.h"
#include "doorkit/fossil.h"
#include "doorkit/drop_lines.h"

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
  // The directory is joined as given, so it must be empty or already end in a separator.
  if (SessionState.nodeDropFile)
    name = name + "DORINFO" + IntToStr(SessionState.nodeNumber) + ".DEF";
  else
    name = name + "DORINFO1.DEF";
  DoorReadDorinfo(name);
}

int32_t MinutesToSeconds(int32_t minutes) {
  // The product is taken in 64 bits and then clamped: 40,000,000 minutes make 2,400,000,000
  // seconds, which returns INT32_MAX instead of turning negative.
  int64_t seconds = static_cast<int64_t>(minutes) * 60;
  if (seconds > INT32_MAX) return INT32_MAX;
  if (seconds < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}

void DoorReadDorinfo(TextView path) {
  const Text255 name = path;
  Text255 line[12];
  // On a failed open the session keeps its earlier caller fields; only lastError, set by
  // ReadDropLines, tells the caller.
  if (!ReadDropLines(name, line, sizeof line / sizeof line[0])) return;

  SessionState.bbsName = ProperCase(line[0].substr(0, 35));
  SessionState.sysopName = JoinName(line[1], line[2]);

  // Takes the fourth character alone, so "COM2" gives 2.
  SessionState.comPort = StrToInt(line[3].substr(3, 1));

  Text255 speed = line[4];
  // Cuts at the first space, so "38400 BAUD,N,8,1" leaves "38400" for StrToInt.
  for (std::size_t i = 0; i < speed.size(); ++i)
    if (speed[i] == ' ') {
      speed = speed.substr(0, i);
      break;
    }
  SessionState.baudRate = StrToInt(speed);
  SessionState.baudCopy = SessionState.baudRate;

  // line 6 is not used
  SessionState.userName = JoinName(line[6], line[7]);
  SessionState.userAlias = SessionState.userName;

  SessionState.userCity = ProperCase(line[8].substr(0, 30));
  // Keeps the low byte: 256 becomes 0 and -1 becomes 255.
  SessionState.emulation = static_cast<uint8_t>(static_cast<uint32_t>(StrToInt(line[9])) & 0xFF);
  SessionState.securityLevel = StrToInt(line[10]);
  SessionState.secondsLeft = MinutesToSeconds(StrToInt(line[11]));
  SessionState.dropFileKind = DropDorinfo;
  SessionState.dropFilePath = DropFileOnDisk(name);
  // Overwrites any comm type and handle left by an earlier read of another drop file form.
  SessionState.commType = kCommUnknown;
  SessionState.commHandle = -1;
  DoorCleanNames();
}

// Rewrites the fields in place, so it has to run after they are set.
void DoorCleanNames() {
  SessionRecord& s = SessionState;
  s.userName = ReplaceControlBytes(s.userName);
  s.userAlias = ReplaceControlBytes(s.userAlias);
  s.bbsName = ReplaceControlBytes(s.bbsName);
  s.sysopName = ReplaceControlBytes(s.sysopName);
  s.userCity = ReplaceControlBytes(s.userCity);
}
