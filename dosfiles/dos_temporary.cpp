// The temporary files a replacement writes beside the file it replaces: made
// under a name of our own pattern, and the ones a killed process left behind
// taken away.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dosfiles/dos_internal.h"

namespace dos_internal {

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

uint64_t RandomBits() {
  uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);  // no entropy yet: O_EXCL still makes the name ours
  return (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(ts.tv_sec) ^ (v << 7);
}

}  // namespace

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

}  // namespace dos_internal
