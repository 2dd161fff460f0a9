#include "door/sysop_tools.h"

#include <cstdio>
#include <cstring>

#include "door/command_line.h"
#include "door/environment.h"
#include "door/exit_codes.h"
#include "door/message_tools.h"

namespace {

constexpr const char* kHelpStart =
    "\n"
    "The message-to-next-caller door. The BBS host starts it for the caller on\n"
    "line; with no arguments it reads DORINFO1.DEF (or DOOR32.SYS, DOOR.SYS) and\n"
    "EXITINFO.BBS in the current directory.\n"
    "\n";

// Where this build installs its documents and the hosts' files.
constexpr const char* kHelpFiles =
    "\n"
    "Documentation: man velkdoor; velkdocs, the sysop manual; the guides in\n"
    "  %s\n"
    "The hosts' install files (door entries, scripts), one directory a host:\n"
    "  %s\n";

// A name and its meaning's lines, the first beside the name and the rest
// below it, under the name's column width.
void PrintEntry(const char* name, int width, const char* meaning) {
  std::printf("  %-*s", width, name);
  for (const char* line = meaning; *line;) {
    const std::size_t n = std::strcspn(line, "\n");
    if (line != meaning) std::printf("%*s", width + 2, "");
    std::printf("%.*s\n", static_cast<int>(n), line);
    line += n;
    if (*line == '\n') ++line;
  }
}

// The options (door/command_line.h): the host arguments, the drop file, then
// the modes.
void PrintOptions() {
  bool positional = false;
  for (const CommandOption& option : kCommandOptions) {
    if (!option.argument && !positional) {
      PrintEntry(kPositionalName, 20, kPositionalHelp);
      positional = true;
    }
    char name[40];
    if (option.shortName)
      std::snprintf(name, sizeof name, "-%c, %s%s%s", option.shortName, option.longName,
                    option.argument ? " " : "", option.argument ? option.argument : "");
    else
      std::snprintf(name, sizeof name, "%s", option.longName);
    PrintEntry(name, 20, option.help);
  }
}

// The exit codes (door/exit_codes.h), the DOS numbers of a file error after
// a line that says what they are.
void PrintExitCodes() {
  std::fputs("\nExit status:\n", stdout);
  int row = 0;
  for (const ExitCodeRow& exit : kExitCodeTable) {
    if (row++ == kFirstFileErrorRow)
      std::fputs("  a file error by its DOS number (Runtime error N on stderr):\n", stdout);
    char code[8];
    std::snprintf(code, sizeof code, "%d", exit.code);
    PrintEntry(code, 5, exit.meaning);
  }
}

// The door's variables (door/environment.h), each meaning's lines beside or
// below the name.
void PrintVariables() {
  std::fputs("\nEnvironment:\n", stdout);
  for (const EnvironmentVariable& v : kEnvironment)
    if (v.readers & ReadByDoor) PrintEntry(v.name, 20, v.meaning);
}

int Help() {
  std::fputs(CommandUsage().c_str(), stdout);
  std::fputs(kHelpStart, stdout);
  PrintOptions();
  PrintVariables();
  PrintExitCodes();
  std::printf(kHelpFiles, VELK_DOC_DIR, VELK_HOSTS_DIR);
  return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

int Version() {
  // VELK_VERSION must be a string literal, since it is joined to its neighbours at compile time.
  std::fputs("velkdoor " VELK_VERSION "\n", stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

}  // namespace

int RejectUsage(const std::string& error) {
  std::fprintf(stderr, "velkdoor: %s\n%sTry 'velkdoor --help' for more.\n", error.c_str(),
               CommandUsage().c_str());
  return kExitUsage;
}

int RunSysopMode(const CommandLine& commandLine, const SysopProbes& probes) {
  switch (commandLine.mode) {
    case RunMode::Help: return Help();
    case RunMode::Version: return Version();
    case RunMode::Check: return RunCheck(commandLine, probes);
    case RunMode::Show: return RunShow(commandLine);
    case RunMode::Clear: return RunClear(commandLine);
    // Both need the caller's session, so they leave the switch and are refused below.
    case RunMode::Visit:
    case RunMode::Logon: break;
  }
  return RejectUsage("a visit is not a sysop's mode");
}
