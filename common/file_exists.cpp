// Whether a file is there to be read: opened read-only and closed at once.
#include "common/utility.h"
#include "runtime/process.h"
#include "dosfiles/dos_files.h"

bool FileExists(TextView name) {
  int error = 0;
  DosHandle h = DosOpen(name, DosAccess::Read, &error);
  if (h == kNoFile) return false;  // missing, a directory, no access, a bad path
  if (int closeError = DosClose(h); closeError != 0) {
    Text255 file(name);
    RuntimeError(closeError, "closing", file.c_str());
  }
  return true;
}
