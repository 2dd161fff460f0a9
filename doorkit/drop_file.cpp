// The drop file reader: the DORINFO form of the host's description of the call.
#include <cstdint>

#include "console/process.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"

namespace {

// Reads the drop file a line at a time. A line ends at CR LF, at LF alone or
// at CR alone (hosts on this platform write all three), so no CR is ever left
// at the end of a value; a 1Ah ends the text as in any DOS text file. A line
// longer than a text holds is cut and the rest skipped; past the end every
// line reads as empty.
struct LineReader {
  DosHandle handle;
  const char* name;
  char buf[512];
  long have = 0;
  long pos = 0;
  bool ended = false;
  bool pendingCr = false;  // a CR was the last byte: an LF right after it belongs to it

  // The next byte, or -1 at the end of the text.
  int Next() {
    if (ended) return -1;
    if (pos == have) {
      int error = 0;
      have = DosRead(handle, buf, sizeof buf, &error);
      if (have < 0) RuntimeError(error, "reading", name);
      pos = 0;
      if (have == 0) {
        ended = true;
        return -1;
      }
    }
    uint8_t c = static_cast<uint8_t>(buf[pos++]);
    if (c == 0x1A) {
      ended = true;
      return -1;
    }
    return c;
  }

  Text255 ReadLine() {
    Text255 line;
    for (;;) {
      int c = Next();
      if (c == '\n' && pendingCr) {  // the LF of a CR LF pair
        pendingCr = false;
        continue;
      }
      pendingCr = false;
      if (c < 0 || c == '\n') break;
      if (c == '\r') {
        pendingCr = true;
        break;
      }
      line.append(static_cast<char>(c));
    }
    return line;
  }
};

// Minutes to seconds without wrapping: a huge allowance stays huge.
int32_t MinutesToSeconds(int32_t minutes) {
  int64_t seconds = static_cast<int64_t>(minutes) * 60;
  if (seconds > INT32_MAX) return INT32_MAX;
  if (seconds < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}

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

  // Read access alone; without SHARE there is no deny-write to ask for.
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) {
    SessionState.lastError = ErrFileOpen;
    return;
  }
  LineReader in{h, name.c_str()};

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
