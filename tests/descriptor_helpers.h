// Small helpers for tests on real descriptors: the platform's monotonic clock
// in milliseconds, and reading what a peer receives until it goes quiet.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/now_ms.h"

// Everything that arrives on fd until it has been quiet for quietMs.
inline std::string ReadUntilQuiet(int fd, int quietMs) {
  std::string s;
  char buf[8192];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    ssize_t r = read(fd, buf, sizeof buf);
    if (r <= 0) break;
    s.append(buf, static_cast<std::size_t>(r));
  }
  return s;
}
