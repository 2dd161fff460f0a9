// Replacing a file whole, and the pair of files committed as one with the
// journal that a rewrite in place keeps in the lock file.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "dosfiles/dos_files.h"
#include "dosfiles/dos_internal.h"

using namespace dos_internal;

// --- Replacing a file whole --------------------------------------------------

namespace {

constexpr const char* kTempSuffix = ".tmp";
// A temporary file younger than this is never taken for a stale one.
constexpr long kStaleAfterSeconds = 2;

// Whether name is a temporary file of ours for the file base: ".BASE.PID-HEX.tmp";
// its pid when it is.
bool TempFileOf(const char* name, const char* base, long* pid) {
  if (name[0] != '.') return false;
  std::size_t baseLen = std::strlen(base);
  if (std::strncmp(name + 1, base, baseLen) != 0 || name[1 + baseLen] != '.') return false;
  const char* p = name + 2 + baseLen;
  char* end = nullptr;
  long n = std::strtol(p, &end, 10);
  if (end == p || *end != '-' || n <= 0) return false;
  const char* hex = end + 1;
  const char* q = hex;
  while ((*q >= '0' && *q <= '9') || (*q >= 'a' && *q <= 'f')) ++q;
  if (q == hex || std::strcmp(q, kTempSuffix) != 0) return false;
  *pid = n;
  return true;
}

// Removes the temporary files for base in dir that processes now gone left
// behind (a SIGKILL mid-save): only names of our own pattern, only of a pid
// that no longer exists, only files older than a moment.
void RemoveStaleTemporaries(const char* dir, const char* base) {
  int dfd = ::open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    long pid = 0;
    if (!TempFileOf(e->d_name, base, &pid)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleAfterSeconds) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

uint64_t RandomBits() {
  uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);  // no entropy yet: O_EXCL still makes the name ours
  return (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(ts.tv_sec) ^ (v << 7);
}

// Creates a temporary file of ours for final in the same directory; its path
// in temp. The descriptor, or -1 with errno.
int CreateTemporary(const char* final, char* temp, std::size_t tempSize) {
  std::size_t cut = LastComponent(final);
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    int len = std::snprintf(temp, tempSize, "%.*s.%s.%ld-%016llx%s", static_cast<int>(cut), final,
                            final + cut, static_cast<long>(::getpid()),
                            static_cast<unsigned long long>(RandomBits()), kTempSuffix);
    if (len < 0 || static_cast<std::size_t>(len) >= tempSize) {
      temp[0] = 0;
      errno = ENAMETOOLONG;
      return -1;
    }
    do fd = ::open(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) temp[0] = 0;
  return fd;
}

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

// Puts the synced contents in place; 0 or the DOS error. The directory that
// holds a renamed file is synced by the caller (once both files of a pair are
// in place, so that the sync does not stand between their two renames).
int PutInPlace(DosReplacement* r) {
  if (r->inPlace >= 0) {
    int code = RewriteInPlace(r);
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
// "VELKJRN1", the two sizes (8 bytes each, little-endian), the two files'
// contents, and an FNV-1a sum of everything before it (8 bytes). A record cut
// short or damaged is no record.

constexpr char kJournalMagic[8] = {'V', 'E', 'L', 'K', 'J', 'R', 'N', '1'};
constexpr long kJournalPartMax = 1L << 20;
constexpr long kJournalHead = 8 + 16;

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

// Writes the record of both new contents into the journal and onto the disk;
// 0 or the DOS error (then the journal is emptied again).
int WriteJournal(int journal, DosReplacement* first, DosReplacement* second) {
  int error = 0;
  const int64_t size0 = DosFileSize(first->handle, &error);
  const int64_t size1 = size0 < 0 ? -1 : DosFileSize(second->handle, &error);
  if (size0 < 0 || size1 < 0) return error;
  char head[kJournalHead];
  std::memcpy(head, kJournalMagic, 8);
  PutLe(head + 8, static_cast<uint64_t>(size0));
  PutLe(head + 16, static_cast<uint64_t>(size1));
  uint64_t sum = Fnv(kFnvStart, head, sizeof head);
  off_t at = 0;
  bool ok = ::ftruncate(journal, 0) == 0 && PwriteAll(journal, head, sizeof head, at);
  at += static_cast<off_t>(sizeof head);
  for (DosReplacement* r : {first, second}) {
    char buf[8192];
    for (off_t from = 0; ok;) {
      ssize_t n = ::pread(r->handle, buf, sizeof buf, from);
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

// The sizes of the journal's complete record, or false when it holds none.
bool JournalRecord(int journal, long* size0, long* size1) {
  struct stat st;
  char head[kJournalHead];
  if (journal < 0 || ::fstat(journal, &st) != 0 || st.st_size < kJournalHead + 8) return false;
  if (!PreadAll(journal, head, sizeof head, 0) || std::memcmp(head, kJournalMagic, 8) != 0) return false;
  const uint64_t a = GetLe(head + 8), b = GetLe(head + 16);
  if (a > static_cast<uint64_t>(kJournalPartMax) || b > static_cast<uint64_t>(kJournalPartMax)) return false;
  if (static_cast<uint64_t>(st.st_size) != kJournalHead + a + b + 8) return false;
  uint64_t sum = Fnv(kFnvStart, head, sizeof head);
  char buf[8192];
  off_t at = kJournalHead;
  for (uint64_t left = a + b; left > 0;) {
    const std::size_t n = left < sizeof buf ? static_cast<std::size_t>(left) : sizeof buf;
    if (!PreadAll(journal, buf, n, at)) return false;
    sum = Fnv(sum, buf, n);
    at += static_cast<off_t>(n);
    left -= n;
  }
  char tail[8];
  if (!PreadAll(journal, tail, sizeof tail, at) || GetLe(tail) != sum) return false;
  *size0 = static_cast<long>(a);
  *size1 = static_cast<long>(b);
  return true;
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
  struct stat old;
  for (int links = 0; ::lstat(r->finalPath, &old) == 0 && S_ISLNK(old.st_mode) && links < kMostLinks; ++links)
    if (!FollowTrustedLink(r->finalPath, sizeof r->finalPath)) break;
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
    errno = EACCES;  // it is the lock: rewritten in place, never replaced
  } else {
    fd = CreateTemporary(r->finalPath, r->tempPath, sizeof r->tempPath);
  }
  if (fd < 0) {
    int e = errno;
    // A directory the door may not write, with a file it may: rewritten in place.
    if ((e == EACCES || e == EPERM) && replacing) {
      int target = -1;
      do target = ::open(r->finalPath, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      while (target < 0 && errno == EINTR);
      struct stat st;
      if (target >= 0 && ::fstat(target, &st) == 0 && S_ISREG(st.st_mode)) {
        int memory = ::memfd_create("velk-save", MFD_CLOEXEC);
        if (memory >= 0) {
          r->inPlace = target;
          r->handle = memory;
          return true;
        }
      }
      if (target >= 0) ::close(target);
    }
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
  if (code == 0) code = PutInPlace(r);
  if (code == 0 && renamed) SyncDirectoryOf(r->finalPath);
  if (code != 0) {
    DosAbandonReplace(r);
    SetError(error, code);
    return false;
  }
  return true;
}

namespace {
DosRewriteStep rewriteStep = nullptr;
}  // namespace

void DosSetRewriteStep(DosRewriteStep step) { rewriteStep = step; }

bool DosCommitPair(DosReplacement* first, DosReplacement* second, int* error, DosHandle journal) {
  int code = SyncReplacement(first);
  if (code == 0) code = SyncReplacement(second);
  // A rewrite in place is recorded first: a kill in the middle of it leaves
  // the record, from which the next holder of the lock writes the pair again.
  const bool secondInPlace = second->inPlace >= 0;
  const bool anyInPlace = first->inPlace >= 0 || secondInPlace;
  if (code == 0 && anyInPlace && journal >= 0) code = WriteJournal(journal, first, second);
  if (code != 0) {
    DosAbandonReplace(first);
    DosAbandonReplace(second);
    SetError(error, code);
    return false;
  }
  sigset_t held;
  HoldSignals(&held);
  // The first file's old contents stay reachable under a temporary name of
  // their own until the second is in place.
  const bool firstInPlace = first->inPlace >= 0;
  struct stat st;
  const bool hadOld = !firstInPlace && ::lstat(first->finalPath, &st) == 0;
  bool kept = false;
  if (hadOld) {
    int fd = CreateTemporary(first->finalPath, first->keptPath, sizeof first->keptPath);
    if (fd >= 0) {
      ::close(fd);
      kept = ::unlink(first->keptPath) == 0 && ::link(first->finalPath, first->keptPath) == 0;
    }
    if (!kept) first->keptPath[0] = 0;
  }
  code = PutInPlace(first);
  if (code == 0 && firstInPlace && rewriteStep) rewriteStep(0);
  if (code == 0) {
    code = PutInPlace(second);
    if (code == 0 && secondInPlace && rewriteStep) rewriteStep(1);
    if (code != 0) {
      // Back to the old pair: the first file's old contents return, or the
      // new file goes when there was none before. Rewritten in place, it cannot.
      if (kept && ::rename(first->keptPath, first->finalPath) == 0)
        first->keptPath[0] = 0;
      else if (!hadOld && !firstInPlace)
        ::unlink(first->finalPath);
    }
  }
  if (first->keptPath[0]) ::unlink(first->keptPath);
  first->keptPath[0] = 0;
  DosAbandonReplace(second);
  ReleaseSignals(&held);
  // The renames made it to the disk: one sync a directory, after both.
  if (!firstInPlace) SyncDirectoryOf(first->finalPath);
  const std::size_t cut = LastComponent(first->finalPath);
  const bool sameDirectory =
      cut == LastComponent(second->finalPath) && std::strncmp(first->finalPath, second->finalPath, cut) == 0;
  if (!secondInPlace && (firstInPlace || !sameDirectory)) SyncDirectoryOf(second->finalPath);
  if (code != 0) {
    DosAbandonReplace(first);
    SetError(error, code);
    return false;
  }
  // Both files stand as recorded: the record is done with.
  if (journal >= 0) DosClearJournal(journal);
  return true;
}

DosHandle DosJournalPart(DosHandle journal, int part, int* error) {
  long size0 = 0, size1 = 0;
  if (!JournalRecord(journal, &size0, &size1)) {
    SetError(error, DosFileNotFound);
    return kNoFile;
  }
  if (::lseek(journal, kJournalHead + (part == 0 ? 0 : size0), SEEK_SET) < 0) {
    SetError(error, DosSeekError);
    return kNoFile;
  }
  return DosSnapshot(journal, part == 0 ? size0 : size1, error);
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
