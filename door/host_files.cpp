// The host's two records: the caller's handle from EXITINFO.BBS and the
// text-files directory from Config.RA. Both belong to the host; the door only
// reads them, so both are opened read-only (a door running as another user
// than the host could not open them for writing, and has no business to).
#include <cstdlib>

#include "console/console.h"
#include "runtime/process.h"
#include "door/door.h"
#include "door/door_record.h"
#include "door/exit_codes.h"
#include "door/visit_log.h"
#include "doorkit/doorkit.h"
#include "dosfiles/dos_files.h"

namespace {

constexpr std::size_t kExitInfoSize = kExitInfoRecordSize;
constexpr std::size_t kHandleOffset = 507;
constexpr std::size_t kHandleMax = 35;

constexpr std::size_t kConfigSize = kConfigRecordSize;
constexpr std::size_t kTextPathOffset = 812;
constexpr std::size_t kTextPathMax = 60;  // the field ends at byte 872

// One record buffer for both files: they are read one after the other.
uint8_t record[kConfigSize];

// Reads the first record of an open file; a short file is a read past the end,
// and the file is closed before the program stops.
void ReadRecord(DosHandle h, std::size_t size, const char* name) {
  int error = 0;
  if (DosReadExact(h, record, size, &error)) return;
  DosClose(h);
  RuntimeError(error, "reading", name);
}

void CloseRecordFile(DosHandle h, const char* name) {
  int error = DosClose(h);
  if (error != 0) RuntimeError(error, "closing", name);
}

// The length-prefixed text at offset, no longer than max characters.
Text255 LengthPrefixed(std::size_t offset, std::size_t max) {
  std::size_t n = record[offset];
  if (n > max) n = max;
  return Text255(TextView(reinterpret_cast<const char*>(record) + offset + 1, n));
}

void EndWithBackslash(Text255& dir) {
  if (dir.empty() || dir[dir.size() - 1] != '\\') dir += '\\';
}

}  // namespace

void LocateHostDir() {
  // No RA, no host directory. Read as DOS would, an unset RA named the root of
  // the drive, which here is the root of the file system: a Config.RA anyone
  // left there would name the text-files directory of every node.
  const char* ra = std::getenv("RA");
  DoorState.hostDir = ra ? ra : "";
  if (!DoorState.hostDir.empty()) EndWithBackslash(DoorState.hostDir);
}

void ReadExitInfo() {
  const Text255 name = DoorState.nodeDir + "EXITINFO.BBS";
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) {
    // DOOR32.SYS and DOOR.SYS carry the handle themselves.
    const uint8_t kind = SessionState.dropFileKind;
    if (kind == DropDoor32 || kind == DropDoorSys) return;
    // The caller's line is not open yet: the sysop alone hears of it.
    // The console's line as it has always been; the sysop's note (standard
    // error and the log) adds where the door looked and why it failed.
    const char* line = "System Configures Incorrectly, Cannot Open \"EXITINFO.BBS\"";
    ConPutText(line);
    ConNewLine();
    NoteStopAndExit(line, name, error);
  }
  ReadRecord(h, kExitInfoSize, name.c_str());
  SessionState.userAlias = LengthPrefixed(kHandleOffset, kHandleMax);
  CloseRecordFile(h, name.c_str());
  DoorCleanNames();
}

bool ReadHostConfigDir(Text255* dir) {
  LocateHostDir();
  if (DoorState.hostDir.empty()) return false;
  Text255 name = DoorState.hostDir + "Config.RA";
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) return false;
  ReadRecord(h, kConfigSize, name.c_str());
  *dir = LengthPrefixed(kTextPathOffset, kTextPathMax);
  EndWithBackslash(*dir);
  CloseRecordFile(h, name.c_str());
  return true;
}

void ReadHostConfig() {
  // Without a configuration the message files go where the sysop names them or
  // stay in the node directory; with nothing named they stay where they are.
  const TextDirChoice choice = ChooseTextFilesDir();
  if (choice.tooLong) {
    // Before, the path was cut, and a save replaced whatever the cut named.
    const Text255 line = TextFilesDirTooLong(choice);
    VisitLogReason("the text-files directory's path is too long");
    SysopNote(line.c_str());
    ProcessExit(kExitProblem);
  }
  if (!choice.dir.empty()) DoorState.textFilesDir = choice.dir;
}
