#include "door/text_files_check.h"

#include <cstdio>

#include "door/door.h"
#include "door/door_record.h"
#include "dosfiles/dos_files.h"

bool CheckTextFilesDir(char* out, std::size_t size) {
  char detail[300];
  const Text255 dir = DoorState.textFilesDir;
  if (DosCheckAccess(dir, false, detail, sizeof detail) != 0) {
    std::snprintf(out, size, "the text-files directory %s cannot be read: %s",
                  dir.empty() ? "." : dir.c_str(), detail);
    return false;
  }
  if (DosCheckAccess(dir, true, detail, sizeof detail) == 0) return true;
  // A directory the door may not write still serves when the pair is there
  // and writable (and the lock file, if there is one): a save then rewrites
  // them in place.
  char fileDetail[300];
  const bool pairWritable =
      DosCheckAccess(dir + kMessageFileName, true, fileDetail, sizeof fileDetail) == 0 &&
      DosCheckAccess(dir + kPlainFileName, true, fileDetail, sizeof fileDetail) == 0;
  const int lockFile = DosCheckAccess(dir + kLockFileName, true, fileDetail, sizeof fileDetail);
  if (pairWritable && (lockFile == 0 || lockFile == DosFileNotFound)) return true;
  if (pairWritable) {
    // The pair would do; the lock file there is what this user may not use.
    std::snprintf(out, size, "the lock file %sVELK.LCK in the text-files directory cannot be written: %s",
                  dir.c_str(), fileDetail);
    return false;
  }
  std::snprintf(out, size, "the text-files directory %s cannot be written: %s",
                dir.empty() ? "." : dir.c_str(), detail);
  return false;
}
