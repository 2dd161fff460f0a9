// How each kind of line is opened on Linux, and what --check finds of it
// without opening it: one row per kind, beside the kind's row of kLineKinds
// (doorkit/line_setting.h), which says what the kind is.
#pragma once

#include <cstddef>

#include "base/check_result.h"
#include "doorkit/line_setting.h"

// The descriptors an opening hands to the line.
struct OpenedStream {
  int inFd = -1, outFd = -1;
};

struct LineKindActions {
  LineKind kind;
  // Opens the kind's stream; false with a one-line reason.
  bool (*open)(const LineSetting& setting, OpenedStream* stream, char* reason, std::size_t n);
  // What --check says of such a line, looked at and not opened; lead comes
  // first ("utf8: ", "telnet over ").
  CheckResult (*look)(const LineSetting& setting, const char* lead, char* out, std::size_t n);
};

// The actions of a kind.
const LineKindActions& LineActionsOf(LineKind kind);

// How long connect: waits for the host's port to take the connection.
constexpr long kConnectLimitMs = 10000;
// For tests: another connect limit (ms); 0 puts the default back.
void LineSetConnectLimit(long ms);
// An fd: line must be a descriptor for which inherited says yes (the program
// notes those it was started with); nullptr: any open one.
void LineSetInheritedCheck(bool (*inherited)(int fd));
// For tests: refuse host names other than localhost on listen: and connect:
// lines, as the statically linked build always does, or look them up.
// Returns the setting before.
bool LineRefuseHostNames(bool refused);
