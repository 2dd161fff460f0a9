// The lock of a directory: a lock of the open file description on the lock
// file, its bounded wait, and who holds it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosfiles/dos_files.h"
#include "dosfiles/dos_internal.h"

using namespace dos_internal;

// --- The lock of a directory -------------------------------------------------

namespace {

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

DosLockPause lockPause = SleepMs;
int lockWaitMs = kDosLockWaitMs;

// The pair's first file (pairFile), looked at through the sysop's links as a
// replacement finds it; false when there is none yet.
bool StatPairFile(TextView pairFile, struct stat* st) {
  if (!pairFile.size) return false;
  char path[kDosPathMax];
  int ignored = 0;
  return DosLinuxPath(pairFile, path, sizeof path, &ignored) && ::stat(path, st) == 0 && S_ISREG(st->st_mode);
}

// Gives a lock file just made the pair's group (else the directory's) and,
// made by root, the pair's (else the directory's) owner; the group may write
// it only where it may change the pair (the file or its directory), so that
// nobody who may write a record into it could not write the message itself.
void GiveToThePair(int fd, const char* path, TextView pairFile) {
  struct stat dir = {}, pair = {};
  const bool haveDir = StatDirectoryOf(path, &dir);
  const bool havePair = StatPairFile(pairFile, &pair);
  const struct stat* from = havePair ? &pair : haveDir ? &dir : nullptr;
  if (::geteuid() == 0 && from) {
    if (::fchown(fd, from->st_uid, from->st_gid) != 0) {
      // a file system without owners: it stays as made
    }
  } else {
    GiveSharedGroup(fd, path, havePair ? &pair : nullptr);
  }
  struct stat made = {};
  bool groupWrites = true;
  if (havePair && ::fstat(fd, &made) == 0) {
    const Writers w[2] = {WritersOf(pair), haveDir ? WritersOf(dir) : Writers{}};
    groupWrites = GroupMayWrite(w, 2, made.st_gid);
  }
  ::fchmod(fd, groupWrites ? 0660 : 0640);  // whatever the umask took away from the group
}

int OpenExistingLockFile(const char* path) {
  int fd;
  do fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int CheckedLockFile(int fd, int* error);

// Opens the lock file, creating it when the directory allows, as the pair's
// (GiveToThePair): every node of the group must be able to lock it. One that
// is there already is opened at once: the directory is looked at only to make
// one.
int OpenLockFile(const char* path, TextView pairFile, DosLockKind kind, int* error) {
  int fd = OpenExistingLockFile(path);
  if (fd < 0 && errno == ENOENT) {
    do fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0660);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      GiveToThePair(fd, path, pairFile);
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
  return CheckedLockFile(fd, error);
}

// The lock file open at fd, if it may serve (else closed, and -1 with 5).
int CheckedLockFile(int fd, int* error) {
  // Only a regular file of one name serves: a hard link planted under the
  // lock's name would have the door change (and journal into) another file.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    ForgetLastErrno();
    SetError(error, DosAccessDenied);
    return -1;
  }
  // An older lock file readable by everyone: narrowed when it is ours.
  if ((st.st_mode & 0007) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0770);
  return fd;
}

// A lock of the open file description: it holds until that descriptor is
// closed, whatever else of the file the process opens and closes. There is no
// fallback to a record lock of the process: that one ends at the first close
// of any descriptor of the file, in the middle of a save (a kernel without
// these locks reports EINVAL, taken as a file system that cannot lock).
int SetLock(int fd, struct flock* lk) {
  lk->l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, lk);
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

DosHandle DosLockFile(TextView dosPath, DosLockKind kind, int* error, TextView pairFile) {
  char path[kDosPathMax];
  // A lock file there under the name as written is the one the case-blind
  // lookup gives: it is opened without looking first. Where none opens so, it
  // is looked up, and made or opened as the directory allows.
  int fd = PathAsWritten(dosPath, path, sizeof path) ? OpenExistingLockFile(path) : -1;
  if (fd >= 0) {
    fd = CheckedLockFile(fd, error);
  } else {
    if (!DosLinuxPath(dosPath, path, sizeof path, error)) return kNoFile;
    fd = OpenLockFile(path, pairFile, kind, error);
  }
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
  const int r = ::fcntl(fd, F_OFD_GETLK, &lk);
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
