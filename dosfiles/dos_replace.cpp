// Replacing a file whole, and the pair of files committed as one with the
// journal that a rewrite in place keeps in the lock file.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosfiles/dos_files.h"
#include "dosfiles/dos_internal.h"

using namespace dos_internal;

// --- Replacing a file whole --------------------------------------------------

namespace {

// The permission bits a new file gets: those of the file it replaces, readable
// and writable by its owner (the door), never writable by others.
mode_t ReplacementMode(bool replacing, mode_t old) {
  if (!replacing) return 0664;
  return ((old & 0777) | 0600) & ~static_cast<mode_t>(0002);
}

void ClearReplacement(DosReplacement* r) {
  r->handle = kNoFile;
  r->inPlace = kNoFile;
  r->tempPath[0] = 0;
  r->keptPath[0] = 0;
}

// The signals whose default ends the process, held back while a pair is put in
// place, so that only SIGKILL can part the two renames.
void HoldSignals(sigset_t* old) {
  sigset_t all;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, old);
}
void ReleaseSignals(const sigset_t* old) { ::sigprocmask(SIG_SETMASK, old, nullptr); }

// Writes the new contents out to the disk.
int SyncReplacement(DosReplacement* r) {
  if (r->handle < 0) return DosFileNotOpen;
  if (r->inPlace >= 0) return 0;  // the memory copy needs no syncing
  if (::fsync(r->handle) != 0 && errno != EINVAL && errno != EROFS)
    return DosErrorFromErrno(errno, Op::Write);
  return 0;
}

// Writes the gathered contents over the file itself: space is reserved first,
// so that a full disk leaves the old contents whole where it can be seen in time.
int RewriteInPlace(DosReplacement* r) {
  int error = 0;
  const int64_t size = DosFileSize(r->handle, &error);
  if (size < 0) return error;
  if (size > 0 && ::fallocate(r->inPlace, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL)
    return DosErrorFromErrno(errno, Op::Write);
  if (::lseek(r->handle, 0, SEEK_SET) != 0 || ::lseek(r->inPlace, 0, SEEK_SET) != 0) return DosSeekError;
  char buf[8192];
  for (;;) {
    long n = DosRead(r->handle, buf, sizeof buf, &error);
    if (n < 0) return error;
    if (n == 0) break;
    if (DosWrite(r->inPlace, buf, static_cast<std::size_t>(n), &error) < 0) return error;
  }
  if (::ftruncate(r->inPlace, size) != 0) return DosErrorFromErrno(errno, Op::Write);
  if (::fsync(r->inPlace) != 0 && errno != EINVAL && errno != EROFS)
    return DosErrorFromErrno(errno, Op::Write);
  return 0;
}

DosStepHook stepHook = nullptr;

// The test's verdict on a step: 0 to go on, or the errno it fails with.
int Step(DosStep step, int file) { return stepHook ? stepHook(step, file) : 0; }

// Puts the synced contents in place; 0 or the DOS error. The directory that
// holds a renamed file is synced by the caller (once both files of a pair are
// in place, so that the sync does not stand between their two renames).
int PutInPlace(DosReplacement* r, int file) {
  if (r->inPlace >= 0) {
    const int injected = Step(DosStep::Rewrite, file);
    int code = injected ? DosErrorFromErrno(injected, Op::Write) : RewriteInPlace(r);
    if (code == 0 && Step(DosStep::Rewritten, file) != 0) code = DosWriteFailed;
    int closeCode = DosClose(r->inPlace);
    r->inPlace = kNoFile;
    ::close(r->handle);
    r->handle = kNoFile;
    return code != 0 ? code : closeCode;
  }
  int code = DosClose(r->handle);
  r->handle = kNoFile;
  if (code == 0 && ::rename(r->tempPath, r->finalPath) != 0) code = DosErrorFromErrno(errno, Op::Write);
  if (code != 0) ::unlink(r->tempPath);
  r->tempPath[0] = 0;
  return code;
}

// --- The journal of a rewrite in place ---------------------------------------
//
// "VELKJRN2"; what the record is (1 the new contents of a pair, 2 the pair's
// removal); the two sizes; for each file of the pair what ties the record to
// it (whether it is rewritten in place, the device and inode of the file so
// rewritten, the device and inode of its directory); the two files'
// contents; an FNV-1a sum of everything before it. All numbers 8 bytes,
// little-endian. A record cut short or damaged is no record.

constexpr char kJournalMagic[8] = {'V', 'E', 'L', 'K', 'J', 'R', 'N', '2'};
constexpr long kJournalPartMax = 1L << 20;
constexpr int kTieFields = 5;
constexpr long kJournalHead = 8 + 8 + 16 + 2 * kTieFields * 8;
constexpr uint64_t kRecordPair = 1;
constexpr uint64_t kRecordRemoval = 2;

uint64_t Fnv(uint64_t h, const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 1099511628211ULL;
  return h;
}
constexpr uint64_t kFnvStart = 14695981039346656037ULL;

void PutLe(char* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t GetLe(const char* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[i])) << (8 * i);
  return v;
}

bool PwriteAll(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

bool PreadAll(int fd, char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    at += r;
  }
  return true;
}

// What ties a record to one file of the pair.
struct Tie {
  bool inPlace = false;
  dev_t fileDev = 0;
  ino_t fileIno = 0;
  dev_t dirDev = 0;
  ino_t dirIno = 0;
};

void PutTie(char* out, const Tie& t) {
  PutLe(out, t.inPlace ? 1 : 0);
  PutLe(out + 8, static_cast<uint64_t>(t.fileDev));
  PutLe(out + 16, static_cast<uint64_t>(t.fileIno));
  PutLe(out + 24, static_cast<uint64_t>(t.dirDev));
  PutLe(out + 32, static_cast<uint64_t>(t.dirIno));
}

Tie GetTie(const char* in) {
  Tie t;
  t.inPlace = GetLe(in) != 0;
  t.fileDev = static_cast<dev_t>(GetLe(in + 8));
  t.fileIno = static_cast<ino_t>(GetLe(in + 16));
  t.dirDev = static_cast<dev_t>(GetLe(in + 24));
  t.dirIno = static_cast<ino_t>(GetLe(in + 32));
  return t;
}

// The tie of a file as it stands at path (resolved, links followed), with
// inPlace from the replacement.
bool TieOf(const char* path, bool inPlace, Tie* t) {
  struct stat dir, file;
  if (!StatDirectoryOf(path, &dir)) return false;
  t->inPlace = inPlace;
  t->dirDev = dir.st_dev;
  t->dirIno = dir.st_ino;
  if (inPlace) {
    if (::stat(path, &file) != 0) return false;
    t->fileDev = file.st_dev;
    t->fileIno = file.st_ino;
  }
  return true;
}

// Writes a record (kind, ties, and the contents of the two parts, read from
// the descriptors given, -1 for none) into the journal and onto the disk; 0
// or the DOS error (then the journal is emptied again).
int WriteRecord(int journal, uint64_t kind, const Tie ties[2], const int parts[2]) {
  int error = 0;
  int64_t sizes[2] = {0, 0};
  for (int i = 0; i < 2; ++i)
    if (parts[i] >= 0 && (sizes[i] = DosFileSize(parts[i], &error)) < 0) return error;
  char head[kJournalHead];
  std::memcpy(head, kJournalMagic, 8);
  PutLe(head + 8, kind);
  PutLe(head + 16, static_cast<uint64_t>(sizes[0]));
  PutLe(head + 24, static_cast<uint64_t>(sizes[1]));
  for (int i = 0; i < 2; ++i) PutTie(head + 32 + i * kTieFields * 8, ties[i]);
  uint64_t sum = Fnv(kFnvStart, head, sizeof head);
  off_t at = 0;
  bool ok = ::ftruncate(journal, 0) == 0;
  if (const int injected = ok ? Step(DosStep::RecordWrite, -1) : 0) {
    errno = injected;
    ok = false;
  }
  ok = ok && PwriteAll(journal, head, sizeof head, at);
  at += static_cast<off_t>(sizeof head);
  for (int i = 0; i < 2; ++i) {
    char buf[8192];
    for (off_t from = 0; ok && parts[i] >= 0;) {
      ssize_t n = ::pread(parts[i], buf, sizeof buf, from);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      sum = Fnv(sum, buf, static_cast<std::size_t>(n));
      ok = PwriteAll(journal, buf, static_cast<std::size_t>(n), at);
      at += n;
      from += n;
    }
  }
  char tail[8];
  PutLe(tail, sum);
  ok = ok && PwriteAll(journal, tail, sizeof tail, at) && (::fdatasync(journal) == 0 || errno == EINVAL);
  if (ok) return 0;
  const int code = DosErrorFromErrno(errno, Op::Write);
  if (::ftruncate(journal, 0) != 0) {
    // a damaged record is no record
  }
  return code;
}

// Writes the record of both new contents of a pair.
int WriteJournal(int journal, DosReplacement* first, DosReplacement* second) {
  Tie ties[2];
  const DosReplacement* pair[2] = {first, second};
  for (int i = 0; i < 2; ++i)
    if (!TieOf(pair[i]->finalPath, pair[i]->inPlace >= 0, &ties[i]))
      return DosErrorFromErrno(errno, Op::Open);
  const int parts[2] = {first->handle, second->handle};
  return WriteRecord(journal, kRecordPair, ties, parts);
}

// The journal's complete record: its kind, sizes and ties; false when it
// holds none.
struct Record {
  uint64_t kind = 0;
  long size[2] = {0, 0};
  Tie tie[2];
};

// Whether the sum at the end of a record is that of its head (already read)
// and of the parts bytes after it.
bool SumHolds(int journal, const char* head, std::size_t headSize, uint64_t parts) {
  uint64_t sum = Fnv(kFnvStart, head, headSize);
  char buf[8192];
  off_t at = static_cast<off_t>(headSize);
  for (uint64_t left = parts; left > 0;) {
    const std::size_t n = left < sizeof buf ? static_cast<std::size_t>(left) : sizeof buf;
    if (!PreadAll(journal, buf, n, at)) return false;
    sum = Fnv(sum, buf, n);
    at += static_cast<off_t>(n);
    left -= n;
  }
  char tail[8];
  return PreadAll(journal, tail, sizeof tail, at) && GetLe(tail) == sum;
}

bool JournalRecord(int journal, Record* rec) {
  struct stat st;
  char head[kJournalHead];
  if (journal < 0 || ::fstat(journal, &st) != 0 || st.st_size < kJournalHead + 8) return false;
  if (!PreadAll(journal, head, sizeof head, 0) || std::memcmp(head, kJournalMagic, 8) != 0) return false;
  const uint64_t kind = GetLe(head + 8), a = GetLe(head + 16), b = GetLe(head + 24);
  if (kind != kRecordPair && kind != kRecordRemoval) return false;
  if (a > static_cast<uint64_t>(kJournalPartMax) || b > static_cast<uint64_t>(kJournalPartMax)) return false;
  if (static_cast<uint64_t>(st.st_size) != kJournalHead + a + b + 8) return false;
  if (!SumHolds(journal, head, sizeof head, a + b)) return false;
  rec->kind = kind;
  rec->size[0] = static_cast<long>(a);
  rec->size[1] = static_cast<long>(b);
  for (int i = 0; i < 2; ++i) rec->tie[i] = GetTie(head + 32 + i * kTieFields * 8);
  return true;
}

// Whether the journal holds a whole record in the form of the door's first
// journal ("VELKJRN1", the two sizes, both files, the sum), which an older
// version left when a save in place was cut short. It names no pair, so it
// is never taken; it is named, so that it is not passed over as no record.
bool OlderRecord(int journal) {
  constexpr char kOlderMagic[8] = {'V', 'E', 'L', 'K', 'J', 'R', 'N', '1'};
  constexpr long kOlderHead = 8 + 16;
  struct stat st;
  char head[kOlderHead];
  if (journal < 0 || ::fstat(journal, &st) != 0 || st.st_size < kOlderHead + 8) return false;
  if (!PreadAll(journal, head, sizeof head, 0) || std::memcmp(head, kOlderMagic, 8) != 0) return false;
  const uint64_t a = GetLe(head + 8), b = GetLe(head + 16);
  if (a > static_cast<uint64_t>(kJournalPartMax) || b > static_cast<uint64_t>(kJournalPartMax)) return false;
  if (static_cast<uint64_t>(st.st_size) != kOlderHead + a + b + 8) return false;
  return SumHolds(journal, head, sizeof head, a + b);
}

// The Linux path of the file a replacement of dosPath replaces: the sysop's
// links followed to their target. False with *error when it cannot be named.
bool ReplacedPath(TextView dosPath, char* out, std::size_t size, int* error) {
  if (!DosLinuxPath(dosPath, out, size, error)) return false;
  struct stat st;
  for (int links = 0; ::lstat(out, &st) == 0 && S_ISLNK(st.st_mode) && links < kMostLinks; ++links)
    if (!FollowTrustedLink(out, size)) break;
  return true;
}

// Whether the record's tie holds for the file dosPath (its directory, and the
// file itself where it was rewritten in place); why names what does not.
// What stands there is added to writers (the directory, and the file when
// there is one).
bool TieHolds(const Tie& tie, TextView dosPath, Writers* writers, int* count, char* why,
              std::size_t whySize) {
  char path[kDosPathMax];
  int ignored = 0;
  struct stat dir, file;
  if (!ReplacedPath(dosPath, path, sizeof path, &ignored) || !StatDirectoryOf(path, &dir) ||
      dir.st_dev != tie.dirDev || dir.st_ino != tie.dirIno) {
    std::snprintf(why, whySize, "it was written for another directory than %s's", path);
    return false;
  }
  const bool haveFile = ::stat(path, &file) == 0;
  if (tie.inPlace && (!haveFile || file.st_dev != tie.fileDev || file.st_ino != tie.fileIno)) {
    std::snprintf(why, whySize, "it was written for another file than %s", path);
    return false;
  }
  writers[(*count)++] = WritersOf(dir);
  if (haveFile) writers[(*count)++] = WritersOf(file);
  return true;
}

// Whether nobody who may write the journal could not have changed what the
// record changes directly: each file of a pair's new contents (or its
// directory); for a removal, any of the pair (whoever may change one file of
// it could empty it).
bool WritersAllowed(int journal, const Writers* writers, const int* counts, bool removal) {
  struct stat lock;
  if (::fstat(journal, &lock) != 0) return false;
  if (removal) return WritersCovered(lock, writers, counts[0] + counts[1]);
  return WritersCovered(lock, writers, counts[0]) && WritersCovered(lock, writers + counts[0], counts[1]);
}

}  // namespace

namespace {

// Opens the file itself for a rewrite in place, with the new contents
// gathered in memory: 0, or the errno of the step that failed (the temporary
// file was expected to fail, the rest not: a lack of descriptors shows here
// first, and is what the sysop must hear).
int BeginInPlace(DosReplacement* r) {
  int target = -1;
  do target = ::open(r->finalPath, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (target < 0 && errno == EINTR);
  if (target < 0) return errno;
  struct stat st;
  int e = EACCES;
  if (::fstat(target, &st) == 0 && S_ISREG(st.st_mode)) {
    const int memory = ::memfd_create("velk-save", MFD_CLOEXEC);
    if (memory >= 0) {
      r->inPlace = target;
      r->handle = memory;
      return 0;
    }
    e = errno;
  }
  ::close(target);
  return e;
}

// Keeps the old contents of a renamed file of a pair reachable under a
// temporary name of their own until the second file is in place; whether
// they are.
bool KeepTheOld(DosReplacement* r) {
  int fd = CreateTemporary(r->finalPath, r->keptPath, sizeof r->keptPath);
  bool kept = false;
  if (fd >= 0) {
    ::close(fd);
    kept = ::unlink(r->keptPath) == 0 && ::link(r->finalPath, r->keptPath) == 0;
  }
  if (!kept) r->keptPath[0] = 0;
  return kept;
}

// The renames of a pair made it to the disk: one sync a directory, after both.
void SyncPairDirectories(const DosReplacement* first, const DosReplacement* second, bool firstInPlace,
                         bool secondInPlace) {
  if (!firstInPlace) SyncDirectoryOf(first->finalPath);
  const std::size_t cut = LastComponent(first->finalPath);
  const bool sameDirectory =
      cut == LastComponent(second->finalPath) && std::strncmp(first->finalPath, second->finalPath, cut) == 0;
  if (!secondInPlace && (firstInPlace || !sameDirectory)) SyncDirectoryOf(second->finalPath);
}

}  // namespace

bool DosBeginReplace(TextView dosPath, DosReplacement* r, int* error, bool keepFile) {
  ClearReplacement(r);
  if (!DosLinuxPath(dosPath, r->finalPath, sizeof r->finalPath, error)) return false;
  if (r->finalPath[LastComponent(r->finalPath)] == 0) {  // a directory, not a file
    SetError(error, DosAccessDenied);
    return false;
  }
  // The sysop's link stays; its target is what is replaced.
  if (!ReplacedPath(dosPath, r->finalPath, sizeof r->finalPath, error)) return false;
  struct stat old;
  bool replacing = ::lstat(r->finalPath, &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) {
    SetError(error, DosAccessDenied);
    return false;
  }
  replacing = replacing && S_ISREG(old.st_mode);

  std::size_t cut = LastComponent(r->finalPath);
  char dir[kDosPathMax];
  std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(cut), r->finalPath);
  RemoveStaleTemporaries(dir, r->finalPath + cut);

  int fd = -1;
  if (keepFile && replacing) {
    errno = EACCES;  // completed from its record: kept, as the record is tied to it
  } else {
    fd = CreateTemporary(r->finalPath, r->tempPath, sizeof r->tempPath);
  }
  if (fd < 0) {
    int e = errno;
    // A directory the door may not write, with a file it may: rewritten in place.
    if ((e == EACCES || e == EPERM) && replacing && (e = BeginInPlace(r)) == 0) return true;
    SetError(error, DosErrorFromErrno(e, Op::Open));
    return false;
  }
  // The host must still be able to read what it read before, and the other
  // nodes of the group to write it. The bits are set after, as chown may clear
  // some of them.
  GiveSharedGroup(fd, r->finalPath, replacing ? &old : nullptr);
  if (::fchmod(fd, ReplacementMode(replacing, old.st_mode)) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(r->tempPath);
    r->tempPath[0] = 0;
    SetError(error, DosErrorFromErrno(e, Op::Open));
    return false;
  }
  r->handle = fd;
  return true;
}

bool DosCommitReplace(DosReplacement* r, int* error) {
  int code = SyncReplacement(r);
  const bool renamed = r->inPlace < 0;
  if (code == 0) code = PutInPlace(r, 0);
  if (code == 0 && renamed) SyncDirectoryOf(r->finalPath);
  if (code != 0) {
    DosAbandonReplace(r);
    SetError(error, code);
    return false;
  }
  return true;
}

void DosSetStepHook(DosStepHook hook) { stepHook = hook; }

DosPairResult DosCommitPair(DosReplacement* first, DosReplacement* second, int* error, DosHandle journal,
                            bool recorded) {
  int code = SyncReplacement(first);
  if (code == 0) code = SyncReplacement(second);
  // A rewrite in place is recorded first: a kill in the middle of it leaves
  // the record, from which the next holder of the lock writes the pair again.
  // A pair completed from its record keeps that record as it is: emptied and
  // written again, it would be gone while the pair is still apart.
  const bool firstInPlace = first->inPlace >= 0;
  const bool secondInPlace = second->inPlace >= 0;
  const bool anyInPlace = firstInPlace || secondInPlace;
  if (code == 0 && anyInPlace && journal < 0) code = DosAccessDenied;
  if (code == 0 && anyInPlace && !recorded) code = WriteJournal(journal, first, second);
  if (code != 0) {
    DosAbandonReplace(first);
    DosAbandonReplace(second);
    SetError(error, code);
    return DosPairResult::Failed;
  }
  // From here a rewrite in place has its record whole on the disk.
  sigset_t held;
  HoldSignals(&held);
  struct stat st;
  const bool hadOld = !firstInPlace && ::lstat(first->finalPath, &st) == 0;
  const bool kept = hadOld && KeepTheOld(first);
  code = PutInPlace(first, 0);
  if (code == 0) {
    code = PutInPlace(second, 1);
    if (code != 0 && !anyInPlace) {
      // Back to the old pair: the first file's old contents return, or the
      // new file goes when there was none before. (A pair with a record keeps
      // what stands: the record holds it whole, and readers take it from there.)
      if (kept && ::rename(first->keptPath, first->finalPath) == 0)
        first->keptPath[0] = 0;
      else if (!hadOld)
        ::unlink(first->finalPath);
    }
  }
  if (first->keptPath[0]) ::unlink(first->keptPath);
  first->keptPath[0] = 0;
  DosAbandonReplace(second);
  ReleaseSignals(&held);
  SyncPairDirectories(first, second, firstInPlace, secondInPlace);
  if (code != 0) {
    DosAbandonReplace(first);
    SetError(error, code);
    return anyInPlace ? DosPairResult::InRecord : DosPairResult::Failed;
  }
  // Both files stand as recorded: the record is done with. Failing that, the
  // record still holds the pair as it now stands, which the next holder
  // writes again.
  if (journal >= 0) DosClearJournal(journal);
  return DosPairResult::Done;
}

DosRecord DosJournalLook(DosHandle journal, TextView first, TextView second, char* why, std::size_t whySize) {
  char ignored[8];
  if (!why || whySize == 0) {
    why = ignored;
    whySize = sizeof ignored;
  }
  why[0] = 0;
  Record rec;
  if (!JournalRecord(journal, &rec)) {
    if (!OlderRecord(journal)) return DosRecord::None;
    std::snprintf(why, whySize,
                  "a record of an older version of the door (VELKJRN1), tied to no pair: the stored files "
                  "may not match");
    return DosRecord::Refused;
  }
  const TextView names[2] = {first, second};
  Writers writers[4];
  int counts[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    int n = 0;
    if (!TieHolds(rec.tie[i], names[i], writers + counts[0], &n, why, whySize)) return DosRecord::Refused;
    counts[i] = n;
  }
  const bool removal = rec.kind == kRecordRemoval;
  if (!WritersAllowed(journal, writers, counts, removal)) {
    std::snprintf(why, whySize,
                  "the lock file may be written by users who may not change the pair: a record from one of "
                  "them is not taken");
    return DosRecord::Refused;
  }
  return removal ? DosRecord::Removal : DosRecord::Pair;
}

DosHandle DosJournalPart(DosHandle journal, int part, int* error) {
  Record rec;
  if (!JournalRecord(journal, &rec) || rec.kind != kRecordPair) {
    SetError(error, DosFileNotFound);
    return kNoFile;
  }
  if (::lseek(journal, kJournalHead + (part == 0 ? 0 : rec.size[0]), SEEK_SET) < 0) {
    SetError(error, DosSeekError);
    return kNoFile;
  }
  return DosSnapshot(journal, rec.size[part == 0 ? 0 : 1], error);
}

int DosRemovePair(DosHandle journal, TextView first, TextView second, bool recorded, bool* removedAny) {
  if (removedAny) *removedAny = false;
  const TextView names[2] = {first, second};
  char paths[2][kDosPathMax];
  Tie ties[2];
  for (int i = 0; i < 2; ++i) {
    int error = 0;
    if (!DosLinuxPath(names[i], paths[i], sizeof paths[i], &error)) return error;
    if (!TieOf(paths[i], false, &ties[i])) return DosErrorFromErrno(errno, Op::Open);
  }
  // The removal is recorded first: a kill between the two removals leaves a
  // record that every reader takes for "no message", and that the next holder
  // of the lock finishes.
  const int none[2] = {-1, -1};
  if (!recorded) {
    if (journal < 0) return DosAccessDenied;
    if (const int code = WriteRecord(journal, kRecordRemoval, ties, none)) return code;
  }
  int result = 0;
  bool gone = false;
  for (int i = 0; i < 2; ++i) {
    int code = Step(DosStep::Remove, i);
    if (code == 0 && ::unlink(paths[i]) != 0) code = errno;
    if (code == 0) gone = true;
    if (code != 0 && code != ENOENT && result == 0) result = DosErrorFromErrno(code, Op::Open);
  }
  if (removedAny) *removedAny = gone;
  SyncDirectoryOf(paths[0]);
  // A removal cut short keeps its record, which the next holder finishes;
  // a new one that removed nothing (a directory this process may not
  // change) takes it back, so that readers go on showing the pair that stands.
  if (result == 0 || (!gone && !recorded)) {
    const int cleared = DosClearJournal(journal);
    if (result == 0) result = cleared;
  }
  return result;
}

int DosClearJournal(DosHandle journal) {
  struct stat st;
  if (journal < 0 || ::fstat(journal, &st) != 0 || st.st_size == 0) return 0;
  if (::ftruncate(journal, 0) != 0 || (::fdatasync(journal) != 0 && errno != EINVAL))
    return DosErrorFromErrno(errno, Op::Write);
  return 0;
}

void DosAbandonReplace(DosReplacement* r) {
  if (r->handle >= 0) ::close(r->handle);
  if (r->inPlace >= 0) ::close(r->inPlace);
  if (r->tempPath[0]) ::unlink(r->tempPath);
  if (r->keptPath[0]) ::unlink(r->keptPath);
  ClearReplacement(r);
}
