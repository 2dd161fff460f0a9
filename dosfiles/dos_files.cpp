// DOS names on a Linux file system: drive letters, either separator, names
// matched without regard to case, DOS error numbers, and the Linux side of a
// failure for the sysop. The whole-file replacement and its journal are in
// dos_replace.cpp, the directory lock in dos_lock.cpp.
#include "dosfiles/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dosfiles/dos_internal.h"

using namespace dos_internal;

namespace {

int DosCodeOf(int e, Op op);

// The system's reason of the last failure, for the sysop's note beside the
// DOS number (DosDescribeFailure).
int lastErrno = 0;
int lastErrnoCode = 0;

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

// Opens a resolved path as a regular file: without waiting (a FIFO's open
// would), through trusted links only, and never a directory, FIFO or device.
// A link followed is resolved in the caller's buffer (path, kDosPathMax
// bytes): a copy of its own would put two path buffers on the stack of every
// open. *firstErrno: why the open of the path as given failed, before any
// link was followed (0: it opened). *size: the file's size, from the look
// that finds it regular.
DosHandle OpenLinux(char* path, int flags, int* error, int* firstErrno = nullptr, int64_t* size = nullptr) {
  int fd = -1;
  for (int links = 0;; ++links) {
    do fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) break;
    int e = errno;
    if (links == 0 && firstErrno) *firstErrno = e;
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
  // O_NONBLOCK stays: it is there so that the open of a FIFO cannot wait, and
  // on a regular file Linux ignores it (reads and writes wait as they would).
  if (size) *size = static_cast<int64_t>(st.st_size);
  return fd;
}

}  // namespace

namespace dos_internal {

int DosErrorFromErrno(int e, Op op) {
  lastErrno = e;
  lastErrnoCode = DosCodeOf(e, op);
  return lastErrnoCode;
}

void ForgetLastErrno() { lastErrno = 0; }

void SetError(int* error, int code) {
  if (error) *error = code;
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

Writers WritersOf(const struct stat& st) {
  Writers w;
  w.others = (st.st_mode & 0002) != 0;
  w.group = (st.st_mode & 0020) != 0;
  w.gid = st.st_gid;
  w.owner = (st.st_mode & 0200) != 0;
  w.uid = st.st_uid;
  return w;
}

bool GroupMayWrite(const Writers* targets, int n, gid_t gid) {
  for (int i = 0; i < n; ++i)
    if (targets[i].others || (targets[i].group && targets[i].gid == gid)) return true;
  return false;
}

bool WritersCovered(const struct stat& lock, const Writers* targets, int n) {
  bool everybody = false;
  for (int i = 0; i < n; ++i) everybody = everybody || targets[i].others;
  if ((lock.st_mode & 0002) && !everybody) return false;
  if ((lock.st_mode & 0020) && !GroupMayWrite(targets, n, lock.st_gid)) return false;
  if ((lock.st_mode & 0200) && lock.st_uid != 0) {
    bool owner = GroupMayWrite(targets, n, lock.st_gid);
    for (int i = 0; i < n; ++i) owner = owner || (targets[i].owner && targets[i].uid == lock.st_uid);
    if (!owner) return false;
  }
  return true;
}

}  // namespace dos_internal

// --- DOS paths ---------------------------------------------------------------

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where a DOS path starts: the drive's directory, the root, or the current
// directory; *at is where its first component starts. False when the drive's
// directory does not fit.
bool StartPath(TextView dosPath, PathBuilder& b, std::size_t* at) {
  const char* p = dosPath.data;
  const std::size_t n = dosPath.size;
  bool rooted = false;
  *at = 0;
  if (n >= 2 && p[1] == ':' && IsDriveLetter(p[0])) {
    char var[] = "VELK_DRIVE_X";
    var[sizeof var - 2] = FoldCase(p[0]);
    const char* base = std::getenv(var);
    *at = 2;
    if (base && base[0]) {
      std::size_t baseLen = std::strlen(base);
      while (baseLen > 1 && base[baseLen - 1] == '/') --baseLen;
      if (!b.Append(base, baseLen)) return false;
    } else {
      rooted = true;
    }
  } else if (n >= 1 && IsSeparator(p[0])) {
    rooted = true;
  }
  return !rooted || b.Append("/", 1);
}

// Appends one component, under its spelling on disk when it is there only
// under another case. False when it does not fit, or when it is a directory
// on the way (not the last component) that is not there at all.
bool AppendComponent(PathBuilder& b, const char* comp, std::size_t compLen, bool last, bool assumeFound) {
  const std::size_t dirLen = b.len;
  if (dirLen > 0 && !b.AppendSeparator()) return false;
  const std::size_t compAt = b.len;
  if (!b.Append(comp, compLen)) return false;
  const bool dots = (compLen == 1 && comp[0] == '.') || (compLen == 2 && comp[0] == '.' && comp[1] == '.');
  if (dots || assumeFound || Exists(b.out)) return true;
  char found[256];
  const char saved = b.out[dirLen];
  b.out[dirLen] = 0;
  const bool have = FindOnDisk(b.out, comp, compLen, found, sizeof found);
  b.out[dirLen] = saved;
  if (!have) return last;
  b.len = compAt;
  b.out[compAt] = 0;
  return b.Append(found, std::strlen(found));
}

// The path built into out; false when it cannot be (every such failure is
// error 3). With assumeFound every component is taken as written, as if each
// were found on disk under that spelling.
bool BuildPathInto(TextView dosPath, char* out, std::size_t outSize, bool assumeFound) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  const std::size_t n = dosPath.size;
  const char* p = dosPath.data;
  for (std::size_t k = 0; k < n; ++k)
    if (p[k] == 0) return false;  // no Linux name holds a NUL
  PathBuilder b{out, outSize};
  std::size_t i = 0;
  if (!StartPath(dosPath, b, &i)) return false;
  while (i < n) {
    while (i < n && IsSeparator(p[i])) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    while (i < n && !IsSeparator(p[i])) ++i;
    std::size_t rest = i;
    while (rest < n && IsSeparator(p[rest])) ++rest;
    if (!AppendComponent(b, p + start, i - start, rest >= n, assumeFound)) return false;
  }
  const bool trailingSeparator = n > 0 && IsSeparator(p[n - 1]) && b.len > 0;
  return !trailingSeparator || b.AppendSeparator();
}

// DosLinuxPath's work, with its one failure.
bool BuildLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error, bool assumeFound) {
  if (BuildPathInto(dosPath, out, outSize, assumeFound)) return true;
  SetError(error, DosPathNotFound);
  return false;
}

}  // namespace

bool dos_internal::PathAsWritten(TextView dosPath, char* out, std::size_t outSize) {
  return BuildPathInto(dosPath, out, outSize, true) && out[0];
}

bool DosLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error) {
  // Most paths exist as written. When the whole path does, every directory on
  // the way was found under its own spelling too, so the component by
  // component search would give the same path: one look instead of one a
  // component.
  if (dos_internal::PathAsWritten(dosPath, out, outSize) && Exists(out)) return true;
  return BuildLinuxPath(dosPath, out, outSize, error, false);
}

// --- Opening, reading, writing -----------------------------------------------

DosHandle DosOpen(TextView dosPath, DosAccess access, int* error, int64_t* size) {
  char path[kDosPathMax];
  const int flags = access == DosAccess::Read ? O_RDONLY : access == DosAccess::Write ? O_WRONLY : O_RDWR;
  // The name as written is opened first: where it is there, it is the file
  // the case-blind lookup gives (DosLinuxPath), found without looking first.
  if (dos_internal::PathAsWritten(dosPath, path, sizeof path)) {
    int firstErrno = 0;
    const DosHandle h = OpenLinux(path, flags, error, &firstErrno, size);
    if (h != kNoFile) return h;
    // Refused or failed where it is there (a link is there): that stands.
    // Only a name not there as written is looked for under another case.
    const bool there = firstErrno == 0 || firstErrno == ELOOP ||
                       (firstErrno != ENOENT && firstErrno != ENOTDIR && Exists(path));
    if (there) return kNoFile;
  }
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  return OpenLinux(path, flags, error, nullptr, size);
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
  if (dosPath.size >= 2 && p[1] == ':' && IsDriveLetter(p[0])) {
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
