#include "platform/console_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int heldFd = -1;
unsigned long heldTerminal = 0;

// Opens the lock file, made if missing when create: readable and writable by
// every door's user, never through a link, and only a regular file. First
// without O_CREAT: a sticky directory may refuse O_CREAT on another user's
// file. -1 with errno set when it cannot be opened.
int OpenLockFile(unsigned long terminal, bool create) {
  char path[96];
  ConsoleLockPath(terminal, path, sizeof path);
  int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
      ::fchmod(fd, 0666);  // past the umask: a door of another user takes it too
    else if (errno == EEXIST)
      fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
  }
  return fd;
}

struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

void ConsoleLockPath(unsigned long terminal, char* out, std::size_t size) {
  struct stat st;
  const bool runLock =
      ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/run/lock", W_OK) == 0;
  const char* dir = runLock ? "/run/lock" : "/tmp";
  const dev_t dev = static_cast<dev_t>(terminal);
  std::snprintf(out, size, "%s/velkdoor-console-%u.%u", dir, major(dev), minor(dev));
}

ConsoleLock ConsoleLockLook(unsigned long terminal) {
  if (terminal == 0 || (heldFd >= 0 && heldTerminal == terminal)) return ConsoleLock::Free;
  const int fd = OpenLockFile(terminal, false);
  // No file yet: no door has drawn a console there (looking makes nothing).
  if (fd < 0) return errno == ENOENT ? ConsoleLock::Free : ConsoleLock::Unusable;
  struct flock lock = WholeFile(F_WRLCK);
  int r = ::fcntl(fd, F_OFD_GETLK, &lock);
  if (r != 0 && errno == EINVAL) {
    lock = WholeFile(F_WRLCK);
    r = ::fcntl(fd, F_GETLK, &lock);  // a kernel without OFD locks
  }
  ::close(fd);
  if (r != 0) return ConsoleLock::Unusable;
  return lock.l_type == F_UNLCK ? ConsoleLock::Free : ConsoleLock::Another;
}

bool ConsoleLockTake(unsigned long terminal, int* error) {
  *error = 0;
  if (heldFd >= 0 && heldTerminal == terminal) return true;
  if (terminal == 0) {
    *error = ENODEV;
    return false;
  }
  ConsoleLockRelease();
  const int fd = OpenLockFile(terminal, true);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  struct flock lock = WholeFile(F_WRLCK);
  int r = ::fcntl(fd, F_OFD_SETLK, &lock);
  if (r != 0 && errno == EINVAL) {
    lock = WholeFile(F_WRLCK);
    r = ::fcntl(fd, F_SETLK, &lock);
  }
  if (r != 0) {
    *error = errno;
    ::close(fd);
    return false;
  }
  heldFd = fd;
  heldTerminal = terminal;
  return true;
}

void ConsoleLockRelease() {
  if (heldFd >= 0) ::close(heldFd);
  heldFd = -1;
  heldTerminal = 0;
}
