// The drop files of today's Linux BBS hosts, DOOR32.SYS and DOOR.SYS, read into
// the fields the DORINFO form fills, and the search for the visit's drop file.
//
// Unlike the DORINFO form these are read as the hosts write them: names as
// given (no proper case), and a number that is missing, not a number or out of
// its range takes the field's default, so a sloppy host still gives a visit.
#include <cstdint>

#include "common/utility.h"
#include "doorkit/doorkit.h"
#include "doorkit/drop_lines.h"
#include "doorkit/fossil.h"

namespace {

// The speed of a call whose drop file gives none (a pty or a socket has none).
constexpr int32_t kDefaultBaud = 38400;
// The time of a call whose drop file gives none that makes sense.
constexpr int32_t kDefaultMinutes = 60;
// Neither form names the board (DOOR32.SYS line 4 is the host's software):
// the menu's "Quit Back To" item still reads as a sentence.
constexpr const char* kBoardName = "The BBS";

// A whole decimal number, spaces around it allowed; false for anything else,
// an empty line and a number past 32 bits included.
bool Number(TextView text, int32_t* out) {
  std::size_t i = 0, end = text.size;
  while (i < end && text[i] == ' ') ++i;
  while (end > i && text[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == end) return false;
  int64_t n = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    if (n > INT32_MAX + int64_t{1}) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

// The number when it lies in [lo, hi], else fallback.
int32_t NumberIn(TextView text, int32_t lo, int32_t hi, int32_t fallback) {
  int32_t n = 0;
  return Number(text, &n) && n >= lo && n <= hi ? n : fallback;
}

bool EqualsNoCase(TextView a, const char* b) { return UpperStr(a) == TextView(b); }

// What a host's software writes unlike the DOOR32.SYS form says, known by the
// name it puts on line 4 (its first word, any case).
struct HostQuirks {
  const char* software;
  bool secondsOnLine9;  // the time left in seconds where the form has minutes
};
constexpr HostQuirks kHostQuirks[] = {
    {"WWIV", true},  // WWIV 5 writes 60 x its minutes there
};
constexpr HostQuirks kNoQuirks = {"", false};

const HostQuirks& QuirksOf(TextView software) {
  std::size_t i = 0;
  while (i < software.size && software[i] == ' ') ++i;
  std::size_t end = i;
  while (end < software.size && software[end] != ' ') ++end;
  const Text255 word = UpperStr(TextView(software.data + i, end - i));
  for (const HostQuirks& q : kHostQuirks)
    if (word == TextView(q.software)) return q;
  return kNoQuirks;
}

// What both readers do once the fields are in: the alias falls back to the
// name, the line is kept for the hand-over (the speed as given, 0 for none),
// and the names lose their control bytes.
void Finish(TextView path, uint8_t kind, int32_t commType, int32_t handle, int32_t baud) {
  SessionRecord& s = SessionState;
  if (s.userAlias.empty()) s.userAlias = s.userName;
  s.bbsName = kBoardName;
  s.dropFileKind = kind;
  s.dropFilePath = DropFileOnDisk(path);
  s.commType = commType;
  s.commHandle = handle;
  s.baudRate = baud;
  s.baudCopy = baud;
  DoorCleanNames();
}

void SetNode(TextView text) {
  const int32_t node = NumberIn(text, 1, 255, 0);
  if (node != 0) SessionState.nodeNumber = static_cast<uint8_t>(node);
}

// The base name of a path: what follows its last separator.
TextView BaseName(TextView path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size; ++i)
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  return TextView(path.data + start, path.size - start);
}

// The letter that stands for a node in DORINFOx.DEF: 1-9, 0 for 10, then A-Z; 0
// for a node no such name stands for.
char DorinfoLetter(int node) {
  if (node >= 1 && node <= 9) return static_cast<char>('0' + node);
  if (node == 10) return '0';
  if (node >= 11 && node <= 36) return static_cast<char>('A' + node - 11);
  return 0;
}

}  // namespace

// DOOR32.SYS: 1 comm type, 2 handle, 3 speed, 4 host software, 5 record number,
// 6 real name, 7 alias, 8 security level, 9 minutes left, 10 emulation, 11 node.
// A time left of 0 is the host's limit (its caller has no time), not a missing
// value: only a line that is no number, or a negative one, gets the hour.
void DoorReadDoor32(TextView path) {
  Text255 line[11];
  if (!ReadDropLines(path, line, sizeof line / sizeof line[0])) return;
  SessionRecord& s = SessionState;
  const int32_t commType = NumberIn(line[0], kCommLocal, kCommTelnet, kCommLocal);
  const int32_t handle = NumberIn(line[1], 0, INT32_MAX, -1);
  s.comPort = 1;
  s.userName = line[5];
  s.userAlias = line[6];
  s.securityLevel = NumberIn(line[7], INT32_MIN, INT32_MAX, 0);
  const int32_t left = NumberIn(line[8], 0, INT32_MAX, -1);
  if (left < 0)
    s.secondsLeft = MinutesToSeconds(kDefaultMinutes);
  else
    s.secondsLeft = QuirksOf(line[3]).secondsOnLine9 ? left : MinutesToSeconds(left);
  // 0 plain text, 1 ANSI, 2 AVATAR; RIP (3) and MaxGraphics (4) terminals speak ANSI.
  const int32_t emulation = NumberIn(line[9], 0, 4, EmuAnsi);
  s.emulation = emulation == 0 ? EmuTty : emulation == 2 ? EmuAvatar : EmuAnsi;
  SetNode(line[10]);
  Finish(path, DropDoor32, commType, handle, NumberIn(line[2], 1, INT32_MAX, 0));
}

// DOOR.SYS, of which the lines used are: 1 COM port ("COM0:" local, the colon
// optional), 2 speed, 4 node, 10 real name, 11 city, 15 security level,
// 18 seconds left, 19 minutes left, 20 graphics (GR, NG, 7E), 35 sysop's name,
// 36 alias (absent from the 31-line form). The seconds win when above 0; a
// present 0 in both time lines is the host's limit, as in DOOR32.SYS.
void DoorReadDoorSys(TextView path) {
  Text255 line[36];
  if (!ReadDropLines(path, line, sizeof line / sizeof line[0])) return;
  SessionRecord& s = SessionState;
  Text255 com = UpperStr(line[0]);
  int32_t port = 0;
  if (com.size() > 3 && com.substr(0, 3) == TextView("COM")) {
    com = com.substr(3);
    if (!com.empty() && com[com.size() - 1] == ':') com = com.substr(0, com.size() - 1);
    port = NumberIn(com, 0, 255, 0);
  }
  s.comPort = port > 0 ? port : 1;
  Text255 speed = line[1];
  for (std::size_t i = 0; i < speed.size(); ++i)
    if (speed[i] == ' ' && i > 0) {
      speed = speed.substr(0, i);
      break;
    }
  SetNode(line[3]);
  s.userName = line[9];
  s.userCity = line[10];
  s.securityLevel = NumberIn(line[14], INT32_MIN, INT32_MAX, 0);
  const int32_t seconds = NumberIn(line[17], 0, INT32_MAX, -1);
  const int32_t minutes = NumberIn(line[18], 0, INT32_MAX, -1);
  if (seconds > 0)
    s.secondsLeft = seconds;
  else if (minutes >= 0)
    s.secondsLeft = MinutesToSeconds(minutes);
  else
    s.secondsLeft = seconds == 0 ? 0 : MinutesToSeconds(kDefaultMinutes);
  const Text255 graphics = UpperStr(line[19]);
  s.emulation = graphics == TextView("NG") || graphics == TextView("7E") ? EmuTty : EmuAnsi;
  if (!line[34].empty()) s.sysopName = line[34];
  s.userAlias = line[35];
  Finish(path, DropDoorSys, port > 0 ? kCommSerial : kCommLocal, -1, NumberIn(speed, 1, INT32_MAX, 0));
}

void DoorReadDropFileAt(TextView path) {
  const TextView base = BaseName(path);
  const Text255 upper = UpperStr(base);
  if (EqualsNoCase(base, "DOOR32.SYS")) {
    DoorReadDoor32(path);
  } else if (EqualsNoCase(base, "DOOR.SYS")) {
    DoorReadDoorSys(path);
  } else if (upper.size() == 12 && upper.substr(0, 7) == TextView("DORINFO") &&
             upper.substr(8) == TextView(".DEF")) {
    DoorReadDorinfo(path);
  } else {
    SessionState.lastError = ErrFileOpen;
  }
}

namespace {

// The names looked for in a directory, in order; returns how many.
int DropFileNames(int node, bool dorinfoFirst, Text255 (&names)[5]) {
  int count = 0;
  if (dorinfoFirst) names[count++] = "DORINFO1.DEF";
  names[count++] = "DOOR32.SYS";
  names[count++] = "DOOR.SYS";
  if (const char letter = DorinfoLetter(node); letter != 0 && letter != '1') {
    names[count] = "DORINFO";
    names[count] += letter;
    names[count++] += ".DEF";
  }
  if (!dorinfoFirst) names[count++] = "DORINFO1.DEF";
  return count;
}

}  // namespace

Text255 HostDropFileNames(int node, bool dorinfoFirst) {
  Text255 names[5];
  const int count = DropFileNames(node, dorinfoFirst, names);
  Text255 text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

int DoorFindDropFiles(TextView dir, int node, bool dorinfoFirst, DropFileSeen (&seen)[kMaxDropFilesSeen],
                      int* chosen, const char** why) {
  Text255 names[5];
  const int count = DropFileNames(node, dorinfoFirst, names);
  int found = 0;
  bool first = false;  // DORINFO1.DEF taken as it always was
  *chosen = -1;
  *why = "";
  for (int i = 0; i < count && found < kMaxDropFilesSeen; ++i) {
    const Text255 path = Text255(dir) + names[i];
    int64_t size = 0;
    long age = 0;
    int error = 0;
    if (!DosFileInfo(path, &size, &age, &error)) continue;
    DropFileSeen& f = seen[found];
    f.path = DropFileOnDisk(path);
    f.ageSeconds = age;
    // Started with nothing named, DORINFO1.DEF comes first, whatever lies
    // beside it.
    // Otherwise the newest (a tie keeps the order of the names).
    if (dorinfoFirst && i == 0) {
      *chosen = found;
      first = true;
      *why = "started with nothing named, DORINFO1.DEF comes first";
    } else if (!first && (*chosen < 0 || age < seen[*chosen].ageSeconds)) {
      *chosen = found;
    }
    ++found;
  }
  if (found > 1 && (*why)[0] == 0) *why = "the one written last (hosts rewrite only their own kind)";
  if (found == 1 && (*why)[0] == 0) *why = "the only one";
  return found;
}

void DoorReadHostDropFile(TextView given, int node, bool dorinfoFirst, Text255* nodeDir) {
  SessionRecord& s = SessionState;
  const uint8_t before = s.lastError;
  DropFileOpenErrorReset();
  Text255 dir = given;
  if (!dir.empty() && FileExists(dir)) {
    *nodeDir = Text255(TextView(given.data, given.size - BaseName(given).size));
    DoorReadDropFileAt(given);
    return;
  }
  if (!dir.empty() && dir[dir.size() - 1] != '/' && dir[dir.size() - 1] != '\\') dir += '/';
  *nodeDir = dir;

  DropFileSeen seen[kMaxDropFilesSeen];
  int chosen = -1;
  const char* why = "";
  if (DoorFindDropFiles(dir, node, dorinfoFirst, seen, &chosen, &why) == 0) {
    s.lastError = ErrFileOpen;
    return;
  }
  s.lastError = ErrNone;
  DoorReadDropFileAt(seen[chosen].path);
  if (s.lastError != ErrFileOpen) s.lastError = before;
}

void DoorHandOver() {
  SessionRecord& s = SessionState;
  FossilHandover handover;
  handover.commType = s.commType;
  handover.handle = s.commHandle;
  if (!s.lineArgument.empty()) handover.line = s.lineArgument.c_str();
  if (s.dropFileKind == DropDorinfo) {
    // The DORINFO form says nothing of the line: the driver hears only of a
    // line the sysop names, and the speed stays the file's.
    if (handover.line) TheFossil().Handover(s.comPort - 1, handover);
    return;
  }
  if (s.dropFileKind != DropDoor32 && s.dropFileKind != DropDoorSys) return;
  const bool remote = TheFossil().Handover(s.comPort - 1, handover);
  s.baudRate = !remote ? 0 : s.baudRate > 0 ? s.baudRate : kDefaultBaud;
  s.baudCopy = s.baudRate;
}
