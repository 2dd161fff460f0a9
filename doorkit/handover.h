// The host's hand-over, decided in one place. From what the host handed the
// door (the drop file's comm type and handle, the descriptors the door was
// started with, its controlling terminal and whether it leads its session
// there) and what the sysop named (-l, VELK_COM<n>, VELK_CONSOLE): which
// stream is the caller's line, which terminal is the local console, and
// whether the sysop's notes may go to standard error, each with its reason.
//
// Facts in, decision out: the platform gathers the facts, and a visit and
// --check ask the same question of the same facts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "doorkit/fossil.h"
#include "doorkit/line_setting.h"  // SettingDescriptor

// What an open descriptor is.
enum class StreamKind : uint8_t {
  Closed,       // not open
  Terminal,     // a terminal (a pty or a serial line)
  Socket,       // a socket
  Pipe,         // a pipe or FIFO
  NullDevice,   // /dev/null
  RegularFile,  // a file on disk
  Directory,    // a directory
  Device,       // another character or block device
};

// One descriptor as the process found it.
struct StreamFact {
  int fd = -1;
  StreamKind kind = StreamKind::Closed;
  bool inherited = false;      // open across exec: the host gave it to the door
  unsigned long terminal = 0;  // the terminal's device number, 0 for any other kind
  uint64_t fileDev = 0;        // the open file's identity, to tell when two are one
  uint64_t fileIno = 0;
  char name[64] = "";  // what it is open on ("/dev/null", "socket:[...]"), for the reasons
};

constexpr int kMaxStreamFacts = 6;

// A terminal a line setting names, and the setting ("VELK_COM2").
struct NamedTerminal {
  unsigned long terminal = 0;
  char setting[24] = "";
};

constexpr int kMaxSettingTerminals = 8;

// Whether a terminal's console is free for this door: a terminal carries at
// most one door's console at a time (doors of several nodes started from one
// host share its terminal).
enum class ConsoleLock : uint8_t {
  Free,      // no door draws its console there (or this one does)
  Another,   // another door's console is on it
  Unusable,  // the lock that tells cannot be opened
};

// Whether a session's leader holds the drop file's socket.
enum class LeaderHandle : uint8_t { NotHeld, Held, Unknown };

struct HandoverFacts {
  int port = 1;  // the drop file's COM port, from 1
  // The drop file: DOOR32.SYS's comm type and handle, kCommUnknown when it
  // says nothing of the line (DORINFOx.DEF, or no drop file read yet).
  int32_t commType = kCommUnknown;
  int32_t handle = -1;
  // What the sysop named, nullptr when nothing: -l, VELK_COM<port>,
  // VELK_CONSOLE; and the terminal device each names (0 when none or not a
  // terminal).
  const char* lineArgument = nullptr;
  const char* comSetting = nullptr;
  const char* consoleSetting = nullptr;
  unsigned long lineArgumentTerminal = 0;
  unsigned long comSettingTerminal = 0;
  unsigned long consoleSettingTerminal = 0;
  // The terminals every VELK_COM<n> names, whichever port it is for and
  // whether or not -l wins over it: a console is never drawn on a terminal a
  // setting gives to a caller.
  NamedTerminal settingTerminals[kMaxSettingTerminals];
  int settingTerminalCount = 0;
  // Standard input, output and error, and any other descriptor a setting or
  // the drop file's handle names.
  StreamFact streams[kMaxStreamFacts];
  int streamCount = 0;
  // The controlling terminal (its device, 0 for none) and whether the door
  // leads its session there: then the host made that terminal for the door.
  unsigned long controllingTerminal = 0;
  char controllingTerminalName[64] = "";
  bool leadsSession = false;
  // When another process leads that session: whether the leader is one of
  // the door's ancestors, and whether it holds the drop file's handle too
  // (the host handed the caller's socket to the process it made the session
  // for: a wrapper script that did not exec the door). Unknown when the
  // leader's descriptors cannot be read (it runs as another user).
  bool leaderIsAncestor = false;
  LeaderHandle leaderHandle = LeaderHandle::NotHeld;
  // The console locks of the controlling terminal and of the terminal
  // VELK_CONSOLE names.
  ConsoleLock controllingLock = ConsoleLock::Free;
  ConsoleLock namedLock = ConsoleLock::Free;
  // A program with no caller (the manual's viewer): no line, only a console.
  bool noCaller = false;
};

enum class ConsoleChoice : uint8_t {
  None,         // no local console
  Controlling,  // the controlling terminal
  Named,        // the terminal VELK_CONSOLE names
};

struct HandoverDecision {
  // Whether a caller is on a line (false: a local session, no line opened).
  bool remote = false;
  // The line as VELK_COM<n> writes it; "" with portDevice for the port's own
  // device (/dev/ttyS<n-1>).
  char line[256] = "";
  bool portDevice = false;
  // Where the line came from ("the command line (-l)", "VELK_COM1", "the drop
  // file's comm type and handle" ...), and, when it is not plain, why.
  char lineSource[300] = "";
  // No caller can be on the line chosen (/dev/null, a file, a directory):
  // lineProblemReason says why and what mends it.
  bool lineProblem = false;
  char lineProblemReason[300] = "";
  ConsoleChoice console = ConsoleChoice::None;
  char consoleReason[300] = "";
  // The terminal to open for the console ("/dev/tty" for the controlling
  // one) and its device (0 when unknown); whether VELK_CONSOLE named one (a
  // console the sysop named and does not get is worth a note).
  char consolePath[256] = "";
  unsigned long consoleTerminal = 0;
  bool consoleNamed = false;
  // No console because another door's is on that terminal (or its lock
  // cannot be opened): worth a note even when nothing was named.
  bool consoleLockedOut = false;
  // Whether notes may go to standard error; else to the visit log only.
  bool notesToStandardError = true;
  char notesReason[300] = "";
};

// The decision for these facts.
HandoverDecision DecideHandover(const HandoverFacts& facts);

// The facts of a descriptor, nullptr when the facts do not hold it.
const StreamFact* FindStream(const HandoverFacts& facts, int fd);
