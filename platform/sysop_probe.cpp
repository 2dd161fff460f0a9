// What velkdoor --check learns of the machine without opening anything a visit
// would open: the caller's line a setting names, the console VELK_CONSOLE
// names, and the environment.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit/handover.h"
#include "platform/line_driver.h"
#include "platform/line_kinds.h"
#include "doorkit/line_setting.h"
#include "platform/platform.h"

// POSIX asks the program to declare environ itself, so the probe does not rely on a header for it.
extern char** environ;

namespace {

CheckResult LookAtLine(int port, const char* value, char* out, std::size_t size);

}  // namespace

// The line is chosen as the driver's Init chooses it, from what the drop file
// handed over; then looked at, not opened.
CheckResult PlatformCheckLine(int port, char* out, std::size_t size) {
  // The driver counts lines from zero while the settings count from one: port 1 asks for index 0
  // and is reported as VELK_COM1.
  char handed[32];
  const char* source = "";
  const char* value = LineDriverSetting(port - 1, handed, sizeof handed, &source);
  char from[300];
  // Three forms of origin: the variable with its value, a value with the place it came from, or
  // the source text alone when there is no value. The cut at 200 characters leaves room in from
  // for the source after a long value.
  if (std::strcmp(source, "VELK_COM") == 0)
    std::snprintf(from, sizeof from, "VELK_COM%d=%s", port, value);
  else if (value)
    std::snprintf(from, sizeof from, "%.200s from %s", value, source);
  else
    std::snprintf(from, sizeof from, "%s", source);
  char found[400];
  const HandoverDecision& decided = LineDriverDecision(port - 1);
  // A problem found by the decision settles the answer before the value is parsed or looked at.
  if (decided.lineProblem) {
    std::snprintf(out, size, "%s: %s", from, decided.lineProblemReason);
    return kCheckProblem;
  }
  const CheckResult result = LookAtLine(port, value, found, sizeof found);
  // A value not understood is named by the parser as "VELK_COMn=VALUE: why";
  // the report has said where the value came from already.
  char named[300];
  // With port 1 and value "abc" the prefix is "VELK_COM1=abc: ". Stripping it turns "abc from X:
  // VELK_COM1=abc: why" into "abc from X: why". A problem text that does not begin with it, such
  // as one about a missing device, is kept whole.
  std::snprintf(named, sizeof named, "VELK_COM%d=%s: ", port, value ? value : "");
  const char* why = found;
  if (result == kCheckProblem && std::strncmp(found, named, std::strlen(named)) == 0)
    why += std::strlen(named);
  std::snprintf(out, size, "%s: %s", from, why);
  return result;
}

namespace {

CheckResult LookAtLine(int port, const char* value, char* out, std::size_t size) {
  LineSetting setting;
  char reason[240];
  if (!ParseLineSetting(value, port, &setting, reason, sizeof reason)) {
    std::snprintf(out, size, "%s", reason);
    return kCheckProblem;
  }
  // A kind that always speaks telnet says so in its own words.
  char lead[32];
  std::snprintf(lead, sizeof lead, "%s%s", setting.utf8 ? "utf8: " : "",
                setting.telnet && !LineKindOf(setting.kind).telnetAlways ? "telnet over " : "");
  return LineActionsOf(setting.kind).look(setting, lead, out, size);
}

}  // namespace

CheckResult PlatformCheckConsole(int linePort, char* out, std::size_t size) {
  // The same decision a visit makes, with the line the visit would open.
  const HandoverDecision& decided = LineDriverDecision(linePort > 0 ? linePort - 1 : -1);
  if (decided.console == ConsoleChoice::None) {
    if (linePort == 0 && !decided.consoleNamed) {
      // A local session is typed at the console: without one nobody can answer.
      std::snprintf(out, size,
                    "%s; the drop file says a local session, so nobody could type: the visit would wait "
                    "out its inactivity limit",
                    decided.consoleReason);
      return kCheckNote;
    }
    // A console the sysop named, or one another door's console keeps off,
    // is missed; no terminal is the normal case for a door a host starts.
    std::snprintf(out, size, "%s", decided.consoleReason);
    return decided.consoleNamed || decided.consoleLockedOut ? kCheckNote : kCheckOk;
  }
  // A terminal named: whether the visit can open it.
  const char* v = decided.consolePath;
  struct stat st;
  const char* problem = nullptr;
  if (decided.console != ConsoleChoice::Named)
    problem = nullptr;
  else if (::stat(v, &st) != 0)
    problem = std::strerror(errno);
  else if (!S_ISCHR(st.st_mode))
    problem = "not a terminal";
  else if (::access(v, R_OK | W_OK) != 0)
    problem = std::strerror(errno);
  if (problem) {
    std::snprintf(out, size, "VELK_CONSOLE=%s: %s; the visit runs without a local console", v, problem);
    return kCheckNote;
  }
  std::snprintf(out, size, "%s", decided.consoleReason);
  return kCheckOk;
}

namespace {

// Why the visit log at path could not be opened for appending, as the door's
// user: nullptr when it could (an existing regular file it may write, or none
// yet in a directory it may write). Nothing is made or changed.
const char* LogCannotOpen(const char* path) {
  struct stat st;
  if (::stat(path, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return ::access(path, W_OK) == 0 ? nullptr : std::strerror(errno);
  }
  if (errno != ENOENT) return std::strerror(errno);
  char dir[4096];
  std::snprintf(dir, sizeof dir, "%s", path);
  char* slash = std::strrchr(dir, '/');
  if (!slash)
    std::snprintf(dir, sizeof dir, ".");
  else if (slash == dir)
    slash[1] = 0;
  else
    *slash = 0;
  if (::stat(dir, &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not in a directory";
  return ::access(dir, W_OK | X_OK) == 0 ? nullptr : std::strerror(errno);
}

}  // namespace

CheckResult PlatformCheckNotes(const char* stopTrace, char* out, std::size_t size) {
  const HandoverDecision& decided = LineDriverDecision(-1);
  char where[400];
  if (decided.notesToStandardError)
    std::snprintf(where, sizeof where, "to standard error: %s", decided.notesReason);
  else
    std::snprintf(where, sizeof where, "%s", decided.notesReason);
  char trace[4400];
  if (stopTrace && *stopTrace)
    std::snprintf(trace, sizeof trace,
                  "a visit or logon show that stops, or meets a file error, writes why to %s", stopTrace);
  else
    std::snprintf(trace, sizeof trace,
                  "no text-files or node directory would take a trace of a stop (velkdoor-stops.log)");
  const char* log = std::getenv("VELK_LOG");
  if (log && *log) {
    if (const char* why = LogCannotOpen(log)) {
      std::snprintf(out, size, "%s, but VELK_LOG=%s cannot be opened (%s), so there is no visit log; %s",
                    where, log, why, trace);
      return kCheckProblem;
    }
    std::snprintf(out, size, "%s; and to the visit log VELK_LOG=%s", where, log);
    return kCheckOk;
  }
  std::snprintf(out, size, "%s; VELK_LOG is not set, so %s", where, trace);
  return stopTrace && *stopTrace ? kCheckOk : kCheckNote;
}

// This is the process's own array, ended by a null pointer, not a copy. A later setenv or putenv
// may move or change it.
const char* const* PlatformEnvironment() { return environ; }
