// Files through DOS names: "\" or "/" separators, drive letters through
// VELK_DRIVE_<X>, names matched without regard to case. Errors are DOS error
// numbers (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 read past the end, 101 write failed or disk full,
// 103 file not open). Nothing here ends the program; callers decide, most often
// through RuntimeError (console/process.h).
//
// Path rules:
// - "X:" at the start stands for the directory VELK_DRIVE_X names (the letter in
//   either case); without that variable the prefix is dropped and the path
//   starts at /. "X:NAME" and "X:\NAME" both start at the drive's directory.
// - Otherwise a path starting with a separator starts at /, any other is
//   relative to the current directory.
// - Each component is looked up on disk: an exact match first, then one that
//   differs only in the case of the letters A-Z. A component that matches
//   nothing keeps the spelling given when it is the last one; a missing
//   directory on the way is error 3.
// - So a file that is created takes the name as written, unless it exists under
//   another case: then that file is replaced under its own name, and no two
//   names differing only in case ever come to stand side by side.
// Every file is opened close-on-exec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"

using DosHandle = int;
constexpr DosHandle kNoFile = -1;

// Room for a Linux path made from a DOS path and a drive directory.
constexpr std::size_t kDosPathMax = 4096;

enum class DosAccess : uint8_t { Read, Write, ReadWrite };

// The Linux path for a DOS path: the drive mapped, each existing component
// matched on disk without regard to case (an exact match first); a final
// component that does not exist keeps the spelling given. False with *error set
// (3) when a directory on the way is missing or the path does not fit.
bool DosLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error);

// Opens an existing file (never a directory: that is 5). kNoFile and *error on
// failure.
DosHandle DosOpen(TextView dosPath, DosAccess access, int* error);
// Creates the file, or truncates it when it exists (under its own spelling).
DosHandle DosCreate(TextView dosPath, int* error);
// Reads up to n bytes; the count read (0 at the end), or -1 and *error.
long DosRead(DosHandle h, void* buf, std::size_t n, int* error);
// Reads exactly n bytes: false and *error on failure, 100 when the file ends
// first (a record shorter than its size).
bool DosReadExact(DosHandle h, void* buf, std::size_t n, int* error);
// Writes all n bytes; n, or -1 and *error (101 when the disk is full).
long DosWrite(DosHandle h, const void* buf, std::size_t n, int* error);
// Moves to byte offset from the start; the new offset, or -1 and *error.
long DosSeek(DosHandle h, long offset, int* error);
// The size in bytes, or -1 and *error.
long DosFileSize(DosHandle h, int* error);
// 0, or the DOS error number.
int DosClose(DosHandle h);

// Replacing a file whole, so that nobody ever sees it half written: the new
// contents go to a temporary file beside it, which is then renamed over it.
struct DosReplacement {
  DosHandle handle = kNoFile;       // the temporary file, open for reading and writing
  char tempPath[kDosPathMax] = {};  // Linux path of the temporary file ("" when none)
  char finalPath[kDosPathMax] = {}; // Linux path of the file replaced, as it stands on disk
};

// Creates the temporary file exclusively in the directory of dosPath, with the
// permission bits of the file it will replace (those of a new file when there
// is none). False and *error on failure, and nothing is left behind.
bool DosBeginReplace(TextView dosPath, DosReplacement* r, int* error);
// Writes the temporary file out to the disk, closes it and renames it over the
// file, whose on-disk name (whatever its case) is kept. On failure the
// temporary file is removed and the old file stays whole; false and *error.
bool DosCommitReplace(DosReplacement* r, int* error);
// Closes and removes the temporary file; the old file stays as it was. Does
// nothing when no replacement is under way.
void DosAbandonReplace(DosReplacement* r);

// Opens the lock file dosPath (created when missing, never through a symbolic
// link: a link is 5) and waits for an exclusive POSIX record lock on it, which
// also holds between machines sharing the directory over NFS. kNoFile and
// *error on failure (33, lock violation, when the file system cannot lock).
DosHandle DosLockFile(TextView dosPath, int* error);
// Releases the lock and closes the lock file, which stays for the next one.
void DosUnlockFile(DosHandle lock);

// The Linux side of a failure on dosPath, for the sysop: "LINUX PATH: reason",
// the reason being the system's own when the last failure gave dosError, and a
// word on a drive letter whose VELK_DRIVE_<X> is not set.
void DosDescribeFailure(TextView dosPath, int dosError, char* out, std::size_t outSize);

// Whether dosPath (a file, or a directory; "" is the current directory) exists
// and may be read, and written when write is set: 0, or the DOS error an open
// would meet (2 no such file, 3 a directory on the way missing, 5 access
// denied), with DosDescribeFailure's text in detail. Changes nothing.
int DosCheckAccess(TextView dosPath, bool write, char* detail, std::size_t detailSize);

// For the sysop's tools. The Linux path of dosPath from the root (a relative one
// joined to the current directory): false when a directory on the way is missing.
bool DosFullPath(TextView dosPath, char* out, std::size_t outSize);
// The size and the age in seconds (from its last change
// to now) of the file dosPath: false and *error when it cannot be looked at.
bool DosFileInfo(TextView dosPath, long* size, long* ageSeconds, int* error);
// Removes the file dosPath: 0, or the DOS error (2 when there is none).
int DosRemove(TextView dosPath);
// Whether another process holds a lock on the existing lock file dosPath, taken
// without taking it or making the file: 0 and *holder (0 when free, else the
// holder's process id), or the DOS error (2 when there is no lock file yet).
int DosLockHolder(TextView dosPath, long* holder);
