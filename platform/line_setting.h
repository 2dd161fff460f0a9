// What VELK_COM<n> says about the caller's line for port n.
#pragma once

#include <cstddef>

enum class LineKind { Stdio, Fd, Listen, Connect, Device };

struct LineSetting {
  LineKind kind = LineKind::Device;
  bool telnet = false;  // the stream carries the telnet protocol
  bool utf8 = false;    // the caller's terminal speaks UTF-8
  int fd = -1;          // LineKind::Fd
  char host[128] = {};  // Listen and Connect
  int tcpPort = 0;
  char path[256] = {};  // Device
};

// Parses value (nullptr when the variable is not set) for COM<comPort>.
// False with a one-line reason when the value cannot name a line.
bool ParseLineSetting(const char* value, int comPort, LineSetting* setting, char* reason,
                      std::size_t reasonSize);
