#include "dosfiles/log_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kMostLinks = 8;

// A link that the door's own user or root made: the sysop's.
bool TrustedLink(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// The link at path replaced by where it points (a relative target from the
// link's directory); false when it is no link any more or another's.
bool FollowTrustedLink(char* path, std::size_t size) {
  struct stat before, after;
  if (::lstat(path, &before) != 0 || !S_ISLNK(before.st_mode) || !TrustedLink(before)) return false;
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  if (::lstat(path, &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev)
    return false;
  const char* slash = std::strrchr(path, '/');
  const std::size_t cut = target[0] == '/' || !slash ? 0 : static_cast<std::size_t>(slash - path) + 1;
  if (cut + static_cast<std::size_t>(n) + 1 > size) return false;
  std::memcpy(path + cut, target, static_cast<std::size_t>(n) + 1);
  return true;
}

// A new log as a new VELK.LCK is made: read and write for the owner and the
// group whatever the umask, in the group of its directory, so that nodes
// running as other users of that group append to it too.
void ShareWithTheGroup(int fd, const char* path) {
  ::fchmod(fd, 0660);
  char dir[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == path) {
    std::strcpy(dir, "/");
  } else {
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - path), path);
  }
  struct stat d, f;
  if (::stat(dir, &d) == 0 && ::fstat(fd, &f) == 0 && f.st_gid != d.st_gid &&
      ::fchown(fd, static_cast<uid_t>(-1), d.st_gid) != 0) {
    // Not a member of that group: the log keeps ours.
  }
}

}  // namespace

// Opened as the door opens every file: without waiting (a FIFO's open would),
// through no link but the door's own user's or root's, and only a regular
// file of one name. It is made only where nothing stands, never through a link, so a
// link planted in the log's directory can neither lead the door's appends
// into another file nor make it create one elsewhere.
int LogFileOpen(const char* path, char* reason, std::size_t reasonSize) {
  char at[PATH_MAX];
  if (std::snprintf(at, sizeof at, "%s", path) >= static_cast<int>(sizeof at)) {
    std::snprintf(reason, reasonSize, "%s", std::strerror(ENAMETOOLONG));
    return -1;
  }
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  for (int links = 0;; ++links) {
    do fd = ::open(at, kFlags);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) break;
    int e = errno;
    if (e == ENOENT && links == 0) {
      do fd = ::open(at, kFlags | O_CREAT | O_EXCL, 0660);
      while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        ShareWithTheGroup(fd, at);
        break;
      }
      e = errno;
      if (e == EEXIST) continue;  // made by another node in between
    }
    struct stat st;
    if (e == ELOOP && ::lstat(at, &st) == 0 && S_ISLNK(st.st_mode)) {
      if (links == kMostLinks || !FollowTrustedLink(at, sizeof at)) {
        std::snprintf(reason, reasonSize, "a symbolic link %s, not followed",
                      TrustedLink(st) ? "too deep or broken" : "another user owns");
        return -1;
      }
      continue;
    }
    if (e == ENXIO) {
      std::snprintf(reason, reasonSize, "not a regular file");  // a FIFO nobody reads
    } else if (e == ENOENT && links > 0) {
      std::snprintf(reason, reasonSize, "a symbolic link to nothing, not followed");
    } else {
      std::snprintf(reason, reasonSize, "%s", std::strerror(e));
    }
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    std::snprintf(reason, reasonSize, "not a regular file");
    return -1;
  }
  // A second name of another file (a hard link a user of the log's directory
  // made, where the kernel lets anyone link another's file) would have the
  // door append callers' text to that file: refused as the lock file refuses it.
  if (st.st_nlink != 1) {
    ::close(fd);
    std::snprintf(reason, reasonSize, "a file of more than one name (a hard link), not used");
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// One write puts the line at the end whole; when it comes out short (a full
// disk, a file size limit) the part written is taken back, unless another
// node has appended since, so a torn line never stands in front of the next.
bool LogFileAppend(int fd, const char* text, std::size_t n, char* reason, std::size_t reasonSize) {
  ssize_t w;
  do w = ::write(fd, text, n);
  while (w < 0 && errno == EINTR);
  if (w == static_cast<ssize_t>(n)) return true;
  const int e = w < 0 ? errno : 0;
  if (w > 0) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end >= w && ::fstat(fd, &st) == 0 && st.st_size == end && ::ftruncate(fd, end - w) != 0) {
      // The torn part stays: nothing more can be done about it here.
    }
  }
  std::snprintf(reason, reasonSize, "%s", w < 0 ? std::strerror(e) : "short write (disk full?)");
  return false;
}

void LogFileClose(int fd) {
  if (fd >= 0) ::close(fd);
}

void LogFileStamp(char* out, std::size_t size) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!::localtime_r(&now, &local) || std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &local) == 0)
    std::snprintf(out, size, "%lld", static_cast<long long>(now));
}

long LogFileProcessId() { return static_cast<long>(::getpid()); }
