#include "door/sysop_tools.h"

#include <cstdio>
#include <cstring>

#include "door/environment.h"
#include "door/exit_codes.h"
#include "door/message_tools.h"

namespace {

constexpr const char* kUsage =
    "Usage: velkdoor [--logon] [-n NODE] [-l LINE] [-t DIR] [DROPFILE | NODEDIR]\n"
    "       velkdoor --check | --show | --clear [the same host arguments]\n"
    "       velkdoor --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "The message-to-next-caller door. The BBS host starts it for the caller on\n"
    "line; with no arguments it reads DORINFO1.DEF (or DOOR32.SYS, DOOR.SYS) and\n"
    "EXITINFO.BBS in the current directory.\n"
    "\n"
    "  -n, --node NODE     the node number: DORINFO<n>.DEF, shown on the status bar\n"
    "  -l, --line LINE     the caller's line, as a VELK_COM<n> value; it wins over\n"
    "                      VELK_COM<n> and over the drop file's handle\n"
    "  -t, --textdir DIR   the text-files directory when there is no Config.RA\n"
    "  DROPFILE | NODEDIR  a drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF) or the\n"
    "                      directory holding it: the node directory of the visit\n"
    "  --logon             show the stored message to the caller (VELK.ANS, or\n"
    "                      VELK.ASC for a plain terminal), wait for one key at its\n"
    "                      last line, and go back to the host: for the host's\n"
    "                      logon; no console, no menu\n"
    "  --check             say what a visit would use and whether it works\n"
    "  --show              print the stored message (VELK.ASC)\n"
    "  --clear             remove the stored message, under the save's lock\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "\n"
    "Environment:\n";

// After the variables.
constexpr const char* kHelpEnd =
    "\n"
    "Exit status:\n"
    "  0    a normal end; the early stops (no drop file, no EXITINFO.BBS: said\n"
    "       on standard error); --help, --version, a good --check, a done --show\n"
    "       or --clear\n"
    "  1    the caller's line could not be opened; a path too long to be used\n"
    "       whole (drop file or node directory, -l, RA, text-files directory);\n"
    "       --check found a problem; --show found no stored message\n"
    "  2    a command line not understood; or DOS error 2, file not found\n"
    "  3, 4, 5, 25, 33, 100, 101, 103\n"
    "       a file error by its DOS number: path not found, too many open files,\n"
    "       access denied, seek error, lock violation, read past the end, write\n"
    "       failed or disk full, file not open (Runtime error N on stderr)\n";

// Where this build installs its documents and the hosts' files.
constexpr const char* kHelpFiles =
    "\n"
    "Documentation: man velkdoor; velkdocs, the sysop manual; the guides in\n"
    "  %s\n"
    "The hosts' install files (door entries, scripts), one directory a host:\n"
    "  %s\n";

// The door's variables (door/environment.h), each meaning's lines beside or
// below the name.
void PrintVariables() {
  for (const EnvironmentVariable& v : kEnvironment) {
    if (!(v.readers & ReadByDoor)) continue;
    std::printf("  %-20s", v.name);
    for (const char* line = v.meaning; *line;) {
      const std::size_t n = std::strcspn(line, "\n");
      if (line != v.meaning) std::printf("%22s", "");
      std::printf("%.*s\n", static_cast<int>(n), line);
      line += n;
      if (*line == '\n') ++line;
    }
  }
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(kHelp, stdout);
  PrintVariables();
  std::fputs(kHelpEnd, stdout);
  std::printf(kHelpFiles, VELK_DOC_DIR, VELK_HOSTS_DIR);
  return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

int Version() {
  std::fputs("velkdoor " VELK_VERSION "\n", stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

}  // namespace

int RejectUsage(const std::string& error) {
  std::fprintf(stderr, "velkdoor: %s\n%sTry 'velkdoor --help' for more.\n", error.c_str(), kUsage);
  return kExitUsage;
}

int RunSysopMode(const CommandLine& commandLine, const SysopProbes& probes) {
  switch (commandLine.mode) {
    case RunMode::Help: return Help();
    case RunMode::Version: return Version();
    case RunMode::Check: return RunCheck(commandLine, probes);
    case RunMode::Show: return RunShow(commandLine);
    case RunMode::Clear: return RunClear(commandLine);
    case RunMode::Visit:
    case RunMode::Logon: break;
  }
  return RejectUsage("a visit is not a sysop's mode");
}
