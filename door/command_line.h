// The door's command line: what the host formats into the door entry. Each
// option is a row of kCommandOptions (its usage and help beside it); options
// also come as -n2 and --node=2, and "--" ends them. With no drop file or
// node named, DORINFO1.DEF of the working directory is read as it always was
// (then DOOR32.SYS, DOOR.SYS); in a directory the one of DOOR32.SYS,
// DOOR.SYS, DORINFO<n>.DEF, DORINFO1.DEF written last is read. EXITINFO.BBS
// is looked for beside the drop file.
#pragma once

#include <string>

enum class RunMode { Visit, Logon, Help, Version, Check, Show, Clear };

// The field a value option fills.
enum class OptionValue { None, Node, Line, TextDir };
// Which line of the usage shows an option: the visit's (with the host
// arguments), the sysop's modes that take the host arguments, or those alone.
enum class UsageLine { Visit, HostArguments, Alone };

// One option of the command line: the parser reads it, --help and the usage
// print it, and a test holds the man page and the manual to naming it.
struct CommandOption {
  char shortName;        // 0: none
  const char* longName;  // "--node"
  const char* argument;  // the value's name ("NODE"), nullptr for a mode
  OptionValue value;     // a value option's field
  RunMode mode;          // a mode's mode
  UsageLine usage;
  // What it does, as --help says it: lines of at most 54 characters, each
  // ending in "\n".
  const char* help;
};

inline constexpr CommandOption kCommandOptions[] = {
    {.shortName = 'n',
     .longName = "--node",
     .argument = "NODE",
     .value = OptionValue::Node,
     .mode = RunMode::Visit,
     .usage = UsageLine::Visit,
     .help = "the node number: DORINFO<n>.DEF, shown on the status bar\n"},
    {.shortName = 'l',
     .longName = "--line",
     .argument = "LINE",
     .value = OptionValue::Line,
     .mode = RunMode::Visit,
     .usage = UsageLine::Visit,
     .help = "the caller's line, as a VELK_COM<n> value; it wins over\n"
             "VELK_COM<n> and over the drop file's handle\n"},
    {.shortName = 't',
     .longName = "--textdir",
     .argument = "DIR",
     .value = OptionValue::TextDir,
     .mode = RunMode::Visit,
     .usage = UsageLine::Visit,
     .help = "the text-files directory when there is no Config.RA\n"},
    {.shortName = 0,
     .longName = "--logon",
     .argument = nullptr,
     .value = OptionValue::None,
     .mode = RunMode::Logon,
     .usage = UsageLine::Visit,
     .help = "show the stored message to the caller (VELK.ANS, or\n"
             "VELK.ASC for a plain terminal), wait for one key at its\n"
             "last line, and go back to the host: for the host's\n"
             "logon; no console, no menu\n"},
    {.shortName = 0,
     .longName = "--check",
     .argument = nullptr,
     .value = OptionValue::None,
     .mode = RunMode::Check,
     .usage = UsageLine::HostArguments,
     .help = "say what a visit would use and whether it works\n"},
    {.shortName = 0,
     .longName = "--show",
     .argument = nullptr,
     .value = OptionValue::None,
     .mode = RunMode::Show,
     .usage = UsageLine::HostArguments,
     .help = "print the stored message (VELK.ASC)\n"},
    {.shortName = 0,
     .longName = "--clear",
     .argument = nullptr,
     .value = OptionValue::None,
     .mode = RunMode::Clear,
     .usage = UsageLine::HostArguments,
     .help = "remove the stored message, under the save's lock\n"},
    {.shortName = 'h',
     .longName = "--help",
     .argument = nullptr,
     .value = OptionValue::None,
     .mode = RunMode::Help,
     .usage = UsageLine::Alone,
     .help = "this text\n"},
    {.shortName = 0,
     .longName = "--version",
     .argument = nullptr,
     .value = OptionValue::None,
     .mode = RunMode::Version,
     .usage = UsageLine::Alone,
     .help = "the program's version\n"},
};

// The drop file or node directory, the one argument that is no option, as the
// usage and --help name it.
inline constexpr const char* kPositionalName = "DROPFILE | NODEDIR";
inline constexpr const char* kPositionalHelp =
    "a drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF) or the\n"
    "directory holding it: the node directory of the visit\n";

struct CommandLine {
  RunMode mode = RunMode::Visit;
  int node = 0;          // 0: not given
  std::string line;      // empty: not given
  std::string dropPath;  // empty: not given
  std::string textDir;   // empty: not given
  std::string error;     // not empty: bad usage, says what was wrong
};

// Reads argv[1..argc-1] into *out. Returns false (and sets out->error) on bad usage.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out);
// The usage: one line each for the visit, the modes with host arguments and
// those alone, as --help and a command line not understood print it.
std::string CommandUsage();
// Keeps the host's arguments for the visit (in DoorState; door/host_handover.cpp).
void UseCommandLine(const CommandLine& commandLine);
