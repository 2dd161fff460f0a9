// DOS names on a Linux file system: drive letters, either separator, names
// matched without regard to case, DOS error numbers; and the whole-file
// replacement and directory lock that let several nodes save at once.
#include "dosfiles/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Which operation failed decides the number an unexpected errno gets.
enum class Op : uint8_t { Open, Read, Write, Close };

int DosCodeOf(int e, Op op);

// The system's reason of the last failure, for the sysop's note beside the
// DOS number (DosDescribeFailure).
int lastErrno = 0;
int lastErrnoCode = 0;

int DosErrorFromErrno(int e, Op op) {
  lastErrno = e;
  lastErrnoCode = DosCodeOf(e, op);
  return lastErrnoCode;
}

int DosCodeOf(int e, Op op) {
  switch (e) {
    case ENOENT: return op == Op::Open ? DosFileNotFound : DosAccessDenied;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return DosAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosWriteFailed;
    case EBADF: return DosFileNotOpen;
    default: break;
  }
  switch (op) {
    case Op::Open: return DosAccessDenied;
    case Op::Read: return DosReadPastEnd;
    case Op::Write:
    case Op::Close: return DosWriteFailed;
  }
  return DosAccessDenied;
}

void SetError(int* error, int code) {
  if (error) *error = code;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const char* a, const char* b, std::size_t bLen) {
  std::size_t i = 0;
  for (; i < bLen; ++i)
    if (a[i] == 0 || FoldCase(a[i]) != FoldCase(b[i])) return false;
  return a[i] == 0;
}

// A path under construction in a caller's buffer.
struct PathBuilder {
  char* out;
  std::size_t cap;
  std::size_t len = 0;

  bool Append(const char* s, std::size_t n) {
    if (len + n + 1 > cap) return false;
    std::memcpy(out + len, s, n);
    len += n;
    out[len] = 0;
    return true;
  }
  bool AppendSeparator() {
    if (len > 0 && out[len - 1] == '/') return true;
    return Append("/", 1);
  }
};

// The on-disk spelling of name in directory dir ("" for the current one):
// the exact name when it exists, else the first (in byte order) that differs
// only in case. False when there is neither.
bool FindOnDisk(const char* dir, const char* name, std::size_t nameLen, char* found, std::size_t foundSize) {
  DIR* d = ::opendir(dir[0] ? dir : ".");
  if (!d) return false;
  bool have = false;
  while (dirent* e = ::readdir(d)) {
    if (!SameIgnoringCase(e->d_name, name, nameLen)) continue;
    std::size_t n = std::strlen(e->d_name);
    if (n + 1 > foundSize) continue;
    if (!have || std::strcmp(e->d_name, found) < 0) {
      std::memcpy(found, e->d_name, n + 1);
      have = true;
    }
  }
  ::closedir(d);
  return have;
}

bool Exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

// A link that the door's own user or root made: the sysop's.
bool TrustedLink(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Where the link at path points, as a path (relative targets are taken from
// the link's directory). False when it is no link any more, or another's.
bool FollowTrustedLink(char* path, std::size_t size) {
  struct stat before, after;
  if (::lstat(path, &before) != 0 || !S_ISLNK(before.st_mode) || !TrustedLink(before)) return false;
  char target[kDosPathMax];
  ssize_t n = ::readlink(path, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  // The same link still: its target was read from the link checked.
  if (::lstat(path, &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev)
    return false;
  if (target[0] == '/') {
    if (static_cast<std::size_t>(n) + 1 > size) return false;
    std::memcpy(path, target, static_cast<std::size_t>(n) + 1);
    return true;
  }
  const char* slash = std::strrchr(path, '/');
  std::size_t cut = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  if (cut + static_cast<std::size_t>(n) + 1 > size) return false;
  std::memcpy(path + cut, target, static_cast<std::size_t>(n) + 1);
  return true;
}

constexpr int kMostLinks = 8;

// Opens a resolved path as a regular file: without waiting (a FIFO's open
// would), through trusted links only, and never a directory, FIFO or device.
// A link followed is resolved in the caller's buffer (path, kDosPathMax
// bytes): a copy of its own would put two path buffers on the stack of every
// open.
DosHandle OpenLinux(char* path, int flags, int* error) {
  int fd = -1;
  for (int links = 0;; ++links) {
    do fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) break;
    int e = errno;
    struct stat st;
    bool isLink = e == ELOOP && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
    if (!isLink) {
      SetError(error, e == ENXIO ? DosAccessDenied
                                 : DosErrorFromErrno(e, Op::Open));  // ENXIO: a FIFO with no reader
      return kNoFile;
    }
    if (links == kMostLinks || !FollowTrustedLink(path, kDosPathMax)) {
      SetError(error, DosAccessDenied);
      return kNoFile;
    }
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, DosAccessDenied);
    return kNoFile;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// The directory part of a Linux path ("" for the current directory), and the
// position where the last component starts.
std::size_t LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

void SyncDirectoryOf(const char* path) {
  char dir[kDosPathMax];
  std::size_t cut = LastComponent(path);
  if (cut == 0) {
    std::strcpy(dir, ".");
  } else {
    std::memcpy(dir, path, cut);
    dir[cut] = 0;
  }
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: not every file system syncs directories
  ::close(fd);
}

// The directory a Linux path stands in, looked at.
bool StatDirectoryOf(const char* path, struct stat* st) {
  char dir[kDosPathMax];
  const std::size_t cut = LastComponent(path);
  if (cut == 0)
    std::snprintf(dir, sizeof dir, ".");
  else
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(cut), path);
  return ::stat(dir, st) == 0;
}

// Whether this process may give a file it owns the group g.
bool MayGiveGroup(gid_t g) {
  if (::geteuid() == 0 || ::getegid() == g) return true;
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == g) return true;
  return false;
}

// The group a new file in the message directory gets: the one of the file it
// replaces, or else the directory's, so that every node of the group can use
// it after us (without a setgid directory, a file takes its maker's own group,
// which under user-private groups is the maker's alone). A group this process
// is not in cannot be given; then the file keeps the one it was made with.
void GiveSharedGroup(int fd, const char* path, const struct stat* replaced) {
  if (replaced && ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) == 0) return;
  struct stat dir;
  if (StatDirectoryOf(path, &dir) && MayGiveGroup(dir.st_gid))
    if (::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) {
      // it keeps the group it was made with
    }
}

}  // namespace

// --- DOS paths ---------------------------------------------------------------

namespace {

// DosLinuxPath's work. With assumeFound every component is taken as written,
// as if each were found on disk under that spelling.
bool BuildLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error, bool assumeFound) {
  if (!out || outSize == 0) {
    SetError(error, DosPathNotFound);
    return false;
  }
  out[0] = 0;
  PathBuilder b{out, outSize};
  std::size_t i = 0;
  const std::size_t n = dosPath.size;
  const char* p = dosPath.data;
  for (std::size_t k = 0; k < n; ++k)
    if (p[k] == 0) {  // no Linux name holds a NUL
      SetError(error, DosPathNotFound);
      return false;
    }

  bool rooted = false;
  if (n >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    char var[] = "VELK_DRIVE_X";
    var[sizeof var - 2] = FoldCase(p[0]);
    const char* base = std::getenv(var);
    i = 2;
    if (base && base[0]) {
      std::size_t baseLen = std::strlen(base);
      while (baseLen > 1 && base[baseLen - 1] == '/') --baseLen;
      if (!b.Append(base, baseLen)) {
        SetError(error, DosPathNotFound);
        return false;
      }
    } else {
      rooted = true;
    }
  } else if (n >= 1 && IsSeparator(p[0])) {
    rooted = true;
  }
  if (rooted && !b.Append("/", 1)) {
    SetError(error, DosPathNotFound);
    return false;
  }

  char found[256];
  while (i < n) {
    while (i < n && IsSeparator(p[i])) ++i;
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && !IsSeparator(p[i])) ++i;
    const char* comp = p + start;
    std::size_t compLen = i - start;
    std::size_t rest = i;
    while (rest < n && IsSeparator(p[rest])) ++rest;
    bool last = rest >= n;

    std::size_t dirLen = b.len;
    if (dirLen > 0 && !b.AppendSeparator()) {
      SetError(error, DosPathNotFound);
      return false;
    }
    std::size_t compAt = b.len;
    if (!b.Append(comp, compLen)) {
      SetError(error, DosPathNotFound);
      return false;
    }
    bool dots = (compLen == 1 && comp[0] == '.') || (compLen == 2 && comp[0] == '.' && comp[1] == '.');
    if (dots || assumeFound || Exists(out)) continue;

    // Not there as written: look for it under another case.
    char saved = out[dirLen];
    out[dirLen] = 0;
    bool have = FindOnDisk(out, comp, compLen, found, sizeof found);
    out[dirLen] = saved;
    if (have) {
      b.len = compAt;
      out[compAt] = 0;
      if (!b.Append(found, std::strlen(found))) {
        SetError(error, DosPathNotFound);
        return false;
      }
    } else if (!last) {
      SetError(error, DosPathNotFound);
      return false;
    }
  }
  if (n > 0 && IsSeparator(p[n - 1]) && b.len > 0 && !b.AppendSeparator()) {
    SetError(error, DosPathNotFound);
    return false;
  }
  return true;
}

}  // namespace

bool DosLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error) {
  // Most paths exist as written. When the whole path does, every directory on
  // the way was found under its own spelling too, so the component by
  // component search would give the same path: one look instead of one a
  // component.
  int ignored = 0;
  if (BuildLinuxPath(dosPath, out, outSize, &ignored, true) && out[0] && Exists(out)) return true;
  return BuildLinuxPath(dosPath, out, outSize, error, false);
}

// --- Opening, reading, writing -----------------------------------------------

DosHandle DosOpen(TextView dosPath, DosAccess access, int* error) {
  char path[kDosPathMax];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  int flags = access == DosAccess::Read ? O_RDONLY : access == DosAccess::Write ? O_WRONLY : O_RDWR;
  return OpenLinux(path, flags, error);
}

DosHandle DosCreate(TextView dosPath, int* error) {
  char path[kDosPathMax];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  return OpenLinux(path, O_WRONLY | O_CREAT | O_TRUNC, error);
}

long DosRead(DosHandle h, void* buf, std::size_t n, int* error) {
  if (h < 0) {
    SetError(error, DosFileNotOpen);
    return -1;
  }
  ssize_t r;
  do r = ::read(h, buf, n);
  while (r < 0 && errno == EINTR);
  if (r < 0) SetError(error, DosErrorFromErrno(errno, Op::Read));
  return static_cast<long>(r);
}

bool DosReadExact(DosHandle h, void* buf, std::size_t n, int* error) {
  char* p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    long r = DosRead(h, p + done, n - done, error);
    if (r < 0) return false;
    if (r == 0) {
      SetError(error, DosReadPastEnd);
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

long DosWrite(DosHandle h, const void* buf, std::size_t n, int* error) {
  if (h < 0) {
    SetError(error, DosFileNotOpen);
    return -1;
  }
  const char* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(h, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      SetError(error, r < 0 ? DosErrorFromErrno(errno, Op::Write) : DosWriteFailed);
      return -1;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(n);
}

long DosSeek(DosHandle h, long offset, int* error) {
  if (h < 0) {
    SetError(error, DosFileNotOpen);
    return -1;
  }
  off_t r = ::lseek(h, static_cast<off_t>(offset), SEEK_SET);
  if (r < 0) {
    SetError(error, errno == EBADF ? DosFileNotOpen : DosSeekError);  // 25: seek error
    return -1;
  }
  return static_cast<long>(r);
}

// A size as long: where long is 32 bits (armhf) a file of 2 GiB or more is as
// large as long can say, never a wrapped (small or negative) size.
int64_t DosFileSize(DosHandle h, int* error) {
  struct stat st;
  if (h < 0 || ::fstat(h, &st) != 0) {
    SetError(error, h < 0 ? DosFileNotOpen : DosErrorFromErrno(errno, Op::Read));
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

int DosClose(DosHandle h) {
  if (h < 0) return DosFileNotOpen;
  // On Linux the descriptor is gone even when close reports EINTR.
  if (::close(h) == 0 || errno == EINTR) return 0;
  return DosErrorFromErrno(errno, Op::Close);
}

// --- A copy in memory --------------------------------------------------------

DosHandle DosSnapshot(DosHandle h, long size, int* error) {
  if (h < 0) {
    SetError(error, DosFileNotOpen);
    return kNoFile;
  }
  int copy = ::memfd_create("velk-snapshot", MFD_CLOEXEC);
  if (copy < 0) {
    SetError(error, DosErrorFromErrno(errno, Op::Open));
    return kNoFile;
  }
  char buf[8192];
  for (long left = size; left > 0;) {
    long n = DosRead(
        h, buf, left < static_cast<long>(sizeof buf) ? static_cast<std::size_t>(left) : sizeof buf, error);
    if (n < 0) {
      ::close(copy);
      return kNoFile;
    }
    if (n == 0) break;
    if (DosWrite(copy, buf, static_cast<std::size_t>(n), error) < 0) {
      ::close(copy);
      return kNoFile;
    }
    left -= n;
  }
  if (::lseek(copy, 0, SEEK_SET) != 0) {
    ::close(copy);
    SetError(error, DosSeekError);
    return kNoFile;
  }
  return copy;
}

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

// --- The lock of a directory -------------------------------------------------

namespace {

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

DosLockPause lockPause = SleepMs;
int lockWaitMs = kDosLockWaitMs;

// Whether root, making the lock file in dir, would shut out the others: in a
// directory only root may write (owner and group root) whose stand-in (the
// file locked where there is no lock file) another user owns, that user's
// processes cannot make the lock file and lock the stand-in; a root-owned lock
// file there would stop them. The stand-in's name is looked up only then.
bool RootWouldShutOutTheOthers(TextView standIn, const struct stat& dir) {
  if (dir.st_uid != 0 || dir.st_gid != 0 || !standIn.size) return false;
  char standInPath[kDosPathMax];
  int ignored = 0;
  if (!DosLinuxPath(standIn, standInPath, sizeof standInPath, &ignored)) return false;
  struct stat st;
  return ::stat(standInPath, &st) == 0 && st.st_uid != 0;
}

int OpenExistingLockFile(const char* path) {
  int fd;
  do fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the lock file, creating it 0660 when the directory allows: with the
// directory's group (every node of the group must be able to lock it), and,
// made by root (a sysop's tool), with the directory's owner too, so that the
// doors' user can lock it after. One that is there already is opened at once:
// the directory is looked at only to make one.
int OpenLockFile(const char* path, TextView standIn, DosLockKind kind, int* error) {
  int fd = OpenExistingLockFile(path);
  if (fd < 0 && errno == ENOENT) {
    struct stat dir;
    const bool haveDir = StatDirectoryOf(path, &dir);
    const bool root = ::geteuid() == 0;
    errno = EACCES;
    if (!root || (haveDir && !RootWouldShutOutTheOthers(standIn, dir))) {
      do fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0660);
      while (fd < 0 && errno == EINTR);
    }
    if (fd >= 0) {
      if (root) {
        if (::fchown(fd, dir.st_uid, dir.st_gid) != 0) {
          // a file system without owners: it stays as made
        }
      } else {
        GiveSharedGroup(fd, path, nullptr);
      }
      ::fchmod(fd, 0660);  // whatever the umask took away from the group
    } else if (errno == EEXIST || errno == EACCES || errno == EPERM || errno == EROFS) {
      // Made by another meanwhile, or a directory that cannot be written: a
      // sysop's lock file may stand in it; when none does, that is 2.
      fd = OpenExistingLockFile(path);
    }
  }
  if (fd < 0 && kind == DosLockKind::Shared && (errno == EACCES || errno == EROFS)) {
    do fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    SetError(error, errno == ELOOP ? DosAccessDenied : DosErrorFromErrno(errno, Op::Open));
    return -1;
  }
  // Only a regular file of one name serves: a hard link planted under the
  // lock's name would have the door change (and journal into) another file.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    lastErrno = 0;
    SetError(error, DosAccessDenied);
    return -1;
  }
  // An older lock file readable by everyone: narrowed when it is ours.
  if ((st.st_mode & 0007) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0770);
  return fd;
}

// A lock of the open file description: it holds until that descriptor is
// closed, whatever else of the file the process opens and closes (a record
// lock of the process would end at the first close of any descriptor of the
// file, as an in-place save closes the colour file it also locks). Falls back
// to a record lock where the kernel has none.
int SetLock(int fd, struct flock* lk) {
  lk->l_pid = 0;
  int r = ::fcntl(fd, F_OFD_SETLK, lk);
  if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_SETLK, lk);
  return r;
}

// The process on this machine whose open file holds a lock on the file of
// (dev, ino), from the kernel's list of each descriptor's locks: locks of open
// file descriptions report no process of their own. 0 when none is seen.
long FindLockOwner(dev_t dev, ino_t ino) {
  char want[64];
  std::snprintf(want, sizeof want, " %02x:%02x:%llu ", ::major(dev), ::minor(dev),
                static_cast<unsigned long long>(ino));
  DIR* procs = ::opendir("/proc");
  if (!procs) return 0;
  long found = 0;
  const long self = static_cast<long>(::getpid());
  while (dirent* p = ::readdir(procs)) {
    char* end = nullptr;
    const long pid = std::strtol(p->d_name, &end, 10);
    if (pid <= 0 || *end != 0 || pid == self) continue;
    char dirPath[64];
    std::snprintf(dirPath, sizeof dirPath, "/proc/%ld/fdinfo", pid);
    DIR* fds = ::opendir(dirPath);
    if (!fds) continue;
    while (dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char infoPath[384];
      std::snprintf(infoPath, sizeof infoPath, "%s/%s", dirPath, f->d_name);
      std::FILE* info = std::fopen(infoPath, "re");
      if (!info) continue;
      char line[256];
      while (std::fgets(line, sizeof line, info))
        if (std::strncmp(line, "lock:", 5) == 0 && std::strstr(line, want)) found = pid;
      std::fclose(info);
      if (found) break;
    }
    ::closedir(fds);
    if (found) break;
  }
  ::closedir(procs);
  return found;
}

}  // namespace

void DosSetLockPause(DosLockPause pause) { lockPause = pause ? pause : SleepMs; }
void DosSetLockWait(int ms) { lockWaitMs = ms > 0 ? ms : kDosLockWaitMs; }

DosHandle DosLockFile(TextView dosPath, DosLockKind kind, int* error, TextView standIn) {
  char path[kDosPathMax];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  int fd = OpenLockFile(path, standIn, kind, error);
  if (fd < 0) return kNoFile;
  if (!DosLockHandle(fd, kind, error)) {
    ::close(fd);
    return kNoFile;
  }
  return fd;
}

bool DosLockHandle(DosHandle h, DosLockKind kind, int* error) {
  struct flock lk = {};
  lk.l_type = kind == DosLockKind::Shared ? F_RDLCK : F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;  // the whole file
  for (int waited = 0;; waited += kDosLockPauseMs) {
    if (SetLock(h, &lk) == 0) return true;
    int e = errno;
    if (e != EACCES && e != EAGAIN && e != EINTR) {
      SetError(error, e == ENOLCK || e == EOPNOTSUPP || e == EINVAL ? DosLockViolation
                                                                    : DosErrorFromErrno(e, Op::Open));
      return false;
    }
    if (waited >= lockWaitMs) {
      SetError(error, DosLockViolation);
      return false;
    }
    lockPause(kDosLockPauseMs);
  }
}

void DosUnlockFile(DosHandle lock) {
  if (lock < 0) return;
  // Closing the descriptor drops its lock.
  ::close(lock);
}

// --- Describing a failure for the sysop ---------------------------------------

namespace {

// The name of a user or group id from /etc/passwd or /etc/group (read
// directly: the static build has no name service), else the number.
void NameFromFile(const char* file, unsigned long id, char* out, std::size_t size) {
  std::snprintf(out, size, "%lu", id);
  std::FILE* f = std::fopen(file, "re");
  if (!f) return;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    char* colon = std::strchr(line, ':');
    char* second = colon ? std::strchr(colon + 1, ':') : nullptr;
    if (!second) continue;
    char* end = nullptr;
    if (std::strtoul(second + 1, &end, 10) != id || end == second + 1 || *end != ':') continue;
    std::snprintf(out, size, "%.*s", static_cast<int>(colon - line), line);
    break;
  }
  std::fclose(f);
}

// Why a file was refused that the system itself did not refuse: what stands
// at the path, in the sysop's words (the same for a drop file, a lock file or
// a message file).
const char* DeniedFor(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return "access denied";
  if (S_ISDIR(st.st_mode)) return "access denied (a directory, where a file belongs)";
  if (S_ISLNK(st.st_mode)) return "access denied (a symbolic link the door does not follow here)";
  if (!S_ISREG(st.st_mode)) return "access denied (not a regular file: a device, FIFO or socket)";
  if (st.st_nlink > 1) return "access denied (a file of more than one name where a lock file belongs)";
  return "access denied";
}

void NameOfUser(uid_t uid, char* out, std::size_t size) { NameFromFile("/etc/passwd", uid, out, size); }
void NameOfGroup(gid_t gid, char* out, std::size_t size) { NameFromFile("/etc/group", gid, out, size); }

}  // namespace

void DosDescribeFailure(TextView dosPath, int dosError, char* out, std::size_t outSize) {
  if (outSize == 0) return;
  out[0] = 0;
  char path[kDosPathMax];
  const bool mapped = DosFullPath(dosPath, path, sizeof path);
  const char* reason = nullptr;
  if (dosError == lastErrnoCode && lastErrno != 0) {
    reason = std::strerror(lastErrno);
  } else {
    switch (dosError) {
      case DosFileNotFound: reason = "no such file"; break;
      case DosPathNotFound: reason = "a directory on the way is missing"; break;
      case DosTooManyOpenFiles: reason = "too many open files"; break;
      case DosAccessDenied: reason = mapped ? DeniedFor(path) : "access denied"; break;
      case DosLockViolation:
        reason = "lock violation: another holds the lock, or the file system cannot lock";
        break;
      case DosReadPastEnd: reason = "the file ends before its record does"; break;
      case DosWriteFailed: reason = "write failed or disk full"; break;
      case DosFileNotOpen: reason = "file not open"; break;
      default: reason = "failed"; break;
    }
  }
  // A drive letter without its mapping is the commonest slip: say so.
  char drive[64] = "";
  const char* p = dosPath.data;
  if (dosPath.size >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    char var[] = "VELK_DRIVE_X";
    var[sizeof var - 2] = FoldCase(p[0]);
    const char* base = std::getenv(var);
    if (!base || !base[0])
      std::snprintf(drive, sizeof drive, "; %s is not set, so %c: stands for /", var, var[sizeof var - 2]);
  }
  // Access denied to a file that is there: whose it is, against who we are,
  // is most often the whole story (a lock file a root tool or another node's
  // user made).
  char owners[256] = "";
  struct stat st;
  if (mapped && dosError == DosAccessDenied && dosError == lastErrnoCode &&
      (lastErrno == EACCES || lastErrno == EPERM) && ::stat(path, &st) == 0) {
    char fileUser[40], fileGroup[40], myUser[40], myGroup[40];
    NameOfUser(st.st_uid, fileUser, sizeof fileUser);
    NameOfGroup(st.st_gid, fileGroup, sizeof fileGroup);
    NameOfUser(::geteuid(), myUser, sizeof myUser);
    NameOfGroup(::getegid(), myGroup, sizeof myGroup);
    std::snprintf(owners, sizeof owners, "; it is %s:%s mode %04o, and this process runs as %s:%s", fileUser,
                  fileGroup, static_cast<unsigned>(st.st_mode & 07777), myUser, myGroup);
  }
  if (mapped)
    std::snprintf(out, outSize, "%s: %s%s%s", path, reason, owners, drive);
  else
    std::snprintf(out, outSize, "no such directory on the way to it%s", drive);
}

int DosCheckAccess(TextView dosPath, bool write, char* detail, std::size_t detailSize) {
  char path[kDosPathMax];
  int error = 0;
  if (detailSize) detail[0] = 0;
  if (!DosLinuxPath(dosPath, path, sizeof path, &error)) {
    lastErrno = 0;
    DosDescribeFailure(dosPath, error, detail, detailSize);
    return error;
  }
  const char* p = path[0] ? path : ".";
  int code = 0;
  if (::access(p, F_OK) != 0) {
    code = DosErrorFromErrno(errno, Op::Open);
  } else if (::access(p, write ? R_OK | W_OK : R_OK) != 0) {
    code = DosErrorFromErrno(errno, Op::Open);
  } else {
    struct stat st;
    // A directory must also be entered to reach the files in it.
    if (::stat(p, &st) == 0 && S_ISDIR(st.st_mode) && ::access(p, X_OK) != 0)
      code = DosErrorFromErrno(errno, Op::Open);
  }
  if (code != 0) DosDescribeFailure(dosPath, code, detail, detailSize);
  return code;
}

// --- For the sysop's tools ----------------------------------------------------

bool DosFullPath(TextView dosPath, char* out, std::size_t outSize) {
  char path[kDosPathMax];
  int error = 0;
  if (!DosLinuxPath(dosPath, path, sizeof path, &error)) return false;
  // A relative path is named from the current directory: a door started in the
  // wrong directory shows it at once.
  char cwd[kDosPathMax] = "";
  if (path[0] != '/' && !::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  const int n = std::snprintf(out, outSize, "%s%s%s", cwd, cwd[0] && path[0] ? "/" : "",
                              path[0] || cwd[0] ? path : ".");
  return n >= 0 && static_cast<std::size_t>(n) < outSize;
}

bool DosFileInfo(TextView dosPath, int64_t* size, long* ageSeconds, int* error) {
  char path[kDosPathMax];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return false;
  struct stat st;
  if (::stat(path, &st) != 0) {
    SetError(error, DosErrorFromErrno(errno, Op::Open));
    return false;
  }
  *size = static_cast<int64_t>(st.st_size);
  const std::time_t now = std::time(nullptr);
  *ageSeconds = now > st.st_mtime ? static_cast<long>(now - st.st_mtime) : 0;
  return true;
}

int DosRemove(TextView dosPath) {
  char path[kDosPathMax];
  int error = 0;
  if (!DosLinuxPath(dosPath, path, sizeof path, &error)) return error;
  if (::unlink(path) != 0) return DosErrorFromErrno(errno, Op::Open);
  SyncDirectoryOf(path);
  return 0;
}

int DosLockHolder(TextView dosPath, long* holder) {
  char path[kDosPathMax];
  int error = 0;
  *holder = 0;
  if (!DosLinuxPath(dosPath, path, sizeof path, &error)) return error;
  int fd;
  do fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? DosAccessDenied : DosErrorFromErrno(errno, Op::Open);
  struct flock lk = {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  int code = 0;
  int r = ::fcntl(fd, F_OFD_GETLK, &lk);
  if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_GETLK, &lk);
  struct stat st;
  if (r != 0) {
    code = errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? DosLockViolation
                                                                     : DosErrorFromErrno(errno, Op::Open);
  } else if (lk.l_type != F_UNLCK) {
    // A record lock names its process; a lock of an open file description
    // (the doors') is looked for among this machine's processes.
    long pid = lk.l_pid > 0 ? static_cast<long>(lk.l_pid) : 0;
    if (pid == 0 && ::fstat(fd, &st) == 0) pid = FindLockOwner(st.st_dev, st.st_ino);
    *holder = pid > 0 ? pid : -1;
  }
  ::close(fd);
  return code;
}
