// What a VELK_COM<n> or -l value says about the caller's line, and what each
// kind of line is. Read without any I/O, so that the hand-over's decision and
// the platform's line read a setting the same way.
#pragma once

#include <cstddef>

// The kinds of line, each described by one row of kLineKinds.
enum class LineKind { Stdio, Fd, Listen, Connect, Device };
inline constexpr int kLineKindCount = 5;

// What the text after a kind's prefix must be.
enum class LineArgument {
  None,        // the prefix is the whole value
  Descriptor,  // a descriptor number
  HostPort,    // [HOST:]PORT, the host defaulting to loopback
  Path,        // the rest of an absolute path (the prefix is its "/")
};

// What the end of the door's use of a line does to it.
enum class LineEnd {
  HostKeeps,  // the host's stream stays open: it carries on with its caller
  Close,      // closed; a serial device keeps DTR up
  HangUp,     // the door's own connection: its last output sent, then closed
};

// Where the caller's bytes come and go before the line opens: what the
// hand-over can look at of a setting.
enum class LineStream {
  StandardStreams,  // descriptors 0 and 1, the host's
  Descriptor,       // the setting's descriptor, the host's
  Path,             // the device the setting's path names
  OwnSocket,        // a connection the door makes when the line opens
};

struct LineKindRow {
  LineKind kind;
  const char* prefix;  // what the value starts with
  LineArgument argument;
  const char* form;   // the value's form, as the sysop writes it
  const char* needs;  // what a refused argument should have been
  bool telnetAlways;  // the door speaks telnet on it unasked
  bool telnetAllowed;
  LineStream stream;
  bool hostStream;  // the host's descriptors: their settings are given back
  bool serial;      // a device with a speed and modem lines
  LineEnd end;
  const char* what;  // what --check calls it, as "the line is <what>"
};

inline constexpr LineKindRow kLineKinds[kLineKindCount] = {
    {.kind = LineKind::Stdio,
     .prefix = "stdio",
     .argument = LineArgument::None,
     .form = "stdio",
     .needs = "",
     .telnetAlways = false,
     .telnetAllowed = true,
     .stream = LineStream::StandardStreams,
     .hostStream = true,
     .serial = false,
     .end = LineEnd::HostKeeps,
     .what = "standard input and output"},
    {.kind = LineKind::Fd,
     .prefix = "fd:",
     .argument = LineArgument::Descriptor,
     .form = "fd:N",
     .needs = "a descriptor number",
     .telnetAlways = false,
     .telnetAllowed = true,
     .stream = LineStream::Descriptor,
     .hostStream = true,
     .serial = false,
     .end = LineEnd::HostKeeps,
     .what = "a descriptor the host passed on"},
    {.kind = LineKind::Listen,
     .prefix = "listen:",
     .argument = LineArgument::HostPort,
     .form = "listen:[ADDR:]PORT",
     .needs = "[ADDR:]PORT",
     .telnetAlways = true,
     .telnetAllowed = true,
     .stream = LineStream::OwnSocket,
     .hostStream = false,
     .serial = false,
     .end = LineEnd::HangUp,
     .what = "a TCP port the door listens on for one telnet caller"},
    {.kind = LineKind::Connect,
     .prefix = "connect:",
     .argument = LineArgument::HostPort,
     .form = "connect:[HOST:]PORT",
     .needs = "[HOST:]PORT",
     .telnetAlways = false,
     .telnetAllowed = true,
     .stream = LineStream::OwnSocket,
     .hostStream = false,
     .serial = false,
     .end = LineEnd::HangUp,
     .what = "a TCP port the host opens for the door"},
    {.kind = LineKind::Device,
     .prefix = "/",
     .argument = LineArgument::Path,
     .form = "a /dev path",
     .needs = "a path shorter than 256 bytes",
     .telnetAlways = false,
     .telnetAllowed = false,
     .stream = LineStream::Path,
     .hostStream = false,
     .serial = true,
     .end = LineEnd::Close,
     .what = "a serial device or terminal"},
};

// The row of a kind.
constexpr const LineKindRow& LineKindOf(LineKind kind) { return kLineKinds[static_cast<int>(kind)]; }

struct LineSetting {
  LineKind kind = LineKind::Device;
  bool telnet = false;  // the stream carries the telnet protocol
  bool utf8 = false;    // the caller's terminal speaks UTF-8
  int fd = -1;          // LineArgument::Descriptor
  char host[128] = {};  // LineArgument::HostPort
  int tcpPort = 0;
  char path[256] = {};  // LineArgument::Path
};

// Parses value (nullptr when the variable is not set) for COM<comPort>.
// False with a one-line reason when the value cannot name a line.
bool ParseLineSetting(const char* value, int comPort, LineSetting* setting, char* reason,
                      std::size_t reasonSize);
// The descriptor a setting reads and writes the caller on (0 for stdio), or -1
// when it names none (not understood, a port, a device, nullptr).
int SettingDescriptor(const char* setting);
// The setting as the line describes itself: its kind's prefix and argument,
// without utf8: or telnet: ("fd:4", "listen:127.0.0.1:2323", "/dev/ttyS0").
void DescribeLineSetting(const LineSetting& setting, char* out, std::size_t size);
