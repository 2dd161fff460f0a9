// The hand-over decision as a table of host situations: each host mode as the
// facts the platform gathers, and the line, console and note destination the
// decision must give for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doorkit/handover.h"

namespace {

// The two numbers need only differ from each other and from 0x8809, the terminal a setting names
// further down. 0 is kept for no terminal at all.
constexpr unsigned long kCallerPty = 0x8803;  // a pty a host made for the door
constexpr unsigned long kHostTty = 0x8801;    // the host's (the sysop's) own terminal

// Makes the fact of one descriptor the door inherited. The file number and the terminal number are
// separate arguments, since a socket or a pipe has the first and leaves the second at 0.
StreamFact Stream(int fd, StreamKind kind, uint64_t file, unsigned long terminal = 0, const char* name = "") {
  StreamFact s;
  s.fd = fd;
  s.kind = kind;
  s.inherited = true;
  s.terminal = terminal;
  // One device number for them all, so fileIno alone tells whether two descriptors are the same
  // file.
  s.fileDev = 1;
  s.fileIno = file;
  // Bounded by the array's own size: a longer name is cut and still ends in a null.
  std::snprintf(s.name, sizeof s.name, "%s", name);
  return s;
}
// The terminal's number serves as its file number too, so descriptors on one terminal are one
// file. Both terminals get the same name, which leaves the number as what tells the caller's pty
// from the host's.
StreamFact Tty(int fd, unsigned long dev) { return Stream(fd, StreamKind::Terminal, dev, dev, "/dev/pts/3"); }
// The id names the socket, not the descriptor: Socket(0, 4) and Socket(1, 4) both get file 1004,
// one socket on two descriptors. The base of 1000 keeps it apart from the small file numbers of
// /dev/null and the log.
StreamFact Socket(int fd, uint64_t id) { return Stream(fd, StreamKind::Socket, 1000 + id, 0, "socket:[1]"); }
// The file number comes from the descriptor, so pipes on 1 and 2 are files 2001 and 2002, two
// different pipes.
StreamFact Pipe(int fd) {
  return Stream(fd, StreamKind::Pipe, 2000 + static_cast<uint64_t>(fd), 0, "pipe:[2]");
}
// The same file number on any descriptor, as /dev/null is one file however often it is opened.
StreamFact Null(int fd) { return Stream(fd, StreamKind::NullDevice, 3, 0, "/dev/null"); }
StreamFact Log(int fd) { return Stream(fd, StreamKind::RegularFile, 4, 0, "/var/log/wwivd.log"); }

// One row of the table, filled by position: a field added in the middle shifts the values of the
// rows below. The fields with a default stand last so that most rows can leave them out; a new one
// belongs there too.
struct Situation {
  const char* name;
  // From the drop file. kCommUnknown stands for a form that gives no comm type, as the DORINFO row
  // does.
  int32_t commType;
  // The drop file's handle, -1 for none. It makes a line only when streams has that descriptor:
  // handle 9 beside sockets on 0 and 1 gives stdio.
  int32_t handle;
  // What the door inherited, by descriptor. Descriptor 2 weighs on the notes: the host's terminal
  // there takes them, the caller's pty does not.
  std::vector<StreamFact> streams;
  // The controlling terminal's number, 0 when the door has none; FactsOf then leaves its name
  // unset.
  unsigned long controlling;
  // Whether the door leads its session. On a pty this is the sign that the host made the terminal
  // for it, so stdio wins over a socket handle in the drop file.
  bool leads;
  const char* lineArgument;
  // The VELK_COM1 setting, nullptr when unset.
  const char* comSetting;
  // The VELK_CONSOLE setting: nullptr when unset, "none" for no console, or a terminal's path.
  const char* consoleSetting;
  // The number of the terminal consoleSetting names, 0 without one. With kCallerPty here the named
  // console is refused, as the caller is on it.
  unsigned long consoleTerminal;
  // What the decision must give.
  const char* line;  // "" with portDevice, "-" for a local session
  // A problem does not empty the line: with /dev/null on standard input the rows expect "stdio"
  // and a problem together.
  bool lineProblem;
  ConsoleChoice console;
  // A pipe on standard error takes notes beside a caller on a socket (Synchronet Socket), but not
  // beside a caller on stdio (Synchronet Standard I/O), where the host relays the pipe as well.
  bool notesToStderr;
  const char* saysOfTheLine;  // in lineSource, or in lineProblemReason for a problem
  // The session's leader when the door does not lead it: one of the door's
  // ancestors, holding the drop file's socket too.
  bool leaderIsAncestor = false;
  // Weighed when an ancestor leads the session. Held points to a wrapper on the host's pty, so
  // stdio is the line; NotHeld leaves the socket as the line. In the Unknown row, with comm type
  // local, the line is stdio.
  LeaderHandle leaderHandle = LeaderHandle::NotHeld;
  // Another means that a different door has its console on the controlling terminal: no console
  // there, and no notes when standard error is that same terminal.
  ConsoleLock controllingLock = ConsoleLock::Free;
};

// Turns a row into the facts DecideHandover takes. What a row has no field for, such as namedLock,
// noCaller and the terminals of the line settings, keeps its default; the later tests set those by
// hand.
HandoverFacts FactsOf(const Situation& s) {
  HandoverFacts f;
  f.commType = s.commType;
  f.handle = s.handle;
  // Stores and counts in one step: after a row of four facts they lie at 0 to 3 and streamCount is
  // 4.
  for (const StreamFact& st : s.streams) f.streams[f.streamCount++] = st;
  f.controllingTerminal = s.controlling;
  f.leadsSession = s.leads;
  // The same name as Tty gives, so that the reasons read as they would for a real terminal.
  if (s.controlling) std::snprintf(f.controllingTerminalName, sizeof f.controllingTerminalName, "/dev/pts/3");
  f.lineArgument = s.lineArgument;
  f.comSetting = s.comSetting;
  f.consoleSetting = s.consoleSetting;
  f.consoleSettingTerminal = s.consoleTerminal;
  f.leaderIsAncestor = s.leaderIsAncestor;
  f.leaderHandle = s.leaderHandle;
  f.controllingLock = s.controllingLock;
  return f;
}

// Rows come in pairs that differ in few facts, and the difference is what they test. With Magicka,
// socket 5 is inherited both times: where the door leads a pty of its own the line is "stdio", and
// where it sits on the host's terminal the line is "fd:5" and that terminal becomes the console. A
// new host mode needs a row here and no new code.
const Situation kSituations[] = {
    {"Magicka Stdio: its pty as the session the door leads, and the raw socket in DOOR32.SYS",
     kCommTelnet,
     5,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kHostTty), Socket(5, 1)},
     kCallerPty,
     true,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     true,
     "the host made for the door (the door leads its session there) and relays to the caller; the drop file's "
     "handle 5 is not taken"},
    {"Magicka without Stdio: its own terminal inherited, the socket in DOOR32.SYS",
     kCommTelnet,
     5,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(5, 1)},
     kHostTty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "fd:5",
     false,
     ConsoleChoice::Controlling,
     true,
     "the drop file's comm type and handle"},
    {"Synchronet Standard I/O: forkpty, DOOR32.SYS 0 / -1, standard error a pipe it relays",
     kCommLocal,
     -1,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Pipe(2)},
     kCallerPty,
     true,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "relays to the caller"},
    {"Synchronet Socket: its passthru socket, /dev/null on stdio, no terminal",
     kCommTelnet,
     7,
     {Null(0), Null(1), Pipe(2), Socket(7, 2)},
     0,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "fd:7",
     false,
     ConsoleChoice::None,
     true,
     "the drop file's comm type and handle"},
    {"Synchronet Socket with DOOR.SYS and no -l: /dev/null is no line",
     kCommSerial,
     -1,
     {Null(0), Null(1), Pipe(2), Socket(7, 2)},
     0,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     true,
     ConsoleChoice::None,
     true,
     "standard input is /dev/null: no caller can be on it; a host that hands the caller's socket over names it "
     "with -l fd:N (Synchronet: -l fd:%H)"},
    {"Synchronet Socket with DOOR.SYS and -l fd:%H",
     kCommSerial,
     -1,
     {Null(0), Null(1), Pipe(2), Socket(7, 2)},
     0,
     false,
     "fd:7",
     nullptr,
     nullptr,
     0,
     "fd:7",
     false,
     ConsoleChoice::None,
     true,
     "the command line (-l)"},
    {"a named line that is /dev/null",
     kCommSerial,
     -1,
     {Null(0), Null(1), Pipe(2)},
     0,
     false,
     nullptr,
     "stdio",
     nullptr,
     0,
     "stdio",
     true,
     ConsoleChoice::None,
     true,
     "standard input is /dev/null: no caller can be on it"},
    {"ENiGMA stdio: node-pty on 0, 1 and 2, DOOR32.SYS 2 / -1",
     kCommTelnet,
     -1,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kCallerPty)},
     kCallerPty,
     true,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "relays to the caller"},
    {"ENiGMA socket: the door dials back, the pty it still gets is no console",
     kCommTelnet,
     -1,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kCallerPty)},
     kCallerPty,
     true,
     "connect:127.0.0.1:4000",
     nullptr,
     nullptr,
     0,
     "connect:127.0.0.1:4000",
     false,
     ConsoleChoice::None,
     false,
     "the command line (-l)"},
    {"ENiGMA DORINFO: the port's device, and its pty neither console nor notes' place",
     kCommUnknown,
     -1,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kCallerPty)},
     kCallerPty,
     true,
     nullptr,
     nullptr,
     nullptr,
     0,
     "",
     false,
     ConsoleChoice::None,
     false,
     "the port's own device"},
    {"RemoteAccess from the sysop's shell: VELK_COM1 names the socket",
     kCommUnknown,
     -1,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(3, 3)},
     kHostTty,
     false,
     nullptr,
     "fd:3",
     nullptr,
     0,
     "fd:3",
     false,
     ConsoleChoice::Controlling,
     true,
     "VELK_COM1"},
    {"a caller on the sysop's own terminal (stdio from a shell): no console there",
     kCommLocal,
     -1,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty)},
     kHostTty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "the drop file's comm type and handle"},
    {"a local session: DOOR.SYS COM0 with nothing on stdin, the console named",
     kCommLocal,
     -1,
     {Null(0), Pipe(1), Pipe(2)},
     0,
     false,
     nullptr,
     nullptr,
     "/dev/pts/9",
     0x8809,
     "-",
     false,
     ConsoleChoice::Named,
     true,
     "a local session"},
    {"VELK_CONSOLE naming the caller's own pty",
     kCommLocal,
     -1,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Pipe(2)},
     kCallerPty,
     true,
     nullptr,
     nullptr,
     "/dev/pts/3",
     kCallerPty,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "relays to the caller"},
    {"VELK_CONSOLE=none",
     kCommTelnet,
     5,
     {Null(0), Null(1), Pipe(2), Socket(5, 1)},
     kHostTty,
     false,
     nullptr,
     nullptr,
     "none",
     0,
     "fd:5",
     false,
     ConsoleChoice::None,
     true,
     "the drop file's comm type and handle"},
    // WWIV writes DOOR32.SYS with comm type 0 and the caller's socket as the
    // handle in every exec mode; every door it starts inherits that socket.
    {"WWIV STDIO: forkpty, the door leads it, the socket inherited beside it",
     kCommLocal,
     4,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kCallerPty), Socket(4, 5)},
     kCallerPty,
     true,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "the host made for the door (the door leads its session there) and relays to the caller; the drop file's "
     "handle 4 is not taken"},
    {"WWIV DOOR32 (Socket) without -l: wwivd's terminal on 0, 1 and 2, its shell leads it",
     kCommLocal,
     4,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(4, 5)},
     kHostTty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "fd:4",
     false,
     ConsoleChoice::Controlling,
     true,
     "the drop file's handle, a socket (its comm type says local",
     true,
     LeaderHandle::NotHeld},
    {"WWIV DOOR32 (Socket) without -l, wwivd under setsid: /dev/null and its log",
     kCommLocal,
     4,
     {Null(0), Null(1), Log(2), Socket(4, 5)},
     0,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "fd:4",
     false,
     ConsoleChoice::None,
     true,
     "the drop file's handle, a socket"},
    {"WWIV DOOR32 (Socket) with -l telnet:fd:%H",
     kCommLocal,
     4,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(4, 5)},
     kHostTty,
     false,
     "telnet:fd:4",
     nullptr,
     nullptr,
     0,
     "telnet:fd:4",
     false,
     ConsoleChoice::Controlling,
     true,
     "the command line (-l)",
     true,
     LeaderHandle::NotHeld},
    {"WWIV Listen Socket Port with -l connect:127.0.0.1:%Z",
     kCommLocal,
     4,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(4, 5)},
     kHostTty,
     false,
     "connect:127.0.0.1:40123",
     nullptr,
     nullptr,
     0,
     "connect:127.0.0.1:40123",
     false,
     ConsoleChoice::Controlling,
     true,
     "the command line (-l)",
     true,
     LeaderHandle::NotHeld},
    {"WWIV DOOR32 (Socket), a second node: another door's console is on wwivd's terminal",
     kCommLocal,
     4,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(4, 6)},
     kHostTty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "fd:4",
     false,
     ConsoleChoice::None,
     false,
     "the drop file's handle, a socket",
     true,
     LeaderHandle::NotHeld,
     ConsoleLock::Another},
    {"Magicka Stdio through a wrapper without exec: the shell leads the pty and holds the socket",
     kCommTelnet,
     5,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kHostTty), Socket(5, 1)},
     kCallerPty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     true,
     "(its session leader, an ancestor of the door, holds the caller's socket too) and relays to the caller; "
     "the drop file's handle 5 is not taken",
     true,
     LeaderHandle::Held},
    {"WWIV STDIO through a wrapper that changes user: the leader's descriptors cannot be read",
     kCommLocal,
     4,
     {Tty(0, kCallerPty), Tty(1, kCallerPty), Tty(2, kCallerPty), Socket(4, 5)},
     kCallerPty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "the drop file's comm type and handle",
     true,
     LeaderHandle::Unknown},
    {"Magicka without Stdio, started from the sysop's shell: the shell never had the socket",
     kCommTelnet,
     5,
     {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(5, 1)},
     kHostTty,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "fd:5",
     false,
     ConsoleChoice::Controlling,
     true,
     "the drop file's comm type and handle",
     true,
     LeaderHandle::NotHeld},
    {"a handle the door was not given is no line: stdio",
     kCommTelnet,
     9,
     {Socket(0, 4), Socket(1, 4), Pipe(2)},
     0,
     false,
     nullptr,
     nullptr,
     nullptr,
     0,
     "stdio",
     false,
     ConsoleChoice::None,
     false,
     "the drop file's comm type and handle"},
};

// Runs the table through one loop. The checks are EXPECT, so a row that fails does not hide the
// rows after it.
TEST(HandoverDecision, EachHostSituation) {
  for (const Situation& s : kSituations) {
    // Puts the row's name into each failure message; without it a failure would not tell which
    // host broke.
    SCOPED_TRACE(s.name);
    const HandoverDecision d = DecideHandover(FactsOf(s));
    // A local session has no caller, so remote alone is checked and whatever the line says is left
    // open.
    if (std::string(s.line) == "-") {
      EXPECT_FALSE(d.remote);
    } else {
      EXPECT_TRUE(d.remote);
      // An empty line goes with portDevice and a filled one without it, checked in both
      // directions. The next check then wants d.line empty as well.
      EXPECT_EQ(d.portDevice, s.line[0] == 0);
      EXPECT_EQ(std::string(d.line), s.line);
    }
    EXPECT_EQ(d.lineProblem, s.lineProblem) << d.lineProblemReason;
    // The decision explains itself in one of two texts, and the row's flag chooses which one is
    // searched.
    const std::string says = s.lineProblem ? d.lineProblemReason : d.lineSource;
    // The row holds a fragment, not the full sentence: "relays to the caller" matches however the
    // text before it runs. The whole text is printed on failure.
    EXPECT_NE(says.find(s.saysOfTheLine), std::string::npos) << says;
    EXPECT_EQ(d.console, s.console) << d.consoleReason;
    EXPECT_EQ(d.notesToStandardError, s.notesToStderr) << d.notesReason;
    // The sysop is owed a reason even where there is no console or no place for notes, so both
    // texts must be filled in each row.
    EXPECT_NE(d.consoleReason[0], 0);
    EXPECT_NE(d.notesReason[0], 0);
  }
}

// The descriptor a line setting stands for, or -1 when it names none. 0 is a real answer, standard
// input, so a caller must compare with -1 and not test for zero.
TEST(HandoverDecision, SettingDescriptors) {
  EXPECT_EQ(SettingDescriptor("stdio"), 0);
  // The utf8: and telnet: prefixes are passed over, in either order, as the fd:4 case below shows.
  EXPECT_EQ(SettingDescriptor("utf8:telnet:stdio"), 0);
  EXPECT_EQ(SettingDescriptor("fd:12"), 12);
  EXPECT_EQ(SettingDescriptor("telnet:utf8:fd:4"), 4);
  // Without digits there is no descriptor; a parser that took the missing number as 0 would hand
  // back standard input.
  EXPECT_EQ(SettingDescriptor("fd:"), -1);
  // The number must run to the end of the text: "fd:4x" is refused, not read as 4.
  EXPECT_EQ(SettingDescriptor("fd:4x"), -1);
  // Well-formed lines that hold no inherited descriptor give -1 as well, so -1 does not mean that
  // the setting is bad.
  EXPECT_EQ(SettingDescriptor("listen:2323"), -1);
  EXPECT_EQ(SettingDescriptor("/dev/ttyS0"), -1);
  EXPECT_EQ(SettingDescriptor(nullptr), -1);
}

// A terminal any VELK_COM<n> names is a caller's, whichever port it is for
// and whether or not -l wins over it: never the console, automatic or named.
TEST(HandoverDecision, NoConsoleOnATerminalALineSettingNames) {
  // The facts stay the same through the rows: a telnet caller on socket 5 and the sysop's terminal
  // on 0, 1 and 2. The first row shows that the console would be there, so the refusals below it
  // come from the setting alone.
  const struct {
    const char* name;
    const char* lineArgument;
    const char* consoleSetting;
    unsigned long named;  // the terminal VELK_COM2 names, 0 for none
    ConsoleChoice console;
    // A part of consoleReason. It must name VELK_COM2, so that the sysop can tell which setting
    // took the console away.
    const char* says;
  } rows[] = {
      {"nothing names the sysop's terminal", nullptr, nullptr, 0, ConsoleChoice::Controlling,
       "the controlling terminal /dev/pts/3"},
      {"VELK_COM2 names it", nullptr, nullptr, kHostTty, ConsoleChoice::None, "is the line VELK_COM2 names"},
      {"-l wins, VELK_COM2 names it", "fd:5", nullptr, kHostTty, ConsoleChoice::None,
       "is the line VELK_COM2 names"},
      {"VELK_CONSOLE names it", nullptr, "/dev/pts/1", kHostTty, ConsoleChoice::None,
       "VELK_CONSOLE=/dev/pts/1 is the line VELK_COM2 names"},
      {"VELK_CONSOLE names another", nullptr, "/dev/pts/9", kHostTty, ConsoleChoice::Named, "that terminal"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    HandoverFacts f;
    f.commType = kCommTelnet;
    f.handle = 5;
    // Descriptors 0 to 2 are the host's terminal and the door does not lead its session, which
    // makes that terminal a candidate for the console.
    for (const StreamFact& st : {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(5, 1)})
      f.streams[f.streamCount++] = st;
    f.controllingTerminal = kHostTty;
    // Named /dev/pts/3 here, while the setting that means the same terminal says /dev/pts/1. The
    // paths differ, so the refusal has to come from the terminal's number.
    std::snprintf(f.controllingTerminalName, sizeof f.controllingTerminalName, "/dev/pts/3");
    f.lineArgument = r.lineArgument;
    f.consoleSetting = r.consoleSetting;
    // Stands in for looking the path up: /dev/pts/1 is the host's terminal, another path is
    // 0x8809, and no setting is 0.
    f.consoleSettingTerminal =
        r.consoleSetting ? (std::string(r.consoleSetting) == "/dev/pts/1" ? kHostTty : 0x8809) : 0;
    // With nothing named, the count keeps its default and the list of setting terminals is not
    // filled.
    if (r.named) {
      f.settingTerminals[0].terminal = r.named;
      std::snprintf(f.settingTerminals[0].setting, sizeof f.settingTerminals[0].setting, "VELK_COM2");
      f.settingTerminalCount = 1;
    }
    const HandoverDecision d = DecideHandover(f);
    EXPECT_EQ(d.console, r.console) << d.consoleReason;
    EXPECT_NE(std::string(d.consoleReason).find(r.says), std::string::npos) << d.consoleReason;
    // The line stays fd:5 from either source: a terminal that VELK_COM2 names affects the console,
    // not the line of this visit.
    EXPECT_EQ(std::string(d.line), r.lineArgument ? r.lineArgument : "fd:5");
  }
}

// A terminal carries one door's console at a time: another door's lock keeps
// the console off it, automatic or named, and notes off it when standard
// error is that terminal; the console chosen names what to open and lock.
TEST(HandoverDecision, TheConsolesTerminalAndItsLock) {
  // Differs from kHostTty, so a console on the named terminal and notes on standard error never
  // meet in these rows.
  constexpr unsigned long kNamed = 0x8809;
  const struct {
    const char* name;
    const char* consoleSetting;
    // Two locks, as the controlling terminal and the named one can be held by different doors. The
    // row with the controlling one taken and the named one free still gets its console.
    ConsoleLock controllingLock, namedLock;
    ConsoleChoice console;
    const char* path;  // what the visit opens, "" for none
    // lockedOut means that a lock cost the door its console. It is false where the named terminal
    // is free, though the notes are still kept off standard error there, since that is the taken
    // terminal. An unusable lock costs the console but not the notes.
    bool lockedOut, notesToStderr;
    const char* says;
  } rows[] = {
      {"free", nullptr, ConsoleLock::Free, ConsoleLock::Free, ConsoleChoice::Controlling, "/dev/tty", false,
       true, "VELK_CONSOLE unset: the controlling terminal /dev/pts/3"},
      {"another door's console there", nullptr, ConsoleLock::Another, ConsoleLock::Free, ConsoleChoice::None,
       "", true, false,
       "the controlling terminal /dev/pts/3 carries another door's console now, so no local console"},
      {"its lock cannot be opened", "auto", ConsoleLock::Unusable, ConsoleLock::Free, ConsoleChoice::None, "",
       true, true, "has a console lock this door cannot open"},
      {"named, free, the controlling terminal taken", "/dev/pts/9", ConsoleLock::Another, ConsoleLock::Free,
       ConsoleChoice::Named, "/dev/pts/9", false, false, "VELK_CONSOLE=/dev/pts/9: that terminal"},
      {"named, another door's console there", "/dev/pts/9", ConsoleLock::Free, ConsoleLock::Another,
       ConsoleChoice::None, "", true, true,
       "VELK_CONSOLE=/dev/pts/9 carries another door's console now; no local console"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    HandoverFacts f;
    f.commType = kCommLocal;
    f.handle = 4;
    for (const StreamFact& st : {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty), Socket(4, 5)})
      f.streams[f.streamCount++] = st;
    f.controllingTerminal = kHostTty;
    std::snprintf(f.controllingTerminalName, sizeof f.controllingTerminalName, "/dev/pts/3");
    f.consoleSetting = r.consoleSetting;
    // A path has a terminal number; "auto" and an unset value have none and fall to the
    // controlling terminal.
    f.consoleSettingTerminal = r.consoleSetting && r.consoleSetting[0] == '/' ? kNamed : 0;
    f.controllingLock = r.controllingLock;
    f.namedLock = r.namedLock;
    const HandoverDecision d = DecideHandover(f);
    EXPECT_EQ(d.console, r.console) << d.consoleReason;
    // For the controlling terminal the path to open is /dev/tty, while the reason shows its name,
    // /dev/pts/3.
    EXPECT_EQ(std::string(d.consolePath), r.path);
    // The number has to follow the choice: 0 without a console, kNamed for a named one, and
    // otherwise the host's terminal. A number left over after a refusal would fail here.
    EXPECT_EQ(d.consoleTerminal, r.console == ConsoleChoice::None    ? 0
                                 : r.console == ConsoleChoice::Named ? kNamed
                                                                     : kHostTty);
    EXPECT_EQ(d.consoleLockedOut, r.lockedOut);
    EXPECT_EQ(d.notesToStandardError, r.notesToStderr) << d.notesReason;
    EXPECT_NE(std::string(d.consoleReason).find(r.says), std::string::npos) << d.consoleReason;
    // Locks have no say in the line: socket 4 is taken in each row, even with comm type local.
    EXPECT_EQ(std::string(d.line), "fd:4");
  }
}

// The manual's viewer has no caller: its own terminal is its console even
// where it leads the session there, and no line is chosen.
TEST(HandoverDecision, AProgramWithNoCallerTakesItsOwnTerminal) {
  HandoverFacts f;
  // Comm type and handle keep their defaults, as there is no drop file behind this program.
  f.noCaller = true;
  for (const StreamFact& st : {Tty(0, kHostTty), Tty(1, kHostTty), Tty(2, kHostTty)})
    f.streams[f.streamCount++] = st;
  f.controllingTerminal = kHostTty;
  // With a caller this same fact would make the terminal the caller's line and rule the console
  // out. noCaller has to be weighed before it.
  f.leadsSession = true;
  std::snprintf(f.controllingTerminalName, sizeof f.controllingTerminalName, "/dev/pts/3");
  HandoverDecision d = DecideHandover(f);
  EXPECT_FALSE(d.remote);
  // Not remote and no line text either, so nothing is left for a driver to open.
  EXPECT_EQ(d.line[0], 0);
  EXPECT_EQ(d.console, ConsoleChoice::Controlling) << d.consoleReason;
  EXPECT_TRUE(d.notesToStandardError) << d.notesReason;
  // A terminal a VELK_COM<n> gives to a caller is no console for it either.
  f.settingTerminals[0].terminal = kHostTty;
  std::snprintf(f.settingTerminals[0].setting, sizeof f.settingTerminals[0].setting, "VELK_COM1");
  f.settingTerminalCount = 1;
  // Decided again from the same facts with one setting added, so the change from Controlling to
  // None comes from that setting.
  d = DecideHandover(f);
  EXPECT_EQ(d.console, ConsoleChoice::None) << d.consoleReason;
}

}  // namespace
