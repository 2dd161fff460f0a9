// velkdocs' command line: none but --help and --version.
#include <cstdio>
#include <cstring>

#include "docview/docview.h"

namespace {

// Shared by the help on standard output and both error messages on standard error.
constexpr const char* kUsage = "Usage: velkdocs\n       velkdocs --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Shows the sysop manual of velkdoor on this terminal (80 x 25 or larger).\n"
    "Up and Down move a line, Page Up and Page Down a page; q leaves.\n"
    "\n"
    "Environment:\n"
    "  VELK_CONSOLE   the terminal to show it on: auto (unset) or a tty path\n"
    "  NO_COLOR       monochrome\n"
    "\n"
    "Exit status: 0 left with q, --help, --version; 1 no terminal to show the\n"
    "manual on; 2 a command line not understood.\n"
    "\n"
    "Documentation: man velkdocs, man velkdoor.\n";

}  // namespace

// The exact count is part of each match: "--help x" makes argc 3, so it is refused with 2 and
// prints no help.
int DocsCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return -1;
  const char* arg = argv[1] ? argv[1] : "";
  if (argc == 2 && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    // The flush forces buffered text out now, so a failed write, such as to a full disk, becomes
    // exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(arg, "--version") == 0) {
    std::fputs("velkdocs " VELK_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // A lone "-x" is quoted back as unknown; a plain word or several arguments get the general
  // message.
  if (argc == 2 && arg[0] == '-')
    std::fprintf(stderr, "velkdocs: unknown option \"%s\"\n%sTry 'velkdocs --help' for more.\n", arg, kUsage);
  else
    std::fprintf(stderr,
                 "velkdocs: takes no arguments but --help or --version\n%sTry 'velkdocs --help' for more.\n",
                 kUsage);
  return 2;
}
