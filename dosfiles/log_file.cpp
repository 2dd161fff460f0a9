#include "dosfiles/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int LogFileOpen(const char* path, char* reason, std::size_t reasonSize) {
  int fd;
  do fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) std::snprintf(reason, reasonSize, "%s", std::strerror(errno));
  return fd;
}

bool LogFileAppend(int fd, const char* text, std::size_t n, char* reason, std::size_t reasonSize) {
  ssize_t w;
  do w = ::write(fd, text, n);
  while (w < 0 && errno == EINTR);
  if (w == static_cast<ssize_t>(n)) return true;
  std::snprintf(reason, reasonSize, "%s", w < 0 ? std::strerror(errno) : "short write (disk full?)");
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
