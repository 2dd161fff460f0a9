/*
 * Turns the text of one line setting into a LineSetting and opens nothing. ParseLineSetting takes
 * the flag prefixes off the front, then lets what is left choose the kind, with Number and
 * HostPort checking the numeric and address parts. The helpers return only true or false; the text
 * for the user is written by ParseLineSetting, which knows the port and the whole value.
 */
#include "platform/line_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Moves s past p only on a match, so a failed try leaves the text whole for the next test in the
// chain.
bool Prefix(const char*& s, const char* p) {
  std::size_t n = std::strlen(p);
  if (std::strncmp(s, p, n) != 0) return false;
  s += n;
  return true;
}

// A decimal number filling the whole text, within [lo, hi].
bool Number(const char* s, long lo, long hi, long* out) {
  if (*s == 0) return false;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // strtol itself accepts a leading sign or space, hence the checks on the first character. A
  // number too big for long comes back as LONG_MAX, above each hi passed here.
  if (*end != 0 || v < lo || v > hi || *s == '-' || *s == '+' || *s == ' ') return false;
  *out = v;
  return true;
}

// [HOST:]PORT, the host defaulting to loopback; "[::1]:23" for IPv6.
bool HostPort(const char* s, LineSetting* setting) {
  // The last colon splits, so an IPv6 host keeps its own: "[::1]:23" gives port 23 and, without
  // brackets, host "::1".
  const char* colon = std::strrchr(s, ':');
  const char* portText = s;
  const char* host = "127.0.0.1";
  std::size_t hostLen = std::strlen(host);
  if (colon) {
    portText = colon + 1;
    host = s;
    hostLen = static_cast<std::size_t>(colon - s);
    if (hostLen >= 2 && host[0] == '[' && host[hostLen - 1] == ']') ++host, hostLen -= 2;
    // At most 127 characters, which leaves room for the ending zero; ":23" and "[]:23" are
    // refused.
    if (hostLen == 0 || hostLen >= sizeof setting->host) return false;
  }
  long port;
  if (!Number(portText, 1, 65535, &port)) return false;
  std::memcpy(setting->host, host, hostLen);
  setting->host[hostLen] = 0;
  setting->tcpPort = static_cast<int>(port);
  return true;
}

}  // namespace

bool ParseLineSetting(const char* value, int comPort, LineSetting* setting, char* reason,
                      std::size_t reasonSize) {
  *setting = LineSetting{};
  if (value == nullptr) {
    // The Linux name of COMn.
    std::snprintf(setting->path, sizeof setting->path, "/dev/ttyS%d", comPort - 1);
    return true;
  }
  const char* s = value;
  // Either order works: "telnet:utf8:stdio" sets both flags and leaves "stdio".
  for (;;) {
    if (Prefix(s, "utf8:") && !setting->utf8)
      setting->utf8 = true;
    else if (Prefix(s, "telnet:") && !setting->telnet)
      setting->telnet = true;
    else
      break;
  }
  long n;
  if (std::strcmp(s, "stdio") == 0) {
    setting->kind = LineKind::Stdio;
  } else if (Prefix(s, "fd:")) {
    if (!Number(s, 0, 1 << 20, &n)) {
      std::snprintf(reason, reasonSize, "VELK_COM%d=%s: fd: needs a descriptor number", comPort, value);
      return false;
    }
    setting->kind = LineKind::Fd;
    setting->fd = static_cast<int>(n);
  } else if (Prefix(s, "listen:")) {
    setting->kind = LineKind::Listen;
    setting->telnet = true;  // the door speaks telnet to whoever it accepts
    if (!HostPort(s, setting)) {
      std::snprintf(reason, reasonSize, "VELK_COM%d=%s: listen: needs [ADDR:]PORT", comPort, value);
      return false;
    }
  } else if (Prefix(s, "connect:")) {
    setting->kind = LineKind::Connect;
    if (!HostPort(s, setting)) {
      std::snprintf(reason, reasonSize, "VELK_COM%d=%s: connect: needs [HOST:]PORT", comPort, value);
      return false;
    }
  } else if (s[0] == '/') {
    if (setting->telnet) {
      std::snprintf(reason, reasonSize, "VELK_COM%d=%s: telnet: does not go with a device", comPort, value);
      return false;
    }
    // With the ending zero counted, 255 characters is the longest path the strcpy below can hold.
    if (std::strlen(s) >= sizeof setting->path) {
      std::snprintf(reason, reasonSize, "VELK_COM%d: the device path is too long", comPort);
      return false;
    }
    setting->kind = LineKind::Device;
    std::strcpy(setting->path, s);
  } else {
    std::snprintf(reason, reasonSize,
                  "VELK_COM%d=%s: not a line (stdio, fd:N, listen:PORT, connect:PORT or a /dev path)",
                  comPort, value);
    return false;
  }
  return true;
}
