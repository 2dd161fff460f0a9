// The environment variables velkdoor, velkdocs and the project's scripts read,
// one row each. --help lists the door's, --check knows every one when it looks
// for a misspelt name, and a test holds the man pages, README, docs/LINES.md
// and the manual to naming each of the door's.
#pragma once

#include <cstdint>

// Who reads a variable (a set of these).
enum EnvironmentReader : uint8_t {
  ReadByDoor = 1,     // velkdoor
  ReadByDocs = 2,     // velkdocs
  ReadByScripts = 4,  // scripts/ and the tests, never the programs
};

struct EnvironmentVariable {
  // As the texts write it. A name ending in "<n>" stands for the name with a
  // number there (VELK_COM1), one ending in "<X>" for it with a letter A-Z
  // (VELK_DRIVE_C).
  const char* name;
  uint8_t readers;  // EnvironmentReader values
  // What it does, as --help says it: lines of at most 56 characters, each
  // ending in "\n".
  const char* meaning;
  // Parts of a misspelt name that point to this one (VELK_CONS: VELK_CONSOLE),
  // space-separated; "" for none.
  const char* alike;
};

inline constexpr EnvironmentVariable kEnvironment[] = {
    {"RA", ReadByDoor, "the host directory holding Config.RA (text-files path)\n", ""},
    {"VELK_COM<n>", ReadByDoor,
     "the caller's line for COM n: stdio, fd:N, telnet:fd:N,\n"
     "listen:[ADDR:]PORT, connect:[HOST:]PORT or a device\n"
     "path; utf8: in front for UTF-8 callers. Unset:\n"
     "/dev/ttyS<n-1>\n",
     ""},
    {"VELK_CONSOLE", ReadByDoor | ReadByDocs, "the sysop's console: auto (unset), none, or a tty path\n",
     "CON"},
    {"VELK_DRIVE_<X>", ReadByDoor, "the directory that the DOS drive X: stands for\n", ""},
    {"VELK_TEXTDIR", ReadByDoor, "the text-files directory when there is no Config.RA\n", "TEXT TXT"},
    {"VELK_LOG", ReadByDoor, "the visit log (unset: stops go to velkdoor-stops.log)\n", "LOG"},
    {"NO_COLOR", ReadByDoor | ReadByDocs, "the console in monochrome\n", ""},
    {"VELK_DEMO_DIR", ReadByScripts, "where scripts/demo puts its sample node\n", ""},
    {"VELK_FUZZ_SECONDS", ReadByScripts, "how long scripts/test runs each fuzz target\n", ""},
    {"VELK_BENCH_BUILD", ReadByScripts, "the build directory of scripts/bench\n", ""},
    {"VELK_BENCH_STATIC_BUILD", ReadByScripts, "the static build directory of scripts/bench\n", ""},
    {"VELK_JOBS", ReadByScripts, "how many jobs scripts/cross builds with\n", ""},
    {"VELK_DOOR", ReadByScripts, "the program scripts/soak runs\n", ""},
    {"VELK_UPDATE_GOLDENS", ReadByScripts, "the screen tests write their golden files anew\n", ""},
};

// The row whose name names this variable (VELK_COM2: VELK_COM<n>); null for
// none.
const EnvironmentVariable* FindEnvironmentVariable(const char* name);
