#include "doorkit/line_setting.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Prefix(const char*& s, const char* p) {
  std::size_t n = std::strlen(p);
  if (std::strncmp(s, p, n) != 0) return false;
  s += n;
  return true;
}

// A decimal number filling the whole text, within [lo, hi].
bool Number(const char* s, long lo, long hi, long* out) {
  // Digits only: strtol would also take a sign and leading white space.
  if (*s < '0' || *s > '9') return false;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (*end != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// [HOST:]PORT, the host defaulting to loopback; "[::1]:23" for IPv6.
bool HostPort(const char* s, LineSetting* setting) {
  const char* colon = std::strrchr(s, ':');
  const char* portText = s;
  const char* host = "127.0.0.1";
  std::size_t hostLen = std::strlen(host);
  if (colon) {
    portText = colon + 1;
    host = s;
    hostLen = static_cast<std::size_t>(colon - s);
    if (hostLen >= 2 && host[0] == '[' && host[hostLen - 1] == ']') ++host, hostLen -= 2;
    if (hostLen == 0 || hostLen >= sizeof setting->host) return false;
  }
  long port;
  if (!Number(portText, 1, 65535, &port)) return false;
  std::memcpy(setting->host, host, hostLen);
  setting->host[hostLen] = 0;
  setting->tcpPort = static_cast<int>(port);
  return true;
}

// Every row stands at the index of its kind, so LineKindOf is one lookup.
constexpr bool RowsInOrder() {
  for (int i = 0; i < kLineKindCount; ++i)
    if (static_cast<int>(kLineKinds[i].kind) != i) return false;
  return true;
}
static_assert(RowsInOrder(), "kLineKinds must list the kinds in the order of LineKind");

// The text after the kind's prefix, as its row says it must be.
bool TakeArgument(const LineKindRow& row, const char* rest, const char* whole, LineSetting* setting) {
  long n;
  switch (row.argument) {
    case LineArgument::None: return *rest == 0;
    case LineArgument::Descriptor:
      // Any descriptor number the kernel can hand out; whether it is open is
      // for the line (or --check) to say.
      if (!Number(rest, 0, INT_MAX, &n)) return false;
      setting->fd = static_cast<int>(n);
      return true;
    case LineArgument::HostPort: return HostPort(rest, setting);
    case LineArgument::Path:
      if (std::strlen(whole) >= sizeof setting->path) return false;
      std::strcpy(setting->path, whole);
      return true;
  }
  return false;
}

// The kind whose prefix the text starts with (a whole word for a prefix
// without an argument).
const LineKindRow* RowFor(const char* s) {
  for (const LineKindRow& row : kLineKinds) {
    const std::size_t n = std::strlen(row.prefix);
    if (std::strncmp(s, row.prefix, n) == 0 && (row.argument != LineArgument::None || s[n] == 0)) return &row;
  }
  return nullptr;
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
  // The two layers a stream may carry, in either order; saying one twice says it once.
  for (;;) {
    if (Prefix(s, "utf8:"))
      setting->utf8 = true;
    else if (Prefix(s, "telnet:"))
      setting->telnet = true;
    else
      break;
  }
  const LineKindRow* row = RowFor(s);
  if (!row) {
    char forms[200] = {};
    std::size_t used = 0;
    for (int i = 0; i < kLineKindCount; ++i) {
      const char* joint = i == 0 ? "" : i + 1 == kLineKindCount ? " or " : ", ";
      const int k = std::snprintf(forms + used, sizeof forms - used, "%s%s", joint, kLineKinds[i].form);
      if (k > 0) used = std::min(sizeof forms - 1, used + static_cast<std::size_t>(k));
    }
    std::snprintf(reason, reasonSize, "VELK_COM%d=%s: not a line (%s)", comPort, value, forms);
    return false;
  }
  if (setting->telnet && !row->telnetAllowed) {
    std::snprintf(reason, reasonSize, "VELK_COM%d=%s: telnet: does not go with %s", comPort, value,
                  row->what);
    return false;
  }
  setting->kind = row->kind;
  setting->telnet = setting->telnet || row->telnetAlways;
  if (!TakeArgument(*row, s + std::strlen(row->prefix), s, setting)) {
    if (row->argument == LineArgument::Path)
      std::snprintf(reason, reasonSize, "VELK_COM%d: the device path is too long", comPort);
    else
      std::snprintf(reason, reasonSize, "VELK_COM%d=%s: %s needs %s", comPort, value, row->prefix,
                    row->needs);
    return false;
  }
  return true;
}

int SettingDescriptor(const char* value) {
  LineSetting setting;
  char reason[8];
  if (!value || !ParseLineSetting(value, 1, &setting, reason, sizeof reason)) return -1;
  switch (LineKindOf(setting.kind).stream) {
    case LineStream::StandardStreams: return 0;
    case LineStream::Descriptor: return setting.fd;
    case LineStream::Path:
    case LineStream::OwnSocket: return -1;
  }
  return -1;
}

void DescribeLineSetting(const LineSetting& setting, char* out, std::size_t size) {
  const LineKindRow& row = LineKindOf(setting.kind);
  switch (row.argument) {
    case LineArgument::None: std::snprintf(out, size, "%s", row.prefix); break;
    case LineArgument::Descriptor: std::snprintf(out, size, "%s%d", row.prefix, setting.fd); break;
    case LineArgument::HostPort:
      std::snprintf(out, size, "%s%s:%d", row.prefix, setting.host, setting.tcpPort);
      break;
    case LineArgument::Path: std::snprintf(out, size, "%s", setting.path); break;
  }
}
