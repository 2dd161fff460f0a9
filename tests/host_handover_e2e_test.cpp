// End to end: the door started as today's Linux BBS hosts start it, each
// hand-over made as the host makes it: DOOR32.SYS naming an inherited socket,
// DOOR.SYS local and remote, a connect-back port, a pty that is the door's
// controlling terminal, the command line's drop file, node and directories.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/time.h>

#include <regex>

#include "e2e_support.h"
#include "loopback.h"
#include "run_program.h"

namespace {

// DOOR32.SYS: comm type, handle, speed, software, record, real name, alias,
// security, minutes, emulation, node.
std::string Door32(const std::string& commType, const std::string& handle,
                   const std::string& alias = "Night Hawk", const std::string& node = "1",
                   const std::string& end = "\n") {
  const std::string lines[] = {commType, handle, "38400", "Test BBS 3.20", "7", "Alex Caller", alias, "100",
                               "45",     "1",    node};
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// DOOR.SYS of 36 lines: COM port, speed, node, real name (10), alias (36).
std::string DoorSys(const std::string& com, const std::string& alias = "Door Sys Hawk") {
  std::vector<std::string> lines(36, "");
  lines[0] = com;
  lines[1] = "19200";
  lines[2] = "8";
  lines[3] = "2";
  lines[9] = "Alex Caller";
  lines[10] = "Testville";
  lines[14] = "100";
  lines[17] = "2700";
  lines[18] = "45";
  lines[19] = "GR";
  lines[34] = "Pat Sysop";
  lines[35] = alias;
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A node of a host that writes no RemoteAccess records: no EXITINFO.BBS, no
// Config.RA, no DORINFO1.DEF.
struct HostNode : Node {
  HostNode() {
    ::unlink((node + "/DORINFO1.DEF").c_str());
    ::unlink((node + "/EXITINFO.BBS").c_str());
    ::unlink((host + "/CONFIG.RA").c_str());
  }
};

const std::string kSavePrompt = "[(S)ave -=- (A)bort]";
const std::string kSignPrompt = "Do you wish to use your (N)ame";

// From the menu: one line typed, saved under the signature key; back at the menu.
void WriteMessage(Door& door, const std::string& text, char signature) {
  door.Send("e");
  ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
  door.Type(text);
  door.Send("\x1B");
  ASSERT_TRUE(door.WaitForText(kSavePrompt));
  door.Send("s");
  ASSERT_TRUE(door.WaitForText(kSignPrompt));
  door.Send(std::string(1, signature));
  ASSERT_TRUE(door.WaitForText("Saving Message"));
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
}

TEST(HostHandover, Door32SocketHandleIsTheCallersLineWithoutVelkCom) {
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
  Door door(node, false, {"VELK_COM1"});
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  // Telnet stays off on an inherited socket: not one IAC reached the caller.
  EXPECT_EQ(door.received.find('\xFF'), std::string::npos);
  // The alias signs "H"; no EXITINFO.BBS was asked for; the node directory
  // holds the message files.
  WriteMessage(door, "From the socket.", 'H');
  EXPECT_NE(TakeFile(node.node + "/VELK.ASC").find("Night Hawk Blerts.."), std::string::npos);
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(door.Stderr(), "");
}

TEST(HostHandover, TheSysopsLineWinsOverTheDropFilesHandle) {
  {
    // The command line over VELK_COM1 (which names nothing usable).
    HostNode node;
    PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
    Door door(node, false, {"VELK_COM1=fd:9"}, {}, {"-l", "fd:3", node.node});
    ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  }
  {
    // VELK_COM1 over the drop file's handle: stdio, which is /dev/null here,
    // so no line: the sysop hears why, and the socket hears nothing.
    HostNode node;
    PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
    Door door(node, false, {"VELK_COM1=stdio"});
    EXPECT_EQ(door.WaitExit(5000), 1);
    EXPECT_EQ(door.received, "");
    const std::string err = door.Stderr();
    EXPECT_NE(err.find("COM1, VELK_COM1=stdio: standard input is /dev/null: no caller can be on it"),
              std::string::npos)
        << err;
  }
}

TEST(HostHandover, ARawTelnetSocketIsSwitchedOnByTheCommandLine) {
  // Magicka (Stdio = false) and WWIV (none) pass the raw telnet socket: with
  // telnet on, a telnet command is no key; without, its bytes are keys.
  for (bool telnet : {true, false}) {
    SCOPED_TRACE(telnet ? "telnet:fd:3" : "the default");
    HostNode node;
    PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
    std::vector<std::string> args = {node.node};
    if (telnet) args = {"-l", "telnet:fd:3", node.node};
    Door door(node, false, {"VELK_COM1"}, {}, args);
    ASSERT_TRUE(door.WaitForText("P R O U D L Y")) << door.Stderr();
    door.Send("\xFF\xF1");  // IAC NOP
    const bool menu = door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }, 800);
    EXPECT_EQ(menu, !telnet);
  }
}

TEST(HostHandover, Door32HandleNotOpenOrLocalMeansTheCallerIsOnStdio) {
  for (const char* handover : {"2\n9", "2\n-1", "1\njunk", "2\n0"}) {
    SCOPED_TRACE(handover);
    HostNode node;
    const std::string type(handover, 1), handle(handover + 2);
    PutFile(node.node + "/DOOR32.SYS", Door32(type, handle));
    Door door(node, false, {"VELK_COM1"}, [] {
      ::dup2(3, 0);
      ::dup2(3, 1);
      ::close(3);
    });
    ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  }
}

TEST(HostHandover, ALocalDoor32OnAPtyThatIsTheControllingTerminal) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  // Synchronet's Standard mode and WWIV's stdio mode: forkpty, comm type 0,
  // and no VELK_CONSOLE: the caller's pty is never the console.
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("0", "-1"));
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string slave = ::ptsname(master);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ::ioctl(master, TIOCSWINSZ, &ws);
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE"}, [&] {
    const int fd = ::open(slave.c_str(), O_RDWR);
    ::ioctl(fd, TIOCSCTTY, 0);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::close(fd);
    ::close(3);
  });
  door.AdoptCaller(master);
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(door.received.find("Node1"), std::string::npos);
  EXPECT_EQ(door.received.find("Initializing"), std::string::npos);
  EXPECT_EQ(door.received.find("\x1B[?1049"), std::string::npos);  // no curses screen
}

TEST(HostHandover, DoorSysRemoteAndLocal) {
  {
    // COM1 on the line VELK_COM1 names; the alias of line 36 signs "H".
    HostNode node;
    PutFile(node.node + "/DOOR.SYS", DoorSys("COM1:"));
    Door door(node);
    ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
    WriteMessage(door, "Door dot sys.", 'H');
    EXPECT_NE(TakeFile(node.node + "/VELK.ASC").find("Door Sys Hawk Blerts.."), std::string::npos);
  }
  {
    // COM0: with nothing on standard input: a local session on the console.
    HostNode node;
    PutFile(node.node + "/DOOR.SYS", DoorSys("COM0:"));
    Door door(node, /*withConsole=*/true, {"VELK_COM1"});
    ASSERT_TRUE(door.WaitFor([&] { return door.console.Shows("P R O U D L Y"); })) << door.Stderr();
    EXPECT_EQ(door.received, "");
  }
}

TEST(HostHandover, AConnectBackPortFromTheCommandLine) {
  // ENiGMA's socket mode and WWIV's sock_port: the host listens, the door dials.
  int portNumber = 0;
  const int listener = ListenOnLoopback(&portNumber);
  ASSERT_GE(listener, 0);
  const std::string port = std::to_string(portNumber);

  HostNode node;
  const std::string dropDir = node.dir / "drop";
  ::mkdir(dropDir.c_str(), 0755);
  PutFile(dropDir + "/door32.sys", Door32("0", "-1", "Night Hawk", "2", "\r\n"));
  Door door(node, false, {"VELK_COM1"}, {},
            {"-n", "2", "-l", "connect:127.0.0.1:" + port, dropDir + "/door32.sys"});
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1) << door.Stderr();
  door.AdoptCaller(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  ::close(listener);
  ASSERT_TRUE(ReachMenu(door));
  EXPECT_EQ(door.received.find('\xFF'), std::string::npos);
  // The drop file's directory is the node directory: the message lands there.
  WriteMessage(door, "Dialled back.", 'H');
  EXPECT_NE(TakeFile(dropDir + "/VELK.ASC").find("Night Hawk Blerts.."), std::string::npos);
}

TEST(HostHandover, TextFilesDirectoryFromVelkTextdirOrTheCommandLine) {
  for (bool byArgument : {false, true}) {
    SCOPED_TRACE(byArgument ? "-t" : "VELK_TEXTDIR");
    HostNode node;
    PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
    std::vector<std::string> env = {"VELK_COM1"};
    std::vector<std::string> args = {node.node};
    if (byArgument)
      args.insert(args.begin(), {"-t", node.txt});
    else
      env.push_back("VELK_TEXTDIR=" + node.txt);
    Door door(node, false, env, {}, args);
    ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
    WriteMessage(door, "Shared by the nodes.", 'N');
    EXPECT_NE(TakeFile(node.txt + "/VELK.ASC").find("Alex Caller Blerts.."), std::string::npos);
    EXPECT_EQ(node.dir.Names("node").count("VELK.ASC"), 0u);
  }
}

TEST(HostHandover, TheNodeNumberPicksTheHostsDorinfoName) {
  // ENiGMA names node 10's file DORINFO0.DEF; the node shows on the status bar.
  Node node;
  ::rename((node.node + "/DORINFO1.DEF").c_str(), (node.node + "/dorinfo0.def").c_str());
  Door door(node, /*withConsole=*/true, {}, {}, {"-n", "10", node.node});
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  EXPECT_TRUE(door.WaitFor([&] { return door.console.Shows("Node10"); }));
}

TEST(HostHandover, ARemoteAccessNodeIsUnchangedByOtherDropFilesBesideIt) {
  // The same visit with and without a stale DOOR32.SYS and DOOR.SYS beside
  // DORINFO1.DEF and EXITINFO.BBS: byte for byte the same.
  std::string bytes[2], stored[2];
  for (int stale = 0; stale < 2; ++stale) {
    Node node;
    if (stale) {
      PutFile(node.node + "/DOOR32.SYS", Door32("2", "3", "Stale Hawk"));
      PutFile(node.node + "/DOOR.SYS", DoorSys("COM2:", "Stale"));
    }
    Door door(node);
    ASSERT_TRUE(ReachMenu(door));
    WriteMessage(door, "Same as ever.", 'H');
    door.Send("q");
    EXPECT_EQ(door.WaitExit(8000), 0);
    bytes[stale] = door.received;
    stored[stale] = TakeFile(node.txt + "/VELK.ANS") + TakeFile(node.txt + "/VELK.ASC");
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_EQ(stored[0], stored[1]);
  EXPECT_NE(stored[0].find("Night Owl Blerts.."), std::string::npos);
}

TEST(HostHandover, OnlyADorinfoNodeWithoutExitinfoSaysSoAlsoOnStderr) {
  Node node;
  ::unlink((node.node + "/EXITINFO.BBS").c_str());
  Door door(node);
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(door.received, "");
  EXPECT_EQ(door.Stderr(), "velkdoor: System Configures Incorrectly, Cannot Open \"EXITINFO.BBS\": " +
                               node.node + "/EXITINFO.BBS: No such file or directory\n");
}

TEST(HostHandover, ANamedPathWithoutADropFileIsToldOnStderr) {
  HostNode node;
  Door door(node, false, {}, {}, {node.dir / "nowhere"});
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(door.received, "");
  EXPECT_NE(door.Stderr().find("no drop file"), std::string::npos);
}

// --- The hosts as they were seen to run the door --------------------------------

// A pty as a host makes it for the door: 80 x 25, the master kept here.
struct HostPty {
  int master = -1;
  std::string slave;
  HostPty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &ws);
  }
  // In the child (which the harness has made a session leader): the pty
  // becomes its controlling terminal, on standard input and output.
  std::function<void()> AsSessionOnStdio() const {
    const std::string path = slave;
    return [path] {
      const int fd = ::open(path.c_str(), O_RDWR);
      ::ioctl(fd, TIOCSCTTY, 0);
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      if (fd > 3) ::close(fd);
    };
  }
};

// ENiGMA's node-pty: the pty on standard error too.
std::function<void()> OnAllThree(const std::function<void()>& session) {
  return [session] {
    session();
    ::dup2(1, 2);
  };
}

std::size_t Count(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// Magicka's Stdio mode: the door leads its session on a pty Magicka relays,
// and DOOR32.SYS names the raw telnet socket, which the door inherits. The
// caller's stream is the pty: the title once, and not a byte of a console.
TEST(RealHosts, MagickaStdioDrawsOnlyTheCallersPictureOnItsPty) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
  HostPty pty;
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE", "RA"}, pty.AsSessionOnStdio(), {node.node});
  const int socket = ::dup(door.CallerFd());
  door.AdoptCaller(pty.master);
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(Count(door.received, "P R O U D L Y"), 1u);
  for (const char* console : {"\x1B[1;24r", "\x1B[?1049", "Node1", "Initializing", "\xE2\x96"})
    EXPECT_EQ(door.received.find(console), std::string::npos) << testing::PrintToString(std::string(console));
  // The socket heard nothing: the host relays the pty, not the socket.
  char byte;
  EXPECT_LE(::recv(socket, &byte, 1, MSG_DONTWAIT), 0);
  ::close(socket);

  // --check, started the same way, says the same.
  HostPty checkPty;
  Door check(node, false, {"VELK_COM1", "VELK_CONSOLE", "RA"}, checkPty.AsSessionOnStdio(),
             {"--check", node.node});
  check.AdoptCaller(checkPty.master);
  EXPECT_EQ(check.WaitExit(5000), 0) << check.received;
  EXPECT_NE(check.received.find("line: COM1, stdio from standard input, the terminal /dev/pts/"),
            std::string::npos)
      << check.received;
  EXPECT_NE(check.received.find("relays to the caller; the drop file's handle 3 is not taken"),
            std::string::npos)
      << check.received;
  EXPECT_NE(check.received.find("the caller's path, so no local console"), std::string::npos)
      << check.received;
  EXPECT_NE(check.received.find("A visit would work."), std::string::npos) << check.received;
}

// Synchronet's Standard I/O mode: forkpty, TERM=pc3, and standard error a pipe
// it sends on to the caller. The pipe carries nothing during the visit: not
// the console that cannot start, not a note (the text-files problem goes to
// the visit log).
TEST(RealHosts, SynchronetStandardSaysNothingOnTheStandardErrorPipe) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("0", "-1"));
  const std::string log = node.dir / "visits.log";
  HostPty pty;
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE", "TERM=pc3", "VELK_LOG=" + log}, pty.AsSessionOnStdio(),
            {"-t", node.dir / "no-such-dir", node.node});
  door.AdoptCaller(pty.master);
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(door.Stderr(), "");
  EXPECT_EQ(door.received.find('\0'), std::string::npos);
  EXPECT_NE(TakeFile(log).find("the text-files directory"), std::string::npos);

  // --check, started the same way, says the same, and nothing on the pipe.
  HostPty checkPty;
  Door check(node, false, {"VELK_COM1", "VELK_CONSOLE", "TERM=pc3", "RA"}, checkPty.AsSessionOnStdio(),
             {"--check", node.node});
  check.AdoptCaller(checkPty.master);
  EXPECT_EQ(check.WaitExit(5000), 0) << check.received;
  EXPECT_NE(check.received.find("line: COM1, stdio from standard input, the terminal /dev/pts/"),
            std::string::npos)
      << check.received;
  EXPECT_NE(check.received.find("the caller's path, so no local console"), std::string::npos)
      << check.received;
  EXPECT_NE(
      check.received.find("ok       notes: the caller is on standard input and output and standard error "
                          "is a pipe the host may send on to the caller: notes go to the visit log only; "
                          "VELK_LOG is not set, so a visit or logon show that stops, or meets a file error, "
                          "writes why to " +
                          node.node + "/velkdoor-stops.log"),
      std::string::npos)
      << check.received;
  EXPECT_EQ(check.Stderr(), "");
  // A host that drops the door's last lines still leaves the verdict.
  const std::string kept = TakeFile(node.node + "/velkdoor-check.txt");
  EXPECT_NE(kept.find("\nok       notes: "), std::string::npos) << kept;
  EXPECT_TRUE(kept.ends_with("\nA visit would work.\n")) << kept;
}

// The same mode as a sysop sets it up, VELK_LOG unset: the text-files
// directory's problem is not lost. It reaches neither the pipe nor the
// caller, but the trace beside the drop file (the text-files directory is the
// one that is missing).
TEST(RealHosts, SynchronetStandardKeepsAStopsTraceWithoutTheVisitLog) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("0", "-1"));
  HostPty pty;
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE", "TERM=pc3", "VELK_LOG"}, pty.AsSessionOnStdio(),
            {"-t", node.dir / "no-such-dir", node.node});
  door.AdoptCaller(pty.master);
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(door.Stderr(), "");
  EXPECT_EQ(door.received.find("text-files directory"), std::string::npos);
  const std::string trace = TakeFile(node.node + "/velkdoor-stops.log");
  EXPECT_NE(trace.find(": note \"the text-files directory"), std::string::npos) << trace;
  EXPECT_NE(trace.find(": end reason=\"quit\" exit=0\n"), std::string::npos) << trace;
}

// ENiGMA with a DORINFO entry: no EXITINFO.BBS, so the visit stops early. The
// pty on 0, 1 and 2 is the caller's: neither the console's stop line nor the
// sysop's note (with the host's Linux path) reaches it; the log has the stop.
TEST(RealHosts, EnigmaDorinfoEarlyStopSaysNothingOnTheCallersPty) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  Node node;
  ::unlink((node.node + "/EXITINFO.BBS").c_str());
  const std::string log = node.dir / "visits.log";
  HostPty pty;
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE", "VELK_LOG=" + log}, OnAllThree(pty.AsSessionOnStdio()),
            {node.node});
  door.AdoptCaller(pty.master);
  EXPECT_EQ(door.WaitExit(5000), 0);
  EXPECT_EQ(door.received, "");
  EXPECT_NE(TakeFile(log).find("System Configures Incorrectly"), std::string::npos);

  // --check the same way: the port's own device, and no console on that pty.
  HostPty checkPty;
  Door check(node, false, {"VELK_COM1", "VELK_CONSOLE"}, OnAllThree(checkPty.AsSessionOnStdio()),
             {"--check", node.node});
  check.AdoptCaller(checkPty.master);
  check.WaitExit(5000);
  EXPECT_NE(check.received.find("line: COM1, the port's own device (VELK_COM1 not set)"), std::string::npos)
      << check.received;
  EXPECT_NE(check.received.find("the caller's path, so no local console"), std::string::npos)
      << check.received;
}

// Synchronet's Socket mode: DOOR32.SYS names its passthru socket, standard
// input and output are /dev/null. --check names the descriptor the visit takes.
TEST(RealHosts, SynchronetSocketCheckNamesTheInheritedDescriptor) {
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("2", "3", "Night Hawk", "1", "\n"));
  // The host's socket on descriptor 3, open across exec.
  const ProgramRun run = RunProgram(node.program, {"--check", node.node},
                                    {"PATH=/usr/bin:/bin", "VELK_CONSOLE=none", "VELK_TEXTDIR=" + node.txt},
                                    node.node, 5000, [] {
                                      int sv[2];
                                      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0 && sv[0] != 3)
                                        ::dup2(sv[0], 3);
                                    });
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(
      run.out.find("line: COM1, fd:3 from the drop file's comm type and handle: descriptor 3 (a socket)"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(
                "ok       notes: to standard error: standard error (a pipe) is apart from the caller's line"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("A visit would work."), std::string::npos) << run.out;
}

// Synchronet's Socket mode with a DOOR.SYS entry and no -l: standard input is
// /dev/null, which is no caller's line. The visit says why on the sysop's
// side and ends as a line that cannot be opened; --check calls it a problem
// and names the mend.
TEST(RealHosts, DoorSysWithStandardInputDevNullIsNoLine) {
  HostNode node;
  PutFile(node.node + "/DOOR.SYS", DoorSys("COM1:"));
  const std::string log = node.dir / "visits.log";
  Door door(node, false, {"VELK_COM1", "VELK_LOG=" + log}, {}, {node.node});
  EXPECT_EQ(door.WaitExit(5000), 1);
  EXPECT_EQ(door.received, "");
  const std::string err = door.Stderr();
  EXPECT_NE(err.find("COM1, stdio from the drop file's comm type and handle: standard input is /dev/null: no "
                     "caller can be on it; a host that hands the caller's socket over names it with -l fd:N "
                     "(Synchronet: -l fd:%H)"),
            std::string::npos)
      << err;
  EXPECT_NE(TakeFile(log).find("the caller's line could not be opened"), std::string::npos);

  const ProgramRun run = RunProgram(node.program, {"--check", node.node},
                                    {"PATH=/usr/bin:/bin", "VELK_CONSOLE=none"}, node.node);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(
      run.out.find("PROBLEM  line: COM1, stdio from the drop file's comm type and handle: standard input is "
                   "/dev/null"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("-l fd:%H"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("A visit would work."), std::string::npos) << run.out;
}

// Two drop files in one node directory, of two callers: Synchronet rewrites
// only the entry's own kind. The visit reads the one written last, and signs
// with that caller's name; --check lists both with their ages.
TEST(RealHosts, TheDropFileWrittenLastIsTheVisits) {
  for (bool door32Newer : {false, true}) {
    SCOPED_TRACE(door32Newer ? "DOOR32.SYS written last" : "DOOR.SYS written last");
    HostNode node;
    std::string door32 = Door32("2", "3");
    door32.replace(door32.find("Alex Caller"), 11, "Stale Other");
    PutFile(node.node + "/DOOR32.SYS", door32);
    PutFile(node.node + "/DOOR.SYS", DoorSys("COM1:"));
    const std::string older = node.node + (door32Newer ? "/DOOR.SYS" : "/DOOR32.SYS");
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 2 * 3600 + 5 * 60;
    times[1] = times[0];
    ASSERT_EQ(::utimes(older.c_str(), times), 0);

    Door door(node, false, {}, {}, {node.node});
    ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
    WriteMessage(door, "Whose name?", 'N');
    const std::string stored = TakeFile(node.node + "/VELK.ASC");
    EXPECT_NE(stored.find(door32Newer ? "Stale Other Blerts.." : "Alex Caller Blerts.."), std::string::npos)
        << stored;

    const ProgramRun run =
        RunProgram(node.program, {"--check", node.node},
                   {"PATH=/usr/bin:/bin", "VELK_CONSOLE=none", "VELK_COM1=fd:1"}, node.node);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::regex listed(door32Newer
                                ? "\nnote     drop files: DOOR32\\.SYS written [0-9]+ s ago, DOOR\\.SYS "
                                  "written 2 h 05 min ago; a visit reads DOOR32\\.SYS: the one written last"
                                : "\nnote     drop files: DOOR32\\.SYS written 2 h 05 min ago, DOOR\\.SYS "
                                  "written [0-9]+ s ago; a visit reads DOOR\\.SYS: the one written last");
    EXPECT_TRUE(std::regex_search(run.out, listed)) << run.out;
  }
}

// --- One terminal, the sessions on it, and the doors drawing there --------------

// In the child (which the harness has made a session leader): the pty becomes
// the session's terminal on standard input and output, and the door runs in a
// child of the leader, as under a shell. keepSocket: the leader keeps the
// caller's socket on descriptor 3, as a wrapper script that did not exec the
// door does; else it lets go of it, as the shell that started a host (wwivd)
// never had it.
std::function<void()> UnderALeader(const HostPty& pty, bool keepSocket) {
  const std::string path = pty.slave;
  return [path, keepSocket] {
    const int fd = ::open(path.c_str(), O_RDWR);
    ::ioctl(fd, TIOCSCTTY, 0);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    if (fd > 3) ::close(fd);
    const pid_t door = ::fork();
    if (door == 0) return;  // on to the door
    if (!keepSocket)
      for (int other = 3; other < 256; ++other) ::close(other);  // every copy of the socket
    int status = 0;
    ::waitpid(door, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  };
}

// The line --check names and its console line.
std::string CheckLine(const std::string& out, const std::string& part) {
  const std::size_t at = out.find(part + ": ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// A wrapper script without exec in Magicka's Stdio mode: a shell leads the
// relayed pty and the door is its child; DOOR32.SYS names the raw socket the
// shell was handed too. One picture on the pty, none on the socket, no
// console drawn over it; --check says so.
TEST(RealHosts, AWrapperWithoutExecStillGivesOnePictureOnThePty) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("2", "3"));
  HostPty pty;
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE", "RA"}, UnderALeader(pty, true), {node.node});
  const int socket = ::dup(door.CallerFd());
  door.AdoptCaller(pty.master);
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(Count(door.received, "P R O U D L Y"), 1u);
  for (const char* console : {"\x1B[1;24r", "Node1", "Initializing", "\xE2\x96"})
    EXPECT_EQ(door.received.find(console), std::string::npos) << testing::PrintToString(std::string(console));
  char byte;
  EXPECT_LE(::recv(socket, &byte, 1, MSG_DONTWAIT), 0);
  ::close(socket);

  HostPty checkPty;
  Door check(node, false, {"VELK_COM1", "VELK_CONSOLE", "RA"}, UnderALeader(checkPty, true),
             {"--check", node.node});
  check.AdoptCaller(checkPty.master);
  EXPECT_EQ(check.WaitExit(5000), 0) << check.received;
  EXPECT_NE(CheckLine(check.received, "line").find("stdio from standard input, the terminal /dev/pts/"),
            std::string::npos)
      << check.received;
  EXPECT_NE(check.received.find("holds the caller's socket too) and relays to the caller"), std::string::npos)
      << check.received;
  EXPECT_NE(CheckLine(check.received, "console").find("the caller's path, so no local console"),
            std::string::npos)
      << check.received;
}

// WWIV's DOOR32 (Socket) mode without -l: DOOR32.SYS says comm type 0 with
// the caller's socket as the handle, and standard input and output are
// wwivd's own terminal, which a shell that never had the socket leads. The
// caller gets the visit on the socket; that terminal is the console.
TEST(RealHosts, WwivsSocketWithCommTypeZeroIsTheCallersLine) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("0", "3"));
  HostPty pty;
  Door door(node, false, {"VELK_COM1", "VELK_CONSOLE", "RA", "VELK_TEXTDIR=" + node.txt},
            UnderALeader(pty, false), {node.node});
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  std::string terminal;
  for (auto end = E2eClock::now() + std::chrono::seconds(3);
       E2eClock::now() < end && terminal.find(" TL: ") == std::string::npos;) {
    pollfd p = {pty.master, POLLIN, 0};
    char buf[4096];
    if (::poll(&p, 1, 50) > 0)
      if (const ssize_t r = ::read(pty.master, buf, sizeof buf); r > 0)
        terminal.append(buf, static_cast<std::size_t>(r));
  }
  // The status bar on wwivd's terminal, the title once on the socket.
  EXPECT_NE(terminal.find(" TL: "), std::string::npos) << testing::PrintToString(terminal);
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(Count(door.received, "P R O U D L Y"), 1u);

  HostPty checkPty;
  const ProgramRun check =
      RunProgram(node.program, {"--check", node.node}, {"PATH=/usr/bin:/bin", "VELK_TEXTDIR=" + node.txt},
                 node.node, 5000, [&checkPty] {
                   int sv[2];
                   if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0 && sv[0] != 3) ::dup2(sv[0], 3);
                   const int fd = ::open(checkPty.slave.c_str(), O_RDWR | O_NOCTTY);
                   ::dup2(fd, 0);
                 });
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(CheckLine(check.out, "line")
                .find("fd:3 from the drop file's handle, a socket (its comm type says "
                      "local"),
            std::string::npos)
      << check.out;
}

// Two nodes' doors with one terminal for their console: the first to draw has
// it; the second draws nothing there, leaves its modes alone and says why
// (and --check says the same while the first runs); the first gives the
// terminal back as it found it.
TEST(HostHandover, TwoDoorsOnOneTerminalDrawOneConsole) {
  Node first, second;
  Door a(first, true);
  ASSERT_TRUE(ReachMenu(a)) << a.Stderr();
  const std::string tty = a.ConsolePath();
  const int watch = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(watch, 0);
  termios modes;
  ASSERT_EQ(::tcgetattr(watch, &modes), 0);
  EXPECT_FALSE(modes.c_lflag & ICANON);  // the first door's raw mode
  const std::size_t titles = Count(a.consoleBytes, "P R O U D L Y");

  const std::string busy = "VELK_CONSOLE=" + tty + " carries another door's console now; no local console";
  {
    Door b(second, false, {"VELK_CONSOLE=" + tty});
    ASSERT_TRUE(ReachMenu(b)) << b.Stderr();
    const ProgramRun check =
        RunProgram(second.program, {"--check"},
                   {"PATH=/usr/bin:/bin", "RA=" + second.host, "VELK_CONSOLE=" + tty}, second.node, 5000);
    EXPECT_NE(CheckLine(check.out, "console").find(busy), std::string::npos) << check.out;
    b.Send("q");
    EXPECT_EQ(b.WaitExit(8000), 0);
    EXPECT_NE(b.Stderr().find(busy), std::string::npos) << b.Stderr();
  }
  a.Quiet(300);
  EXPECT_EQ(Count(a.consoleBytes, "P R O U D L Y"), titles);
  ASSERT_EQ(::tcgetattr(watch, &modes), 0);
  EXPECT_FALSE(modes.c_lflag & ICANON);  // not "restored" to the first door's raw modes by the second
  a.Send("q");
  EXPECT_EQ(a.WaitExit(8000), 0);
  ASSERT_EQ(::tcgetattr(watch, &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  ::close(watch);

  // Once the first has ended, the next door has the console.
  Door c(second, false, {"VELK_CONSOLE=" + tty});
  ASSERT_TRUE(ReachMenu(c)) << c.Stderr();
  c.Send("q");
  EXPECT_EQ(c.WaitExit(8000), 0);
  EXPECT_EQ(c.Stderr().find("another door's console"), std::string::npos) << c.Stderr();
}

// A local session with one pty named by VELK_CONSOLE and by VELK_COM2: the
// visit's note and --check's console line are the same words, the decision's.
TEST(HostHandover, TheConsoleRefusedInTheSameWordsByTheVisitAndCheck) {
  HostNode node;
  PutFile(node.node + "/DOOR32.SYS", Door32("0", "-1"));
  HostPty pty;
  const std::vector<std::string> env = {"VELK_CONSOLE=" + pty.slave, "VELK_COM2=" + pty.slave,
                                        "VELK_TEXTDIR=" + node.txt};
  const std::string words = "VELK_CONSOLE=" + pty.slave + " is the line VELK_COM2 names; no local console";
  std::string err;
  {
    std::vector<std::string> visitEnv = env;
    visitEnv.push_back("VELK_COM1");
    Door door(node, false, visitEnv, {}, {node.node});
    for (auto end = E2eClock::now() + std::chrono::seconds(3);
         E2eClock::now() < end && err.find(words) == std::string::npos;)
      err += door.Stderr(), ::usleep(20000);
  }
  EXPECT_NE(err.find("velkdoor: " + words), std::string::npos) << err;
  std::vector<std::string> checkEnv = {"PATH=/usr/bin:/bin"};
  checkEnv.insert(checkEnv.end(), env.begin(), env.end());
  const ProgramRun check = RunProgram(node.program, {"--check", node.node}, checkEnv, node.node, 5000);
  EXPECT_EQ(CheckLine(check.out, "console"), "console: " + words) << check.out;
}

}  // namespace
