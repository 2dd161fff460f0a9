// Files through DOS names: "\" or "/" separators, drive letters through
// VELK_DRIVE_<X>, names matched without regard to case. Errors are DOS error
// numbers (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 read past the end, 101 write failed or disk full,
// 103 file not open). Nothing here ends the program; callers decide, most often
// through RuntimeError (runtime/process.h).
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
#include "dosfiles/dos_errors.h"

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

// Opens an existing regular file: a directory, a FIFO or a device is 5, and
// the open never waits (a FIFO without a writer cannot hold it up). A symbolic
// link as the last component is followed only when the door's own user or root
// owns it (a sysop's link), up to 8 in a row; a link anyone else owns is 5, so
// another user who may write the directory cannot point the door at a file of
// its choosing. kNoFile and *error on failure. *size, when asked for: the
// file's size as the open found it (what DosFileSize would say at once).
DosHandle DosOpen(TextView dosPath, DosAccess access, int* error, int64_t* size = nullptr);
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
// The size in bytes, or -1 and *error: 64 bits on every build, so a file of
// 2 GiB or more is never given a smaller size where long is 32 bits.
int64_t DosFileSize(DosHandle h, int* error);
// 0, or the DOS error number.
int DosClose(DosHandle h);

// A copy of the next size bytes of h (fewer when it ends first) in a file of
// its own in memory, positioned at its start: what is read from it no longer
// changes when the file is rewritten. kNoFile and *error on failure.
DosHandle DosSnapshot(DosHandle h, long size, int* error);

// Replacing a file whole, so that nobody ever sees it half written: the new
// contents go to a temporary file beside it, which is then renamed over it.
//
// - A symbolic link the door's user or root owns is kept: its target is
//   replaced, in the target's own directory. A link anyone else owns is
//   replaced itself, as a plain name.
// - The temporary name holds the process id and 64 random bits and is created
//   exclusively: nobody can foresee it or make it first. Temporary files of
//   processes that are gone (left by a SIGKILL) are removed by the next
//   replacement in that directory.
// - The new file gets the permission bits of the old one, with read and write
//   for its owner added and write for others taken away; a new file gets 0664,
//   whatever the umask. It gets the old file's group, or else the directory's,
//   where the process is a member (so that every node of the group may write it).
// - When the directory cannot be written but the file can, the contents are
//   gathered in memory and written over the file in place when committed
//   (inPlace). Only the lock of the caller keeps readers from seeing that half
//   done.
// Every replacement is made under the caller's exclusive lock (DosLockFile).
struct DosReplacement {
  DosHandle handle = kNoFile;        // where the new contents go, open for reading and writing
  DosHandle inPlace = kNoFile;       // the file itself, open for writing, when it is rewritten in place
  char tempPath[kDosPathMax] = {};   // Linux path of the temporary file ("" when none)
  char finalPath[kDosPathMax] = {};  // Linux path of the file replaced, as it stands on disk
  char keptPath[kDosPathMax] = {};   // while a pair is committed: the old file under a temporary name
};

// Starts a replacement of dosPath. False and *error on failure, and nothing is
// left behind. With keepFile an existing file is rewritten in place whatever
// the directory allows (a pair completed from its record keeps the files the
// record is tied to).
bool DosBeginReplace(TextView dosPath, DosReplacement* r, int* error, bool keepFile = false);
// Writes the new contents out to the disk, closes them and puts them in the
// file's place, whose on-disk name (whatever its case) is kept. On failure the
// temporary file is removed and the old file stays whole; false and *error.
bool DosCommitReplace(DosReplacement* r, int* error);

// How a pair's commit came out.
enum class DosPairResult : uint8_t {
  Failed,    // nothing of the new pair stands: the old pair is whole; *error says why
  Done,      // both files stand new
  InRecord,  // the new pair is whole in the journal's record, but the files are not
             // yet both rewritten (*error says why): every reader under the lock shows
             // it, and the next holder of the lock writes it out
};
// Commits two replacements as one: both are written out to the disk first,
// then put in place one after the other with the signals that end a process
// held back; when the second fails, the first is put back as it was. So both
// files are new or both are old (a SIGKILL between the two renames aside; the
// sync of their directory comes after both).
//
// When either is rewritten in place, the journal (the lock file, open for
// writing) first gets a record of both new contents, tied to the two files,
// with a sum, on the disk; it is emptied once both files are rewritten and
// synced. A SIGKILL in the middle of the rewrite leaves the record: the next
// holder of the lock finds it (DosJournalLook) and writes the pair out with
// recorded set, which keeps the record as it is until the pair is whole. A
// rewrite in place without a journal is refused (5): a kill there would leave
// the pair apart with nothing to mend it.
DosPairResult DosCommitPair(DosReplacement* first, DosReplacement* second, int* error,
                            DosHandle journal = kNoFile, bool recorded = false);

// What a journal holds for the pair (first, second: the DOS paths of the two
// files). A record is taken only for the files and the directories it was
// written for, and only where nobody who may write the lock file could not
// have written those files (or their directory) directly: a record planted by
// a user of the group who may not write the message is refused, not shown.
enum class DosRecord : uint8_t {
  None,     // empty, or a record cut short by a kill while it was written
  Pair,     // the new contents of both files: DosJournalPart gives them
  Removal,  // the pair is being removed: neither file is to be shown
  Refused,  // a whole record that is not this pair's (why says whose it is)
};
DosRecord DosJournalLook(DosHandle journal, TextView first, TextView second, char* why = nullptr,
                         std::size_t whySize = 0);
// A copy in memory of part 0 (the first file) or 1 (the second) of the
// complete record journal holds, positioned at its start; kNoFile and *error
// 2 when it holds none (empty, or cut short by a kill while it was written),
// else the error of making the copy.
DosHandle DosJournalPart(DosHandle journal, int part, int* error);
// Removes the pair (first, second) so that a kill at any point leaves it
// whole or gone for every reader: a record of the removal goes to the journal
// first, then the two files, then the record. With recorded the journal
// already holds that record (a removal cut short, finished now). 0 or the DOS
// error; *removedAny tells whether a file was there to remove.
int DosRemovePair(DosHandle journal, TextView first, TextView second, bool recorded, bool* removedAny);
// Empties the journal; 0 or the DOS error.
int DosClearJournal(DosHandle journal);

// For tests: the steps of a pair's commit and of the journal, where a test
// stops the process as a kill would or makes the step fail. The hook is
// called before the step (file: 0 the first, 1 the second, -1 the journal)
// and returns 0 to go on or an errno the step then fails with.
enum class DosStep : uint8_t {
  RecordWrite,  // the record is about to be written into the journal (it is emptied first)
  Rewrite,      // a file is about to be rewritten in place
  Rewritten,    // a file has been rewritten in place and synced
  Remove,       // a file of a pair is about to be removed
};
using DosStepHook = int (*)(DosStep step, int file);
void DosSetStepHook(DosStepHook hook);
// Closes and removes the temporary file; the old file stays as it was. Does
// nothing when no replacement is under way.
void DosAbandonReplace(DosReplacement* r);

// The lock of a directory: a POSIX record lock on a lock file, which also holds
// between machines sharing the directory over NFS. Savers lock it exclusively,
// readers shared.
//
// The lock is a lock of the open file description (F_OFD_SETLK): it holds
// until DosUnlockFile, whatever other descriptors of the same file the process
// closes meanwhile; it excludes record locks of other processes and is carried
// over NFS as they are. A kernel without such locks is a file system that
// cannot lock (33): a process-wide record lock would end at the first close of
// another descriptor of the file, in the middle of a save.
//
// The lock file is created readable and writable by its owner and group
// (readable only, for the group, when the pair is not the group's to write),
// never by others, in the group of the pair (the file pairFile names, else the
// directory) where the process is in it; made by root, it also gets the
// pair's (else the directory's) owner, so that the doors' user can lock it
// after. One found readable by others is narrowed when the door's user owns
// it. It is never opened through a symbolic link, and only a regular file with
// one name serves (5). A reader that may not create it opens it read-only. A
// lock file that is missing and cannot be made (a directory the door may not
// write) is 2.
//
// The wait is bounded: between tries the pause hook passes the time (the
// program sets one that ends the visit on a pending signal or a hang-up); after
// kDosLockWaitMs in all the lock is not taken and *error is 33 (lock
// violation), as it is when the file system cannot lock.
enum class DosLockKind : uint8_t { Shared, Exclusive };
constexpr int kDosLockWaitMs = 10000;
constexpr int kDosLockPauseMs = 50;
using DosLockPause = void (*)(int ms);
// Sets how a lock wait passes time; nullptr puts back a plain sleep.
void DosSetLockPause(DosLockPause pause);
// Sets how long in all a lock wait lasts (ms, at least one try); 0 puts back
// kDosLockWaitMs. A show at a caller's logon waits only briefly.
void DosSetLockWait(int ms);
// kNoFile and *error on failure.
DosHandle DosLockFile(TextView dosPath, DosLockKind kind, int* error, TextView pairFile = TextView());
// The same bounded wait for a lock on a file already open (for a shared lock
// it needs read access, for an exclusive one write access). False and *error.
bool DosLockHandle(DosHandle h, DosLockKind kind, int* error);
// Releases the lock and closes the lock file, which stays for the next one.
void DosUnlockFile(DosHandle lock);

// The Linux side of a failure on dosPath, for the sysop: "LINUX PATH: reason",
// the reason being the system's own when the last failure gave dosError, and a
// word on a drive letter whose VELK_DRIVE_<X> is not set.
void DosDescribeFailure(TextView dosPath, int dosError, char* out, std::size_t outSize);

// Whether dosPath (a file, or a directory; "" is the current directory) exists
// and may be read, and written when write is set: 0, or the DOS error an open
// would meet (2 no such file, 3 a directory on the way missing, 5 access
// denied), with DosDescribeFailure's text in detail (none when detailSize is
// 0: the text costs a second resolution of the path). Changes nothing.
int DosCheckAccess(TextView dosPath, bool write, char* detail, std::size_t detailSize);

// For the sysop's tools. The Linux path of dosPath from the root (a relative one
// joined to the current directory): false when a directory on the way is missing.
bool DosFullPath(TextView dosPath, char* out, std::size_t outSize);
// The size and the age in seconds (from its last change
// to now) of the file dosPath: false and *error when it cannot be looked at.
bool DosFileInfo(TextView dosPath, int64_t* size, long* ageSeconds, int* error);
// Removes the file dosPath: 0, or the DOS error (2 when there is none).
int DosRemove(TextView dosPath);
// Whether another process holds a lock on the existing lock file dosPath, taken
// without taking it or making the file: 0 and *holder (0 when free, else the
// holder's process id), or the DOS error (2 when there is no lock file yet).
int DosLockHolder(TextView dosPath, long* holder);

// The descriptors this process may still open: the numbers below its limit of
// open files (RLIMIT_NOFILE) that are free, counted without opening anything
// (so the count works when none is left), by poll. A limit past kDosDescriptorsCounted
// is not counted: free then reads as that many.
constexpr int kDosDescriptorsCounted = 4096;
struct DosDescriptorRoom {
  long limit = 0;       // the limit of open files
  int open = 0;         // descriptors open below it
  int free = 0;         // numbers below it not in use
  bool counted = true;  // false: a limit past kDosDescriptorsCounted
};
DosDescriptorRoom DosDescriptors();
// The room as it was when the program started, before it opened anything of
// its own (taken once by the platform's start); the room now when not taken.
void DosKeepDescriptorsAtStart();
DosDescriptorRoom DosDescriptorsAtStart();
