// DOS names on a Linux file system: drive letters, either separator, names
// matched without regard to case, DOS error numbers; and the whole-file
// replacement and directory lock that let several nodes save at once.
#include "dosfiles/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
    case ENOENT: return op == Op::Open ? 2 : 5;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EEXIST: return 5;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case EBADF: return 103;
    default: break;
  }
  switch (op) {
    case Op::Open: return 5;
    case Op::Read: return 100;
    case Op::Write: case Op::Close: return 101;
  }
  return 5;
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

// Opens a resolved path; fds of directories are refused as DOS refuses them.
DosHandle OpenLinux(const char* path, int flags, int* error) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666); while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetError(error, DosErrorFromErrno(errno, Op::Open));
    return kNoFile;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetError(error, 5);
    return kNoFile;
  }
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

unsigned replaceCounter = 0;

}  // namespace

// --- DOS paths ---------------------------------------------------------------

bool DosLinuxPath(TextView dosPath, char* out, std::size_t outSize, int* error) {
  if (!out || outSize == 0) {
    SetError(error, 3);
    return false;
  }
  out[0] = 0;
  PathBuilder b{out, outSize};
  std::size_t i = 0;
  const std::size_t n = dosPath.size;
  const char* p = dosPath.data;
  for (std::size_t k = 0; k < n; ++k)
    if (p[k] == 0) {  // no Linux name holds a NUL
      SetError(error, 3);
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
        SetError(error, 3);
        return false;
      }
    } else {
      rooted = true;
    }
  } else if (n >= 1 && IsSeparator(p[0])) {
    rooted = true;
  }
  if (rooted && !b.Append("/", 1)) {
    SetError(error, 3);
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
      SetError(error, 3);
      return false;
    }
    std::size_t compAt = b.len;
    if (!b.Append(comp, compLen)) {
      SetError(error, 3);
      return false;
    }
    bool dots = (compLen == 1 && comp[0] == '.') || (compLen == 2 && comp[0] == '.' && comp[1] == '.');
    if (dots || Exists(out)) continue;

    // Not there as written: look for it under another case.
    char saved = out[dirLen];
    out[dirLen] = 0;
    bool have = FindOnDisk(out, comp, compLen, found, sizeof found);
    out[dirLen] = saved;
    if (have) {
      b.len = compAt;
      out[compAt] = 0;
      if (!b.Append(found, std::strlen(found))) {
        SetError(error, 3);
        return false;
      }
    } else if (!last) {
      SetError(error, 3);
      return false;
    }
  }
  if (n > 0 && IsSeparator(p[n - 1]) && b.len > 0 && !b.AppendSeparator()) {
    SetError(error, 3);
    return false;
  }
  return true;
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
    SetError(error, 103);
    return -1;
  }
  ssize_t r;
  do r = ::read(h, buf, n); while (r < 0 && errno == EINTR);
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
      SetError(error, 100);
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

long DosWrite(DosHandle h, const void* buf, std::size_t n, int* error) {
  if (h < 0) {
    SetError(error, 103);
    return -1;
  }
  const char* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(h, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      SetError(error, r < 0 ? DosErrorFromErrno(errno, Op::Write) : 101);
      return -1;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(n);
}

long DosSeek(DosHandle h, long offset, int* error) {
  if (h < 0) {
    SetError(error, 103);
    return -1;
  }
  off_t r = ::lseek(h, static_cast<off_t>(offset), SEEK_SET);
  if (r < 0) {
    SetError(error, errno == EBADF ? 103 : 25);  // 25: seek error
    return -1;
  }
  return static_cast<long>(r);
}

long DosFileSize(DosHandle h, int* error) {
  struct stat st;
  if (h < 0 || ::fstat(h, &st) != 0) {
    SetError(error, h < 0 ? 103 : DosErrorFromErrno(errno, Op::Read));
    return -1;
  }
  return static_cast<long>(st.st_size);
}

int DosClose(DosHandle h) {
  if (h < 0) return 103;
  // On Linux the descriptor is gone even when close reports EINTR.
  if (::close(h) == 0 || errno == EINTR) return 0;
  return DosErrorFromErrno(errno, Op::Close);
}

// --- Replacing a file whole --------------------------------------------------

bool DosBeginReplace(TextView dosPath, DosReplacement* r, int* error) {
  r->handle = kNoFile;
  r->tempPath[0] = 0;
  if (!DosLinuxPath(dosPath, r->finalPath, sizeof r->finalPath, error)) return false;
  std::size_t cut = LastComponent(r->finalPath);
  const char* base = r->finalPath + cut;
  if (base[0] == 0) {  // a directory, not a file
    SetError(error, 5);
    return false;
  }

  struct stat old;
  bool replacing = ::stat(r->finalPath, &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) {
    SetError(error, 5);
    return false;
  }

  // A hidden name of our own beside the file: the rename stays in one
  // directory, so it is atomic, also over NFS.
  int fd = kNoFile;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    int len = std::snprintf(r->tempPath, sizeof r->tempPath, "%.*s.%s.%ld-%u.tmp", static_cast<int>(cut),
                            r->finalPath, base, static_cast<long>(::getpid()), replaceCounter++);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof r->tempPath) {
      r->tempPath[0] = 0;
      SetError(error, 3);
      return false;
    }
    do fd = ::open(r->tempPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, DosErrorFromErrno(errno, Op::Open));
    r->tempPath[0] = 0;
    return false;
  }
  if (replacing) {
    // The host must still be able to read what it read before. A group we do
    // not belong to cannot be given; the bits are set after, as chown may
    // clear some of them.
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // keep the group the directory gave
    }
    if (::fchmod(fd, old.st_mode & 0777) != 0) {
      int e = errno;
      ::close(fd);
      ::unlink(r->tempPath);
      r->tempPath[0] = 0;
      SetError(error, DosErrorFromErrno(e, Op::Open));
      return false;
    }
  }
  r->handle = fd;
  return true;
}

bool DosCommitReplace(DosReplacement* r, int* error) {
  if (r->handle < 0 || r->tempPath[0] == 0) {
    SetError(error, 103);
    return false;
  }
  int code = 0;
  if (::fsync(r->handle) != 0 && errno != EINVAL && errno != EROFS)
    code = DosErrorFromErrno(errno, Op::Write);
  int closeCode = DosClose(r->handle);
  r->handle = kNoFile;
  if (code == 0) code = closeCode;
  if (code == 0 && ::rename(r->tempPath, r->finalPath) != 0) code = DosErrorFromErrno(errno, Op::Write);
  if (code != 0) {
    ::unlink(r->tempPath);
    r->tempPath[0] = 0;
    SetError(error, code);
    return false;
  }
  r->tempPath[0] = 0;
  SyncDirectoryOf(r->finalPath);
  return true;
}

void DosAbandonReplace(DosReplacement* r) {
  if (r->handle >= 0) ::close(r->handle);
  r->handle = kNoFile;
  if (r->tempPath[0]) ::unlink(r->tempPath);
  r->tempPath[0] = 0;
}

// --- The lock of a directory -------------------------------------------------

DosHandle DosLockFile(TextView dosPath, int* error) {
  char path[kDosPathMax];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
  int fd;
  do fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetError(error, errno == ELOOP ? 5 : DosErrorFromErrno(errno, Op::Open));
    return kNoFile;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, 5);
    return kNoFile;
  }
  struct flock lk = {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;  // the whole file
  int rc;
  do rc = ::fcntl(fd, F_SETLKW, &lk); while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int e = errno;
    ::close(fd);
    SetError(error, e == ENOLCK || e == EOPNOTSUPP || e == EINVAL ? 33 : DosErrorFromErrno(e, Op::Open));
    return kNoFile;
  }
  return fd;
}

void DosUnlockFile(DosHandle lock) {
  if (lock < 0) return;
  // Closing the descriptor drops every record lock this process holds on it.
  ::close(lock);
}

// --- Describing a failure for the sysop ---------------------------------------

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
      case 2: reason = "no such file"; break;
      case 3: reason = "a directory on the way is missing"; break;
      case 5: reason = "access denied (a directory, or a symbolic link where a lock file belongs)"; break;
      case 33: reason = "the file system cannot lock files"; break;
      case 100: reason = "the file ends before its record does"; break;
      case 101: reason = "write failed or disk full"; break;
      case 103: reason = "file not open"; break;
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
    if (!base || !base[0]) std::snprintf(drive, sizeof drive, "; %s is not set, so %c: stands for /", var, var[sizeof var - 2]);
  }
  if (mapped)
    std::snprintf(out, outSize, "%s: %s%s", path, reason, drive);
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
    if (::stat(p, &st) == 0 && S_ISDIR(st.st_mode) && ::access(p, X_OK) != 0) code = DosErrorFromErrno(errno, Op::Open);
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
  const int n = std::snprintf(out, outSize, "%s%s%s", cwd, cwd[0] && path[0] ? "/" : "", path[0] || cwd[0] ? path : ".");
  return n >= 0 && static_cast<std::size_t>(n) < outSize;
}

bool DosFileInfo(TextView dosPath, long* size, long* ageSeconds, int* error) {
  char path[kDosPathMax];
  if (!DosLinuxPath(dosPath, path, sizeof path, error)) return false;
  struct stat st;
  if (::stat(path, &st) != 0) {
    SetError(error, DosErrorFromErrno(errno, Op::Open));
    return false;
  }
  *size = static_cast<long>(st.st_size);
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
  do fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? 5 : DosErrorFromErrno(errno, Op::Open);
  struct flock lk = {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  int code = 0;
  if (::fcntl(fd, F_GETLK, &lk) != 0) {
    code = errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? 33 : DosErrorFromErrno(errno, Op::Open);
  } else if (lk.l_type != F_UNLCK) {
    *holder = lk.l_pid > 0 ? static_cast<long>(lk.l_pid) : -1;
  }
  ::close(fd);
  return code;
}
