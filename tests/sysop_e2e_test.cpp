// The sysop's side through the real programs: the visit log, the notes on
// standard error, the exit codes.
#include <netinet/in.h>
#include <pty.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <regex>
#include <sstream>
#include <thread>

#include "dosfiles/dos_files.h"
#include "e2e_support.h"
#include "lock_holder.h"
#include "pty_program.h"
#include "run_program.h"
#include "wwiv_drop_files.h"

namespace {

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = TakeFile(path);
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size()) lines.push_back("<no line end>" + text.substr(at));
  return lines;
}

const std::regex kLogLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d velkdoor\[\d+\] (?:node \d+|sysop): (start|saved|end|note|error|cleared) .*)");

std::vector<std::string> Events(const std::vector<std::string>& lines, const std::string& event) {
  std::vector<std::string> found;
  std::smatch m;
  for (const std::string& l : lines)
    if (std::regex_match(l, m, kLogLine) && m[1] == event) found.push_back(l);
  return found;
}

// Types a message of lines, each sent whole, and waits for the sign-off question.
bool TypeMessage(Door& door, const std::vector<std::string>& lines) {
  if (!ReachMenu(door)) return false;
  door.Send("e");
  if (!door.WaitForText("Press ESC To Save")) return false;
  for (const std::string& l : lines) {
    door.Send(l + "\r");
    if (!door.WaitForText(l.substr(l.size() > 20 ? l.size() - 20 : 0))) return false;
  }
  door.Send("\x1B");
  if (!door.WaitForText("[(S)ave -=- (A)bort]")) return false;
  door.Send("s");
  return door.WaitForText("Do you wish to use your (N)ame");
}

// Two nodes answer the last question in the same moment: both saves are in
// the shared log, each a whole line of its own with the caller's real name,
// the signature chosen and the lines typed.
TEST(VisitLog, TwoNodesSavingAtOnceWriteWholeLines) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node a, b;
  std::vector<std::string> linesA, linesB;
  for (int i = 0; i < 9; ++i) {
    linesA.push_back("Node A line " + std::to_string(i) + " " + std::string(50, static_cast<char>('a' + i)));
    linesB.push_back("Node B line " + std::to_string(i) + " \"quoted\" \\ " +
                     std::string(40, static_cast<char>('k' + i)));
  }
  b.ExitInfo("Some Handle");
  Door doorA(a, false, {"VELK_LOG=" + log});
  Door doorB(b, false, {"VELK_LOG=" + log});
  ASSERT_TRUE(TypeMessage(doorA, linesA));
  ASSERT_TRUE(TypeMessage(doorB, linesB));
  doorA.Send("A");
  doorB.Send("H");
  ASSERT_TRUE(doorA.WaitForText("Saving Message"));
  ASSERT_TRUE(doorB.WaitForText("Saving Message"));
  ASSERT_TRUE(doorA.WaitFor([&] { return doorA.caller.Cells(33, 10, 24) == kMenuR; }));
  ASSERT_TRUE(doorB.WaitFor([&] { return doorB.caller.Cells(33, 10, 24) == kMenuR; }));
  doorA.Send("q");
  doorB.HangUp();
  EXPECT_EQ(doorA.WaitExit(8000), 0);
  EXPECT_EQ(doorB.WaitExit(8000), 0);

  const std::vector<std::string> lines = LogLines(log);
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, kLogLine)) << l;
  EXPECT_EQ(Events(lines, "start").size(), 2u);
  const std::vector<std::string> saved = Events(lines, "saved");
  ASSERT_EQ(saved.size(), 2u);
  auto quotedList = [](const std::vector<std::string>& ls) {
    std::string t = "text=[";
    for (std::size_t i = 0; i < ls.size(); ++i) {
      std::string q;
      for (char c : ls[i]) q += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
      t += (i ? ",\"" : "\"") + q + "\"";
    }
    return t + "]";
  };
  const std::string& sa = saved[0].find("Node A") != std::string::npos ? saved[0] : saved[1];
  const std::string& sb = saved[0].find("Node A") != std::string::npos ? saved[1] : saved[0];
  EXPECT_NE(sa.find("caller=\"Alex Caller\" signed=anonymous as=\"A Secret Admirer\" " + quotedList(linesA)),
            std::string::npos)
      << sa;
  EXPECT_NE(sb.find("caller=\"Alex Caller\" signed=handle as=\"Some Handle\" " + quotedList(linesB)),
            std::string::npos)
      << sb;
  const std::vector<std::string> ends = Events(lines, "end");
  ASSERT_EQ(ends.size(), 2u);
  std::string both = ends[0] + "\n" + ends[1];
  EXPECT_NE(both.find("reason=\"quit\" exit=0 time=0:"), std::string::npos) << both;
  EXPECT_NE(both.find("reason=\"lost carrier\" exit=0 time=0:"), std::string::npos) << both;
}

TEST(VisitLog, TheStartNamesTheNodeTheCallerTheLineAndTheTextFiles) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  Door door(node, false, {"VELK_LOG=" + log});
  ASSERT_TRUE(ReachMenu(door));
  door.HangUp();
  EXPECT_EQ(door.WaitExit(), 0);
  const std::vector<std::string> start = Events(LogLines(log), "start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NE(start[0].find("node 1: start caller=\"Alex Caller\" handle=\"Night Owl\" line=COM1 speed=38400 "
                          "driver=\"Velk Linux line driver: COM1 on fd:3\" textdir=\"" +
                          node.txt + "\\\\\""),
            std::string::npos)
      << start[0];
}

// velkdoor --logon starts its lines as a visit does, its start line saying it
// is the logon show; the event stays the sixth field, so the man page's
// query for the writer reads the log as before.
TEST(VisitLog, TheLogonShowHasAStartLineOfItsOwn) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    if (stored) {
      PutFile(node.txt + "/VELK.ANS", "Hello\r\n\x01\r\n");
      PutFile(node.txt + "/VELK.ASC", "Hello\r\n\x01\r\n");
    }
    ::unlink(log.c_str());
    Door door(node, false, {"VELK_LOG=" + log}, {}, {"--logon"});
    if (stored) {
      ASSERT_TRUE(door.WaitForText("Hello"));
      door.Send("\r");
    }
    EXPECT_EQ(door.WaitExit(), 0);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 2u) << TakeFile(log);
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, kLogLine)) << l;
    const std::vector<std::string> start = Events(lines, "start");
    ASSERT_EQ(start.size(), 1u) << TakeFile(log);
    EXPECT_EQ(start[0], lines[0]);
    // (The logon show reads no EXITINFO.BBS: the handle is the drop file's.)
    EXPECT_NE(
        start[0].find("node 1: start caller=\"Alex Caller\" handle=\"Alex Caller\" line=COM1 speed=38400 "
                      "driver=\"Velk Linux line driver: COM1 on fd:3\" textdir=\"" +
                      node.txt + "\\\\\" mode=logon"),
        std::string::npos)
        << start[0];
    // The same run: the end line carries the start line's process.
    const std::string pid = start[0].substr(0, start[0].find(']') + 1).substr(start[0].find(" velkdoor["));
    EXPECT_NE(lines[1].find(
                  pid + " node 1: end reason=\"" +
                  (stored ? "the stored message was shown at logon" : "no stored message to show at logon")),
              std::string::npos)
        << lines[1];
    std::istringstream fields(start[0]);
    std::string field;
    for (int i = 0; i < 6; ++i) fields >> field;
    EXPECT_EQ(field, "start");
  }
}

// A visit and the show at logon start alike: a drop file missing or not
// usable is named with the same reason in both, and neither speaks of a lock
// file for it.
TEST(VisitLog, TheVisitAndTheLogonShowStopAlikeWithoutADropFile) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& dropFile);
    const char* why;  // after the path on standard error
  } cases[] = {
      {.name = "missing",
       .spoil = [](const std::string& f) { ::unlink(f.c_str()); },
       .why = ": No such file or directory"},
      {.name = "a directory",
       .spoil =
           [](const std::string& f) {
             ::unlink(f.c_str());
             ::mkdir(f.c_str(), 0755);
           },
       .why = ": access denied (a directory, where a file belongs)"},
  };
  for (const Case& c : cases) {
    for (const bool logon : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (logon ? ", --logon" : ", a visit"));
      Node node;
      const std::string drop = node.node + "/DORINFO1.DEF";
      c.spoil(drop);
      Door door(node, false, {}, {},
                logon ? std::vector<std::string>{"--logon"} : std::vector<std::string>{});
      EXPECT_EQ(door.WaitExit(8000), 0);
      const std::string err = door.Stderr();
      const std::string said = std::string("velkdoor: no drop file (DORINFO1.DEF, DOOR32.SYS, DOOR.SYS), ") +
                               (logon ? "nothing shown at logon" : "the visit ends") + ": " + drop + c.why;
      EXPECT_NE(err.find(said), std::string::npos) << "wanted: " << said << "\nstderr: " << err;
      EXPECT_EQ(err.find("lock file"), std::string::npos) << err;
      EXPECT_EQ(door.received, "");
    }
  }
}

// A show at logon is not held behind another node's save: with the message
// files' lock held elsewhere it shows nothing, ends 0 within its short wait
// (the visit's wait is 10 s) and says why in the log.
TEST(VisitLog, TheLogonShowDoesNotWaitOutAnotherNodesSave) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  PutFile(node.txt + "/VELK.ANS", "Hello\r\n\x01\r\n");
  PutFile(node.txt + "/VELK.ASC", "Hello\r\n\x01\r\n");
  const pid_t holder = HoldLock(node.txt + "/VELK.LCK", F_WRLCK);
  ASSERT_GT(holder, 0);
  Door door(node, false, {"VELK_LOG=" + log}, {}, {"--logon"});
  // Well inside the visit's wait: a door that waited it out would be killed here.
  const int code = door.WaitExit(5000);
  EndHolder(holder);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(door.received, "");
  const std::vector<std::string> ends = Events(LogLines(log), "end");
  ASSERT_EQ(ends.size(), 1u) << TakeFile(log);
  EXPECT_NE(ends[0].find(
                "reason=\"the stored message was not shown at logon: it could not be taken at once\" exit=0"),
            std::string::npos)
      << ends[0];
  EXPECT_NE(TakeFile(log).find("its lock " + node.txt), std::string::npos) << TakeFile(log);
}

// A log that cannot be opened is said once; the visit goes on without it.
TEST(VisitLog, ALogThatCannotBeOpenedIsSaidAndTheVisitGoesOn) {
  Node node;
  Door door(node, false, {"VELK_LOG=" + node.dir / "no/such/dir/visits.log"});
  ASSERT_TRUE(ReachMenu(door));
  door.HangUp();
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_NE(door.Stderr().find("velkdoor: VELK_LOG=" + node.dir / "no/such/dir/visits.log" +
                               ": No such file or directory; no visit log"),
            std::string::npos)
      << door.Stderr();
}

// A FIFO as the log: before, the door froze in the open at start, deaf to
// SIGTERM, SIGHUP and the caller's hang-up. It is refused in one line; the
// visit goes on, and a signal ends it as ever.
TEST(VisitLog, AFifoAsTheLogHoldsNothingUp) {
  Node node;
  const std::string fifo = node.dir / "visits.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  Door door(node, false, {"VELK_LOG=" + fifo});
  ASSERT_TRUE(ReachMenu(door));
  ::kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_NE(door.Stderr().find("velkdoor: VELK_LOG=" + fifo + ": not a regular file; no visit log"),
            std::string::npos)
      << door.Stderr();
}

// The man page's query for who left the stored message finds the saved line
// even after a caller whose handle holds " saved ": a name stands only in
// quotes, after the event, and the query reads no further than the event.
TEST(VisitLog, TheManPagesQueryForTheWriterCannotBeFooled) {
  TempDir logDir;
  const std::string log = logDir / "velkdoor.log";
  Node node;
  {
    Door door(node, false, {"VELK_LOG=" + log});
    ASSERT_TRUE(TypeMessage(door, {"the real message"}));
    door.Send("n");
    ASSERT_TRUE(door.WaitForText("Saving Message"));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 0);
  }
  node.ExitInfo("Eve saved caller=\"Bob\" ");
  {
    Door door(node, false, {"VELK_LOG=" + log});
    ASSERT_TRUE(ReachMenu(door));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 0);
  }
  const std::string page = TakeFile(std::string(VELK_BUILD_DIR) + "/man/velkdoor.1.scd");
  std::vector<std::string> queries;
  for (std::size_t at = 0; (at = page.find("/var/log/velkdoor.log | tail -1", at)) != std::string::npos;
       ++at) {
    const std::size_t begin = page.rfind('\n', at) + 1;
    std::string q = page.substr(begin, page.find('\n', at) - begin);
    q.replace(q.find("/var/log/velkdoor.log"), 21, log);
    queries.push_back(q);
  }
  ASSERT_FALSE(queries.empty());
  for (const std::string& q : queries) {
    // The build machine's shell, never through the emulator: the query runs
    // as the sysop types it.
    std::string out;
    if (FILE* p = ::popen(q.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    EXPECT_NE(out.find(": saved caller=\"Alex Caller\" signed=name"), std::string::npos) << q << "\n" << out;
  }
}

// Without VELK_LOG nothing is written anywhere but the node's usual files.
TEST(VisitLog, OffUnlessConfigured) {
  Node node;
  Door door(node);
  ASSERT_TRUE(ReachMenu(door));
  door.HangUp();
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(node.dir.Names("node"), (std::set<std::string>{"DORINFO1.DEF", "EXITINFO.BBS"}));
  EXPECT_EQ(node.dir.Names("host/txt").size(), 0u);
}

// Each early stop and error: its line on standard error (Linux path and the
// system's reason), its exit code, and its lines in the log.
struct StopCase {
  const char* name;
  std::function<void(Node&)> spoil;
  std::vector<std::string> env;
  int code;
  std::vector<std::string> says;  // on standard error, with $NODE for the node directory
  const char* reason;             // of the log's end line
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class DoorStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(DoorStops, SayWhyOnStandardErrorAndInTheLog) {
  const StopCase& c = GetParam();
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  c.spoil(node);
  std::vector<std::string> env = c.env;
  env.push_back("VELK_LOG=" + log);
  Door door(node, false, env);
  if (c.code == 1) ReachMenu(door);  // no caller comes: the title never shows
  EXPECT_EQ(door.WaitExit(8000), c.code);
  const std::string err = door.Stderr();
  for (std::string s : c.says) {
    for (std::size_t at; (at = s.find("$NODE")) != std::string::npos;) s.replace(at, 5, node.node);
    EXPECT_NE(err.find(s), std::string::npos) << "wanted: " << s << "\nstderr: " << err;
  }
  const std::vector<std::string> lines = LogLines(log);
  const std::vector<std::string> ends = Events(lines, "end");
  ASSERT_EQ(ends.size(), 1u) << TakeFile(log);
  EXPECT_NE(ends[0].find(std::string("reason=\"") + c.reason + "\" exit=" + std::to_string(c.code)),
            std::string::npos)
      << ends[0];
  EXPECT_FALSE(Events(lines, "note").empty() && Events(lines, "error").empty()) << TakeFile(log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorStops,
    ::testing::Values(
        StopCase{"NoDropFile",
                 [](Node& n) { ::unlink((n.node + "/DORINFO1.DEF").c_str()); },
                 {},
                 0,
                 {"velkdoor: no drop file (DORINFO1.DEF, DOOR32.SYS, DOOR.SYS), the visit ends: "
                  "$NODE/DORINFO1.DEF: No such file or directory"},
                 "no drop file (DORINFO1.DEF, DOOR32.SYS, DOOR.SYS), the visit ends"},
        StopCase{
            "NoCallerRecord",
            [](Node& n) { ::unlink((n.node + "/EXITINFO.BBS").c_str()); },
            {},
            0,
            {"velkdoor: System Configures Incorrectly, Cannot Open \"EXITINFO.BBS\": $NODE/EXITINFO.BBS: No "
             "such file or directory"},
            "System Configures Incorrectly, Cannot Open \\\"EXITINFO.BBS\\\""},
        StopCase{
            "ShortCallerRecord",
            [](Node& n) { PutFile(n.node + "/EXITINFO.BBS", std::string(100, '\0')); },
            {},
            100,
            {"velkdoor: Runtime error 100: reading EXITINFO.BBS ($NODE/EXITINFO.BBS: the file ends before "
             "its record does)"},
            "file error"},
        StopCase{"LineRefused",
                 [](Node&) {},
                 {"VELK_COM1=connect:127.0.0.1:1"},
                 1,
                 {"velkdoor: VELK_COM1: connect to 127.0.0.1:1: Connection refused"},
                 "the caller's line could not be opened"}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// --- velkdoor --check -----------------------------------------------------------

// The environment of a node as its host sets it, with changes: "NAME=value"
// replaces NAME, "NAME" alone takes it out.
std::vector<std::string> HostEnv(const Node& node, const std::vector<std::string>& changes) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "RA=" + node.host, "VELK_COM1=stdio",
                                  "VELK_CONSOLE=none", "LANG=C.UTF-8"};
  for (const std::string& c : changes) {
    const std::string name = c.substr(0, c.find('='));
    std::vector<std::string> kept;
    for (const std::string& e : env)
      if (e.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(e);
    env = kept;
    if (c.find('=') != std::string::npos) env.push_back(c);
  }
  return env;
}

ProgramRun RunDoor(const Node& node, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& dir = "",
                   const std::function<void()>& inChild = {}) {
  // --check looks at the stdio line as a visit would find it: a socket, as a
  // host's would be (/dev/null, the harness's own standard input, is no line).
  const bool check = !args.empty() && args[0] == "--check";
  const std::function<void()> child = [check, inChild] {
    int sv[2];
    if (check && ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
      ::dup2(sv[0], 0);
      ::close(sv[0]);
      ::close(sv[1]);
    }
    if (inChild) inChild();
  };
  return RunProgram(node.program, args, HostEnv(node, env), dir.empty() ? node.node : dir, 5000, child);
}

// Every name and size in the node's tree, to see that nothing changed (a
// directory's time aside: --check's report file is made in one and taken out).
std::string TreeState(const Node& node) {
  std::string state;
  for (const std::string sub : {"node", "host", "host/txt"})
    for (const std::string& name : node.dir.Names(sub)) {
      struct stat st {};
      ::stat((node.dir / sub + "/" + name).c_str(), &st);
      state += sub + "/" + name + " " + std::to_string(st.st_size) + " " +
               (S_ISDIR(st.st_mode) ? std::string("dir") : std::to_string(st.st_mtime)) + "\n";
    }
  return state;
}

void AsNobodyWhenRoot();
void OpenTreeToAll(Node& n);

// Leaves in the node's VELK.LCK the record of a save in place that failed on
// the disk once the record was whole (EIO at the first file's rewrite), as
// the real commit writes it.
void LeaveARecord(Node& n) {
  int error = 0;
  const std::string ans = n.txt + "/VELK.ANS", asc = n.txt + "/VELK.ASC";
  DosHandle lock = DosLockFile((n.txt + "/VELK.LCK").c_str(), DosLockKind::Exclusive, &error, ans.c_str());
  DosReplacement a, b;
  if (lock == kNoFile || !DosBeginReplace(ans.c_str(), &a, &error, true) ||
      !DosBeginReplace(asc.c_str(), &b, &error, true) || DosWrite(a.handle, "new colour", 10, &error) != 10 ||
      DosWrite(b.handle, "new plain", 9, &error) != 9) {
    ADD_FAILURE() << "no replacement: " << error;
    return;
  }
  DosSetStepHook([](DosStep step, int file) { return step == DosStep::Rewrite && file == 0 ? EIO : 0; });
  EXPECT_EQ(DosCommitPair(&a, &b, &error, lock), DosPairResult::InRecord);
  DosSetStepHook(nullptr);
  DosUnlockFile(lock);
}

// --- The trace of a stop, without a visit log ------------------------------------

// A host's node as a sysop sets one up: its own drop file, named on the command
// line, -t for the message files, VELK_LOG unset. Whatever stops the run or
// fails on a file is in velkdoor-stops.log in the text-files directory (the
// node directory when that is missing); an end with nothing to say writes
// nothing.
struct TraceCase {
  const char* name;
  std::vector<std::string> args;  // $NODE, $TXT stand for the directories
  std::vector<std::string> env;
  const char* where;                // "txt", "node", or "" for no trace at all
  std::vector<std::string> traced;  // lines of the trace, in order
  bool visit = false;               // a caller passes the title and quits at the menu
};
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class StopTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(StopTrace, KeepsWhatStoppedTheRun) {
  const TraceCase& c = GetParam();
  Node node;
  ::unlink((node.host + "/CONFIG.RA").c_str());
  PutFile(node.node + "/DOOR32.SYS", "2\n-1\n38400\nTest BBS\n7\nAlex Caller\nNight Hawk\n100\n45\n1\n2\n");
  std::vector<std::string> args = c.args;
  for (std::string& a : args)
    for (auto [key, value] : {std::pair<std::string, std::string>{"$NODE", node.node}, {"$TXT", node.txt}})
      if (std::size_t at = a.find(key); at != std::string::npos) a.replace(at, key.size(), value);
  std::vector<std::string> env = c.env;
  for (std::string& e : env)
    if (std::size_t at = e.find("$NODE"); at != std::string::npos) e.replace(at, 5, node.node);
  env.insert(env.end(), {"RA", "VELK_CONSOLE=none"});
  Door door(node, false, env, {}, args);
  if (c.visit && ReachMenu(door)) door.Send("q");
  EXPECT_NE(door.WaitExit(8000), -1);
  const std::string inTxt = node.txt + "/velkdoor-stops.log", inNode = node.node + "/velkdoor-stops.log";
  const std::string where = std::string(c.where) == "txt" ? inTxt : inNode;
  for (const std::string& other : {inTxt, inNode})
    if (other != where || !c.where[0]) {
      EXPECT_FALSE(PathExists(other)) << other << "\n" << TakeFile(other);
    }
  if (!c.where[0]) return;
  const std::string trace = TakeFile(where);
  std::size_t at = 0;
  for (std::string line : c.traced) {
    for (std::size_t k; (k = line.find("$NODE")) != std::string::npos;) line.replace(k, 5, node.node);
    const std::size_t found = trace.find(line, at);
    ASSERT_NE(found, std::string::npos) << "wanted: " << line << "\n" << trace;
    at = found + line.size();
  }
  EXPECT_NE(trace.find(" velkdoor["), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopTrace,
    ::testing::Values(
        TraceCase{
            "WrongDropFilePath",
            {"-t", "$TXT", "$NODE/door32.sy"},
            {},
            "txt",
            {": note \"no drop file (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF), the visit ends: "
             "$NODE/door32.sy: No such file or directory\"",
             ": end reason=\"System Configures Incorrectly, Cannot Open \\\"EXITINFO.BBS\\\"\" exit=0"}},
        TraceCase{"MissingTextFilesDirectory",
                  {"-t", "$NODE/no-such-dir", "$NODE/DOOR32.SYS"},
                  {},
                  "node",
                  {"node 2: note \"the text-files directory", ": end reason=\"quit\" exit=0"},
                  true},
        TraceCase{"LogonWithoutItsDropFile",
                  {"--logon", "-t", "$TXT", "$NODE/DOOR.SYS"},
                  {},
                  "txt",
                  {": note \"no drop file (", ": end reason=\"no drop file (", "exit=0"}},
        TraceCase{
            "LogonWithoutItsTextFilesDirectory",
            {"--logon", "-t", "$NODE/no-such-dir", "$NODE/DOOR32.SYS"},
            {},
            "node",
            {": note \"the text-files directory", ": end reason=\"no stored message to show at logon\""}},
        TraceCase{
            "TheVisitLogHasItAll", {"-t", "$TXT", "$NODE/door32.sy"}, {"VELK_LOG=$NODE/visits.log"}, "", {}},
        TraceCase{"AnEndWithNothingToSay", {"-t", "$TXT", "$NODE/DOOR32.SYS"}, {}, "", {}, true}),
    [](const ::testing::TestParamInfo<TraceCase>& i) { return std::string(i.param.name); });

struct CheckCase {
  const char* name;
  std::function<void(Node&)> spoil;
  std::vector<std::string> env;
  std::string part;  // the part named as the first problem ("" on a good node)
  std::string says;  // in that line (on a good node: in the report; "|" between
                     // several); $NODE, $HOST, $TXT stand for the directories
  bool runInHost = false;
  bool asNobody = false;
  std::vector<std::string> args = {};  // the host's arguments after --check
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class DoorCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DoorCheck, NamesTheFirstProblemAndChangesNothing) {
  const CheckCase& c = GetParam();
  Node node;
  PutFile(node.txt + "/VELK.ANS", "old colour");
  PutFile(node.txt + "/VELK.ASC", "old plain");
  if (c.spoil) c.spoil(node);
  if (c.asNobody) OpenTreeToAll(node);
  const std::string before = TreeState(node);
  std::vector<std::string> env = c.env;
  for (std::string& e : env)
    if (std::size_t at = e.find("$TXT"); at != std::string::npos) e.replace(at, 4, node.txt);
  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ProgramRun run = RunDoor(node, args, env, c.runInHost ? node.host : "",
                           c.asNobody ? std::function<void()>(AsNobodyWhenRoot) : std::function<void()>());
  std::string says = c.says;
  for (auto [key, value] :
       {std::pair<std::string, std::string>{"$NODE", node.node}, {"$HOST", node.host}, {"$TXT", node.txt}})
    for (std::size_t at; (at = says.find(key)) != std::string::npos;) says.replace(at, key.size(), value);
  if (c.part.empty()) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nA visit would work.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("PROBLEM"), std::string::npos) << run.out;
    for (std::size_t from = 0; from < says.size();) {
      const std::size_t bar = says.find('|', from);
      const std::string piece = says.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      EXPECT_NE(run.out.find(piece), std::string::npos) << "wanted: " << piece << "\n" << run.out;
      from = bar == std::string::npos ? says.size() : bar + 1;
    }
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string first = "; the first: " + c.part + ": ";
    const std::size_t at = run.out.find(first);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(says, at), std::string::npos) << "wanted: " << says << "\n" << run.out;
    EXPECT_NE(run.out.find("PROBLEM  " + c.part + ": "), std::string::npos) << run.out;
  }
  // One line for each part, whatever came out.
  for (const char* part : {"drop file", "caller record", "host", "environment", "console", "text files"})
    EXPECT_NE(run.out.find(std::string(" ") + part + ": "), std::string::npos) << part << "\n" << run.out;
  // Nothing changes but the report's own file, which holds what was printed
  // (where it is kept said only on the terminal).
  const std::string keptAt = "This report is also in ";
  if (const std::size_t at = run.out.find(keptAt); at != std::string::npos) {
    const std::size_t end = run.out.find(".\n", at);
    const std::string path = run.out.substr(at + keptAt.size(), end - at - keptAt.size());
    const std::string kept = TakeFile(path);
    const std::string printed = run.out.substr(0, at) + run.out.substr(end + 2);
    EXPECT_EQ(kept.substr(kept.find('\n') + 1), printed) << path;
    EXPECT_EQ(kept.rfind("velkdoor --check, ", 0), 0u) << kept;
    ::unlink(path.c_str());
  } else {
    EXPECT_NE(run.out.find("This report "), std::string::npos) << run.out;
  }
  EXPECT_EQ(TreeState(node), before);
  ::chmod(node.txt.c_str(), 0755);
}

// Holds the save's lock as a node in the middle of a save would, from a child
// process of the test, for as long as the object lives.
class HeldLock {
 public:
  // shared: as a node reading the message holds it, else as a save does.
  explicit HeldLock(const std::string& path, bool shared = false) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock lk {};
      lk.l_type = shared ? F_RDLCK : F_WRLCK;
      lk.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_SETLK, &lk) != 0) ::_exit(1);
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    held_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

INSTANTIATE_TEST_SUITE_P(
    Nodes, DoorCheck,
    ::testing::Values(
        CheckCase{"GoodNode", {}, {}, "", ""},
        // The stored pair as --check tells it: both, the colour file alone, the plain copy alone.
        CheckCase{"StoredPair",
                  {},
                  {},
                  "",
                  "stored message: VELK.ANS 10 bytes, saved 0 h 00 min ago; VELK.ASC 9 bytes"},
        CheckCase{"StoredMessageWithoutItsPlainCopy",
                  [](Node& n) { ::unlink((n.txt + "/VELK.ASC").c_str()); },
                  {},
                  "",
                  "stored message: VELK.ANS 10 bytes, saved 0 h 00 min ago; no VELK.ASC\n"},
        CheckCase{"PlainCopyAlone",
                  [](Node& n) { ::unlink((n.txt + "/VELK.ANS").c_str()); },
                  {},
                  "",
                  "stored message: VELK.ASC alone, no VELK.ANS: callers who press R see none"},
        CheckCase{"GoodLocalNodeWithoutConfig",
                  [](Node& n) {
                    n.DropFile("0 BAUD,N,8,1");
                    ::unlink((n.host + "/CONFIG.RA").c_str());
                  },
                  {"RA"},
                  "",
                  ""},
        CheckCase{
            "Door32WithoutRaRecordsOrLineVariable",
            [](Node& n) {
              for (const char* f : {"/node/DORINFO1.DEF", "/node/EXITINFO.BBS", "/host/CONFIG.RA"})
                ::unlink((n.dir.path() + f).c_str());
              PutFile(n.node + "/DOOR32.SYS",
                      "2\n3\n38400\nTest BBS\n7\nAlex Caller\nNight Hawk\n100\n45\n1\n2\n");
            },
            {"RA", "VELK_COM1", "VELK_TEXTDIR=$TXT"},
            "",
            "DOOR32.SYS ($NODE/DOOR32.SYS), a DOOR32.SYS drop file: caller \"Alex Caller\" (handle \"Night "
            "Hawk\") on node 2|no EXITINFO.BBS: the handle \"Night Hawk\" comes from the drop file|COM1, stdio "
            "from the drop file's comm type and handle|the text files are taken from VELK_TEXTDIR: $TXT/\n|text "
            "files: $TXT/ can be read, written and locked"},
        CheckCase{"WwivsTempDirectoryGivesTheCallersRealTime",
                  [](Node& n) {
                    for (const char* f : {"/node/DORINFO1.DEF", "/node/EXITINFO.BBS", "/host/CONFIG.RA"})
                      ::unlink((n.dir.path() + f).c_str());
                    PutFile(n.node + "/door.sys", WwivDoorSys("15120", "252"));
                    PutFile(n.node + "/door32.sys", WwivDoor32("15120"));
                  },
                  {"RA", "VELK_TEXTDIR=$TXT"},
                  "",
                  "(handle \"NIGHT HAWK\") on node 2, |, 252 minutes left"},
        CheckCase{"NoDropFile",
                  [](Node& n) { ::unlink((n.node + "/DORINFO1.DEF").c_str()); },
                  {},
                  "drop file",
                  "no drop file (DORINFO1.DEF, DOOR32.SYS, DOOR.SYS) in the current directory ($NODE)"},
        CheckCase{
            "NoDropFileForTheNodeNamed",
            [](Node& n) { ::unlink((n.node + "/DORINFO1.DEF").c_str()); },
            {},
            "drop file",
            "no drop file (DOOR32.SYS, DOOR.SYS, DORINFO2.DEF, DORINFO1.DEF) in the current directory ($NODE)",
            false,
            false,
            {"-n", "2"}},
        CheckCase{"WrongDirectory",
                  {},
                  {},
                  "drop file",
                  "no drop file (DORINFO1.DEF, DOOR32.SYS, DOOR.SYS) in the current directory ($HOST)",
                  /*runInHost=*/true},
        CheckCase{"NoCallerRecord",
                  [](Node& n) { ::unlink((n.node + "/EXITINFO.BBS").c_str()); },
                  {},
                  "caller record",
                  "EXITINFO.BBS cannot be opened: $NODE/EXITINFO.BBS: No such file or directory"},
        CheckCase{"ShortCallerRecord",
                  [](Node& n) { PutFile(n.node + "/EXITINFO.BBS", std::string(2362, '\0')); },
                  {},
                  "caller record",
                  "is 2362 bytes, shorter than one record of 2363"},
        CheckCase{
            "MisspeltLineVariable",
            {},
            {"VELK_COM1", "VELK_COM=stdio"},
            "environment",
            "VELK_COM=stdio is not a variable velkdoor reads, so it changes nothing; the line of COM1 is "
            "VELK_COM1"},
        CheckCase{
            "MisspeltPrefix",
            {},
            {"VLEK_LOG=/tmp/x.log"},
            "environment",
            "VLEK_LOG=/tmp/x.log is not a variable velkdoor reads, so it changes nothing; did you mean VELK_LOG?"},
        CheckCase{"LetterMissingInThePrefix",
                  {},
                  {"VEL_CONSOLE=none"},
                  "environment",
                  "did you mean VELK_CONSOLE?"},
        CheckCase{"LongerName",
                  {},
                  {"VELKDOOR_LOG=/tmp/x.log"},
                  "environment",
                  "VELKDOOR_LOG=/tmp/x.log is not a variable velkdoor reads"},
        CheckCase{"MisspeltTextDirectory",
                  {},
                  {"VELK_TXTDIR=/tmp"},
                  "environment",
                  "VELK_TXTDIR=/tmp is not a variable velkdoor reads, so it changes nothing; did you mean "
                  "VELK_TEXTDIR?"},
        CheckCase{"UnknownVariableGetsTheDoorsList",
                  {},
                  {"VELK_SPEED=9600"},
                  "environment",
                  "VELK_SPEED=9600 is not a variable velkdoor reads, so it changes nothing; the door reads "
                  "VELK_COM<n>, VELK_CONSOLE, VELK_DRIVE_<X>, VELK_TEXTDIR, VELK_LOG"},
        CheckCase{"ScriptsVariablesAreNoMisspelling",
                  {},
                  {"VELK_FUZZ_SECONDS=5", "VELK_DEMO_DIR=/tmp", "VELK_DRIVE_Q=/tmp", "VELK_COM12=stdio"},
                  "",
                  "no misspelt VELK_ variable"},
        CheckCase{"LowerCaseVariable",
                  {},
                  {"velk_console=none"},
                  "environment",
                  "names are upper case: VELK_CONSOLE"},
        CheckCase{"LineDescriptorNotOpen",
                  {},
                  {"VELK_COM1=fd:7"},
                  "line",
                  "COM1, VELK_COM1=fd:7: descriptor 7, which is not open here"},
        CheckCase{"LineValueMisspelt",
                  {},
                  {"VELK_COM1=stdoi"},
                  "line",
                  "COM1, VELK_COM1=stdoi: not a line (stdio, fd:N"},
        CheckCase{"LineDeviceMissing",
                  {},
                  {"VELK_COM1=/dev/velk-no-such-tty"},
                  "line",
                  "the device /dev/velk-no-such-tty: No such file or directory"},
        CheckCase{"BadLineArgument",
                  {},
                  {},
                  "line",
                  "COM1, bogus from the command line (-l): not a line",
                  false,
                  false,
                  {"-l", "bogus"}},
        CheckCase{"NamedDropFileMissing",
                  {},
                  {},
                  "drop file",
                  "/nowhere/DOOR32.SYS is no drop file and no directory holding one",
                  false,
                  false,
                  {"/nowhere/DOOR32.SYS"}},
        CheckCase{"StoredMessageLargerThanAnySave",
                  [](Node& n) { PutFile(n.txt + "/VELK.ANS", std::string(64 * 1024, 'x')); },
                  {},
                  "stored message",
                  "VELK.ANS is 65536 bytes, more than any save writes"},
        CheckCase{
            "RaWithoutConfig",
            [](Node& n) { ::unlink((n.host + "/CONFIG.RA").c_str()); },
            {},
            "host",
            "but $HOST\\Config.RA cannot be opened: $HOST/Config.RA: No such file or directory; the text "
            "files are taken from the current directory"},
        CheckCase{
            "MissingDriveMapping",
            [](Node& n) { n.Config("C:\\BBS\\TXT"); },
            {},
            "text files",
            "the text-files directory C:\\BBS\\TXT\\ cannot be read: no such directory on the way to it; "
            "VELK_DRIVE_C is not set, so C: stands for /"},
        // Rewritten in place, under the sysop's VELK.LCK: a save can be made.
        CheckCase{"ReadOnlyDirectoryWithTheWritablePairAndItsLockFile",
                  [](Node& n) {
                    for (const char* name : {"/VELK.ANS", "/VELK.ASC", "/VELK.LCK"}) {
                      PutFile(n.txt + name, name[6] == 'L' ? "" : "stored");
                      ::chmod((n.txt + name).c_str(), 0666);
                    }
                    ::chmod(n.txt.c_str(), 0555);
                  },
                  {},
                  "",
                  "",
                  false,
                  /*asNobody=*/true},
        // Without it there is no lock every node meets on: no save is made,
        // and the sysop reads how to make it.
        CheckCase{
            "ReadOnlyDirectoryWithTheWritablePairAndNoLockFile",
            [](Node& n) {
              ::chmod((n.txt + "/VELK.ANS").c_str(), 0666);
              ::chmod((n.txt + "/VELK.ASC").c_str(), 0666);
              ::chmod(n.txt.c_str(), 0555);
            },
            {},
            "text files",
            "no message can be saved: there is no lock file $TXT\\VELK.LCK and this user may not make one "
            "there: make it once, in the doors' group (install -m 0660 -g GROUP /dev/null $TXT/VELK.LCK)",
            false,
            /*asNobody=*/true},
        // A lock file this user may not open (a root tool's, or another
        // node's user's outside this one's group) stops every save: named,
        // with whose it is.
        CheckCase{
            "ALockFileThisUserCannotOpen",
            [](Node& n) {
              ::chmod(n.txt.c_str(), 0777);
              PutFile(n.txt + "/VELK.LCK", "");
              ::chmod((n.txt + "/VELK.LCK").c_str(), 0000);
            },
            {},
            "text files",
            "no message can be saved: its lock $TXT\\VELK.LCK cannot be opened for writing ($TXT/VELK.LCK: "
            "Permission denied; it is ",
            false,
            /*asNobody=*/true},
        CheckCase{
            "ReadOnlyDirectoryWithTheWritablePairAndALockFileThisUserCannotWrite",
            [](Node& n) {
              ::chmod((n.txt + "/VELK.ANS").c_str(), 0666);
              ::chmod((n.txt + "/VELK.ASC").c_str(), 0666);
              PutFile(n.txt + "/VELK.LCK", "");
              ::chmod((n.txt + "/VELK.LCK").c_str(), 0000);
              ::chmod(n.txt.c_str(), 0555);
            },
            {},
            "text files",
            "the lock file $TXT\\VELK.LCK in the text-files directory cannot be written: $TXT/VELK.LCK: "
            "Permission denied; it is ",
            false,
            /*asNobody=*/true},
        // A save that a fault cut short once its record was whole: a note.
        CheckCase{
            "APendingRecord",
            LeaveARecord,
            {},
            "",
            "holds the record of a save cut short (killed, or failing on the disk): readers show the message "
            "it holds"},
        // A record the group may have written though it may not write the
        // pair: refused, and named.
        CheckCase{
            "ARecordNotTaken",
            [](Node& n) {
              LeaveARecord(n);
              ::chmod((n.txt + "/VELK.ANS").c_str(), 0644);
              ::chmod((n.txt + "/VELK.ASC").c_str(), 0644);
              ::chmod((n.txt + "/VELK.LCK").c_str(), 0660);
            },
            {},
            "stored message",
            "$TXT\\VELK.LCK holds a record that is not taken (the lock file may be written by users who may "
            "not change the pair: a record from one of them is not taken): velkdoor --clear removes it"},
        CheckCase{"UnwritableTextFilesDirectory",
                  [](Node& n) { ::chmod(n.txt.c_str(), 0555); },
                  {},
                  "text files",
                  "the text-files directory $TXT\\ cannot be written: $TXT/: Permission denied",
                  false,
                  /*asNobody=*/true},
        // A visit log that cannot be opened keeps every note from the sysop.
        CheckCase{
            "VisitLogThatCannotBeOpened",
            {},
            {"VELK_LOG=$TXT/no/such/dir/visits.log"},
            "notes",
            "VELK_LOG=$TXT/no/such/dir/visits.log cannot be opened (No such file or directory), so there "
            "is no visit log; a visit or logon show that stops, or meets a file error, writes why to "
            "$TXT/velkdoor-stops.log"},
        // A local session is typed at the console; without one nobody can.
        CheckCase{
            "LocalSessionWithoutATerminal",
            [](Node& n) {
              for (const char* f : {"/node/DORINFO1.DEF", "/node/EXITINFO.BBS", "/host/CONFIG.RA"})
                ::unlink((n.dir.path() + f).c_str());
              PutFile(n.node + "/DOOR32.SYS",
                      "0\n-1\n38400\nTest BBS\n7\nAlex Caller\nNight Hawk\n100\n45\n1\n2\n");
            },
            {"RA", "VELK_COM1", "VELK_TEXTDIR=$TXT"},
            "",
            "a local session, 45 minutes left|note     console: |the drop file says a local session, so "
            "nobody could type: the visit would wait out its inactivity limit"}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// A host that deletes its drop file after the door (ENiGMA½): --check of the
// node from a shell finds none, and the caller record a DOOR32.SYS entry never
// needs is no second problem.
TEST(DoorCheck, AMissingDoor32SysNeedsNoCallerRecord) {
  Node node;
  for (const char* f : {"/DORINFO1.DEF", "/EXITINFO.BBS"}) ::unlink((node.node + f).c_str());
  const ProgramRun run = RunDoor(node, {"--check", node.node + "/DOOR32.SYS"}, {"RA"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(
      run.out.find("note     caller record: not looked at: no drop file says which kind the host writes"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("PROBLEM  caller record"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("; the first: drop file: "), std::string::npos) << run.out;
}

// An 8-bit locale built for the test (none may be installed): its directory
// for LOCPATH, or "" when localedef cannot make it.
std::string Latin1Locale(const TempDir& dir) {
  const std::string at = dir / "en_US.ISO-8859-1";
  const ProgramRun made = RunProgram(
      "/bin/sh", {"-c", "localedef -i en_US -f ISO-8859-1 '" + at + "' 2>/dev/null"}, {}, "", 20000);
  struct stat st {};
  return ::stat(at.c_str(), &st) == 0 ? dir.path() : "";
}

// Bytes that would act on a terminal: C0 but a line end (CR only before LF),
// DEL, and the C1 range as bytes (an 8-bit terminal) or as characters (UTF-8).
std::string Acting(const std::string& out, bool utf8) {
  std::string found;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(out[i]);
    const bool lineEnd = b == '\n' || (b == '\r' && i + 1 < out.size() && out[i + 1] == '\n');
    bool acts = (b < 0x20 && !lineEnd) || b == 0x7F;
    if (utf8)
      acts = acts || (b == 0xC2 && i + 1 < out.size() && static_cast<uint8_t>(out[i + 1]) < 0xA0);
    else
      acts = acts || (b >= 0x80 && b < 0xA0);
    if (acts) found += "@" + std::to_string(i) + " ";
  }
  return found;
}

// The names --check prints come out as --show prints text: in the locale's
// encoding, a "?" for what the locale cannot show. Before, they went out as
// the PC's raw bytes: 9Dh 9Ch (the PC's yen and pound) made an OSC string
// on an 8-bit terminal.
TEST(DoorCheckNames, ANameActsOnNoTerminal) {
  TempDir locales;
  const std::string latin1 = Latin1Locale(locales);
  Node node;
  PutFile(node.node + "/DORINFO1.DEF",
          "THE TEST BOARD\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nM\x81LLER\r\n"
          "\x9D"
          "2;T\x9C\r\nTESTVILLE\r\n0\r\n100\r\n60\r\n");
  node.ExitInfo(
      "\x9D"
      "0;Owned\x9C");
  struct Row {
    std::vector<std::string> env;
    bool utf8;
    std::string name, handle;
  };
  std::vector<Row> rows = {
      {{"LANG=C.UTF-8"},
       true,
       "M\xC3\xBCller \xC2\xA5"
       "2;T\xC2\xA3",
       "\xC2\xA5"
       "0;Owned\xC2\xA3"},
      {{"LANG=C"}, false, "M?ller ?2;T?", "?0;Owned?"},
  };
  if (!latin1.empty())
    rows.push_back({{"LANG=en_US.ISO-8859-1", "LOCPATH=" + latin1},
                    false,
                    "M\xFCller \xA5"
                    "2;T\xA3",
                    "\xA5"
                    "0;Owned\xA3"});
  for (const Row& r : rows) {
    ProgramRun run = RunDoor(node, {"--check"}, r.env);
    EXPECT_EQ(Acting(run.out, r.utf8), "") << r.env[0] << "\n" << run.out;
    EXPECT_NE(run.out.find("caller \"" + r.name + "\" on node"), std::string::npos) << r.env[0] << "\n"
                                                                                    << run.out;
    EXPECT_NE(run.out.find("handle \"" + r.handle + "\""), std::string::npos) << r.env[0] << "\n" << run.out;
  }
}

// A text-files directory so long that VELK.ANS does not fit after it in a
// DOS path of 255: before, the path was cut silently and a save replaced the
// file the cut named ("VELK.A" here), exit 0. It is refused, in a visit and
// in each sysop's mode, with one line and 1; nothing is made or touched.
TEST(TextFilesDir, APathTooLongIsRefusedFromEverySource) {
  struct Source {
    const char* name;
    const char* says;  // where the line says the path came from
  } sources[] = {{"-t", "the command line (-t)"}, {"VELK_TEXTDIR", "VELK_TEXTDIR"}};
  // (Config.RA holds at most 60 characters, and a node directory that long
  // leaves no room for its own drop file's name: neither reaches the limit.)
  for (const Source& src : sources) {
    Node node;
    std::string dir = node.dir / std::string(100, 'd');
    ::mkdir(dir.c_str(), 0755);
    dir += "/" + std::string(248 - dir.size() - 1, 'e');
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir;
    ASSERT_EQ(dir.size() + 1, 249u);  // with its separator: 249 + "VELK.ANS" = 257
    PutFile(dir + "/VELK.A", "a file of the sysop's");
    std::vector<std::string> env = {"RA"};
    std::vector<std::string> args;
    if (std::string(src.name) == "-t") args = {"-t", dir};
    if (std::string(src.name) == "VELK_TEXTDIR") env.push_back("VELK_TEXTDIR=" + dir);
    const std::string says = std::string("velkdoor: the text-files directory from ") + src.says +
                             " is longer than 247 characters (";
    {
      Door door(node, false, env, {}, args);
      EXPECT_EQ(door.WaitExit(), 1) << src.name;
      EXPECT_NE(door.Stderr().find(says), std::string::npos)
          << src.name << ": " << door.Stderr() << door.received;
      EXPECT_EQ(door.received.find("P R O U D L Y"), std::string::npos) << src.name;
    }
    for (const std::string mode : {"--check", "--show", "--clear"}) {
      std::vector<std::string> modeArgs = args;
      modeArgs.push_back(mode);
      ProgramRun run = RunDoor(node, modeArgs, env);
      EXPECT_EQ(run.exitCode, 1) << src.name << " " << mode << ": " << run.out << run.err;
      EXPECT_NE(
          (run.out + run.err).find("the text-files directory from " + std::string(src.says) + " is longer"),
          std::string::npos)
          << src.name << " " << mode << ": " << run.out << run.err;
    }
    EXPECT_EQ(TakeFile(dir + "/VELK.A"), "a file of the sysop's") << src.name;
    EXPECT_EQ(node.dir.Names(dir.substr(node.dir.path().size() + 1)), std::set<std::string>{"VELK.A"})
        << src.name;
  }
}

// A path of the hand-over longer than the door's texts hold is refused with
// one line and 1, by a visit, --logon and every sysop's mode: before, it was
// cut to its first 255 characters, and the door read (and --clear removed)
// whatever the cut named, here another node's drop file and stored message.
TEST(HandOverPaths, APathTooLongIsRefusedNotCut) {
  Node node;
  const std::string deep = node.dir / std::string(100, 'a');
  ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  // Another node's directory, exactly 255 characters, and the one the host
  // named, whose first 255 characters are that other's.
  const std::string other = deep + "/" + std::string(255 - deep.size() - 1, 'b');
  const std::string named = other + "cccccccccc";
  ASSERT_EQ(other.size(), 255u);
  for (const std::string& d : {other, named}) {
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0) << d;
    PutFile(d + "/EXITINFO.BBS", Node::Record(2363, 507, "Night Owl"));
  }
  std::string another = TakeFile(node.node + "/DORINFO1.DEF");
  another.replace(another.find("ALEX"), 4, "MALLORY");
  PutFile(other + "/DORINFO1.DEF", another);
  PutFile(named + "/DORINFO1.DEF", TakeFile(node.node + "/DORINFO1.DEF"));
  PutFile(other + "/VELK.ANS", "another node's message");
  PutFile(other + "/VELK.ASC", "another node's message");
  // A node directory with no room for the names read in it: 244 characters
  // and its separator, and "DORINFO1.DEF" cut to "DORINFO".
  const std::string tight = node.dir / std::string(244 - node.dir.path().size() - 1, 'd');
  ASSERT_EQ(::mkdir(tight.c_str(), 0755), 0);
  ASSERT_EQ(tight.size(), 244u);
  PutFile(tight + "/DORINFO1.DEF", TakeFile(node.node + "/DORINFO1.DEF"));
  // "fd:" and 253 digits: cut, the zeros alone are fd:0, not the caller's fd:3.
  const std::string line = "fd:" + std::string(252, '0') + "3";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* part;  // of --check
    std::string says;
  } rows[] = {
      {"the drop file's directory",
       {named},
       {"RA"},
       "drop file",
       "the drop file or node directory the command line names is longer than 255 characters (" +
           named.substr(0, 32) + "...): a cut path would name another file"},
      {"the drop file itself",
       {named + "/DORINFO1.DEF"},
       {"RA"},
       "drop file",
       "the drop file or node directory the command line names is longer than 255 characters"},
      {"a node directory with no room for its files",
       {tight},
       {"RA"},
       "drop file",
       "the node directory the command line names is longer than 243 characters (" + tight.substr(0, 32) +
           "...): the drop file's and EXITINFO.BBS's names would not fit after it"},
      {"-l", {"-l", line}, {}, "line", "the line the command line names (-l) is longer than 255 characters"},
      {"RA",
       {},
       {"RA=" + other + "/" + std::string(10, 'h')},
       "host",
       "the host directory RA names is longer than 246 characters"},
  };
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const bool logon : {false, true}) {
      std::vector<std::string> args = r.args;
      if (logon) args.insert(args.begin(), "--logon");
      std::vector<std::string> env = r.env;
      env.push_back("VELK_LOG=" + log);
      ::unlink(log.c_str());
      Door door(node, false, env, {}, args);
      EXPECT_EQ(door.WaitExit(), 1) << logon;
      const std::string err = door.Stderr();
      EXPECT_NE(err.find("velkdoor: " + r.says), std::string::npos) << logon << ": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(door.received, "") << logon;
      const std::vector<std::string> ends = Events(LogLines(log), "end");
      ASSERT_EQ(ends.size(), 1u) << TakeFile(log);
      EXPECT_NE(ends[0].find("reason=\"a path of the host's hand-over is too long\" exit=1"),
                std::string::npos)
          << ends[0];
    }
    for (const std::string mode : {"--check", "--show", "--clear"}) {
      std::vector<std::string> args = r.args;
      args.insert(args.begin(), mode);
      const ProgramRun run = RunDoor(node, args, r.env);
      EXPECT_EQ(run.exitCode, 1) << mode << ": " << run.out << run.err;
      const std::string said = mode == "--check" ? "PROBLEM  " + std::string(r.part) + ": " : "velkdoor: ";
      EXPECT_NE((run.out + run.err).find(said + r.says), std::string::npos)
          << mode << ": " << run.out << run.err;
      EXPECT_EQ((run.out + run.err).find("allory"), std::string::npos) << mode << ": " << run.out;
    }
    EXPECT_EQ(TakeFile(other + "/VELK.ANS"), "another node's message");
    EXPECT_EQ(TakeFile(other + "/VELK.ASC"), "another node's message");
  }
}

TEST(DoorCheckLock, AHeldLockIsNamedWithItsHolder) {
  Node node;
  HeldLock lock(node.txt + "/VELK.LCK");
  ASSERT_TRUE(lock.held());
  ProgramRun run = RunDoor(node, {"--check"}, {});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("; the first: text files: " + node.txt + "\\ (" + node.txt + "/): its lock " +
                         node.txt + "\\VELK.LCK is held by process " + std::to_string(lock.pid())),
            std::string::npos)
      << run.out;
}

// A drop file that is there but cannot be opened for lack of descriptors is
// no missing drop file: the sysop reads why. (Before: "no such file".) The
// door's own descriptors before the drop file are few; each limit around
// them is tried. A limit too low for the rest of the visit is now named
// before the drop file is opened: that names the cause as well.
TEST(DoorStopsForDescriptors, ADropFileWithoutADescriptorIsNamedWithTheReason) {
  Node node;
  int told = 0;
  bool sanitizerTripped = false;
  for (rlim_t limit = 4; limit <= 12; ++limit) {
    ProgramRun run = RunDoor(node, {}, {}, "", [limit] {
      rlimit r{limit, limit};
      ::setrlimit(RLIMIT_NOFILE, &r);
    });
    // The sanitizers' runtime needs descriptors of its own for its checks,
    // and without them stops the program before any drop file is read.
    sanitizerTripped = sanitizerTripped || run.err.find("runtime error:") != std::string::npos;
    if (run.err.find("too few descriptors for the door itself") != std::string::npos) {
      ++told;
      continue;
    }
    if (run.err.find("no drop file") == std::string::npos) continue;
    ++told;
    EXPECT_NE(run.err.find("the visit ends: " + node.node + "/DORINFO1.DEF: Too many open files"),
              std::string::npos)
        << limit << ": " << run.err;
  }
  if (told == 0 && sanitizerTripped)
    GTEST_SKIP() << "the sanitizers need the descriptors the test takes away";
  EXPECT_GT(told, 0);
}

// -l fd:N names a descriptor the host passed on. One the door opened itself
// (its log, its signal pipe) was taken as the caller's line: the title went
// into the visit log or the signal pipe. Now only inherited descriptors are
// lines.
TEST(DoorLineArgument, OnlyADescriptorTheDoorWasStartedWithIsALine) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  int refused = 0;
  for (int fd = 3; fd <= 8; ++fd) {
    ProgramRun run = RunDoor(node, {"-l", "fd:" + std::to_string(fd)}, {"VELK_LOG=" + log});
    EXPECT_EQ(run.exitCode, 1) << fd << ": " << run.err;
    const bool own = run.err.find("fd:" + std::to_string(fd) +
                                  ": not a descriptor the door was started with") != std::string::npos;
    refused += own;
    // (A regular file, such as the log, is refused before as no line at all.)
    EXPECT_TRUE(own ||
                run.err.find("fd:" + std::to_string(fd) + ": the descriptor is not open") !=
                    std::string::npos ||
                run.err.find("no caller can be on it") != std::string::npos)
        << fd << ": " << run.err;
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(TakeFile(log).find("P R O U D L Y"), std::string::npos);
}

// --- velkdoor --show and --clear ------------------------------------------------

// The stored plain copy as the terminal shows it: the PC's bytes for a
// terminal of that kind, UTF-8 where the locale says so (the host's 01h mark,
// no character, left out).
TEST(DoorShow, PrintsThePlainCopyInTheTerminalsEncoding) {
  Node node;
  const std::string asc = TakeFile(std::string(VELK_SOURCE_DIR) + "/tests/golden/VELK.ASC");
  ASSERT_FALSE(asc.empty());
  PutFile(node.txt + "/VELK.ASC", asc);
  PutFile(node.txt + "/VELK.ANS", TakeFile(std::string(VELK_SOURCE_DIR) + "/tests/golden/VELK.ANS"));
  // The C locale has only ASCII: every other character is a "?".
  std::string ascii, utf8;
  for (char c : asc) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b == 0x01) continue;
    ascii += b < 0x80 ? c : '?';
    if (b < 0x80)
      utf8 += c;
    else
      PutCp437(utf8, b);
  }
  ProgramRun raw = RunDoor(node, {"--show"}, {"LANG=C"});
  EXPECT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_EQ(raw.out, ascii);
  ProgramRun shown = RunDoor(node, {"--show"}, {"LANG=C.UTF-8"});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, utf8);
  EXPECT_NE(shown.out.find("Joe Caller Blerts.."), std::string::npos);
}

// A plain copy planted by someone who may write the text-files directory:
// window titles, a clipboard write (OSC 52), queries the terminal answers,
// C1 bytes, a lone CR that hides a line. None of it reaches the sysop's
// terminal as such: each control byte is a "?", in every locale; the PC's
// letters come out as the locale has them.
TEST(DoorShow, APlantedCopyActsOnNoTerminal) {
  TempDir locales;
  const std::string latin1 = Latin1Locale(locales);
  Node node;
  const std::string planted = std::string(
                                  "\x1B]0;owned\x07\x1B]52;c;cm0gLXJmIH4=\x07\x1B[6n\x1BP$q m\x1B\\\x9B"
                                  "6n\x9D"
                                  "0;t\x9C hidden\rshown \x1A") +
                              std::string(1, '\0') + "\x7F M\x81ller\r\n";
  PutFile(node.txt + "/VELK.ASC", planted);
  struct Row {
    std::vector<std::string> env;
    bool utf8;
    std::string want;
  };
  std::vector<Row> rows = {
      {{"LANG=C.UTF-8"},
       true,
       "?]0;owned??]52;c;cm0gLXJmIH4=??[6n?P$q m?\\\xC2\xA2"
       "6n\xC2\xA5"
       "0;t\xC2\xA3 hidden?shown ??? M\xC3\xBCller\r\n"},
      {{"LANG=C"}, false, "?]0;owned??]52;c;cm0gLXJmIH4=??[6n?P$q m?\\?6n?0;t? hidden?shown ??? M?ller\r\n"},
  };
  if (!latin1.empty())
    rows.push_back({{"LANG=en_US.ISO-8859-1", "LOCPATH=" + latin1},
                    false,
                    "?]0;owned??]52;c;cm0gLXJmIH4=??[6n?P$q m?\\\xA2"
                    "6n\xA5"
                    "0;t\xA3 hidden?shown ??? M\xFCller\r\n"});
  for (const Row& r : rows) {
    ProgramRun run = RunDoor(node, {"--show"}, r.env);
    EXPECT_EQ(run.exitCode, 0) << r.env[0] << ": " << run.err;
    EXPECT_EQ(Acting(run.out, r.utf8), "") << r.env[0];
    EXPECT_EQ(run.out, r.want) << r.env[0];
  }
  if (latin1.empty()) std::printf("no ISO-8859-1 locale could be made: the 8-bit row was left out\n");
}

// A plain copy larger than any save writes (41 340 bytes of VELK.ANS make a
// plain copy of at most 4 875) is refused at once, not printed: before, a
// sparse file of 4 GiB was printed whole.
TEST(DoorShow, ACopyLargerThanAnySaveWritesIsRefused) {
  Node node;
  const std::string asc = node.txt + "/VELK.ASC";
  PutFile(asc, "");
  ASSERT_EQ(::truncate(asc.c_str(), 4LL << 30), 0);
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = RunDoor(node, {"--show"}, {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // Its true size, also where long is 32 bits.
  EXPECT_NE(run.err.find("velkdoor: " + node.txt + "\\VELK.ASC (" + asc +
                         ") is 4294967296 bytes, more than any save writes (4875): not shown"),
            std::string::npos)
      << run.err;
}

// The readers' lock is let go before the copy is written: a terminal or pipe
// that stops reading holds up no node's save. (Before, it was held while the
// write waited, and a save failed after its wait.)
TEST(DoorShow, TheLockIsFreeWhileTheOutputWaits) {
  Node node;
  std::string asc;
  while (asc.size() < 4700) asc += std::string(70, 'x') + "\r\n";
  PutFile(node.txt + "/VELK.ASC", asc);
  PutFile(node.txt + "/VELK.LCK", "");
  // Standard output a full pipe that nobody reads.
  auto stuckOutput = [] {
    int p[2];
    if (::pipe(p) != 0) ::_exit(125);
    ::fcntl(p[1], F_SETPIPE_SZ, 4096);
    ::fcntl(p[1], F_SETFL, O_NONBLOCK);
    const std::string page(4096, '.');
    while (::write(p[1], page.data(), page.size()) > 0) {
    }
    ::fcntl(p[1], F_SETFL, 0);
    ::dup2(p[1], 1);
  };
  std::thread show(
      [&] { RunProgram(node.program, {"--show"}, HostEnv(node, {}), node.node, 1500, stuckOutput); });
  ::usleep(500000);
  const pid_t saver = HoldLock(node.txt + "/VELK.LCK", F_WRLCK);
  EXPECT_GT(saver, 0) << "the lock is still held";
  if (saver > 0) EndHolder(saver);
  show.join();
}

// Output that is lost says so: before, a 4,320-byte message written to a full
// disk ended with 0 and nothing on standard error.
TEST(DoorShow, OutputThatCannotBeWrittenIsAFailure) {
  Node node;
  std::string asc;
  while (asc.size() < 4320) asc += std::string(70, 'x') + "\r\n";
  asc.resize(4320);
  PutFile(node.txt + "/VELK.ASC", asc);
  for (const char* small : {"", "x\r\n"}) {
    if (small[0]) PutFile(node.txt + "/VELK.ASC", small);  // also one that fits stdio's buffer
    ProgramRun run = RunDoor(node, {"--show"}, {}, "", [] {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) ::_exit(125);
      ::dup2(full, 1);
    });
    EXPECT_EQ(run.exitCode, 1) << small;
    EXPECT_NE(run.err.find("velkdoor: the stored message could not be written to standard output: No space "
                           "left on device"),
              std::string::npos)
        << run.err;
  }
}

TEST(DoorShow, WithoutAStoredMessageSaysSoAndEndsWithOne) {
  Node node;
  ProgramRun run = RunDoor(node, {"--show"}, {});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("velkdoor: no stored message: " + node.txt + "/VELK.ASC: No such file or directory"),
            std::string::npos)
      << run.err;
}

// --clear takes the save's lock: while another node holds it (reading, or
// saving), it waits, and the pair stays whole; then both go, the removal is
// logged, and the next caller finds no message.
TEST(DoorClear, WaitsForTheNodeThatReadsThenRemovesThePairAndLogsIt) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  for (const bool reading : {true, false}) {
    Node node;
    PutFile(node.txt + "/VELK.ANS", TakeFile(std::string(VELK_SOURCE_DIR) + "/tests/golden/VELK.ANS"));
    PutFile(node.txt + "/VELK.ASC", TakeFile(std::string(VELK_SOURCE_DIR) + "/tests/golden/VELK.ASC"));
    HeldLock other(node.txt + "/VELK.LCK", /*shared=*/reading);
    ASSERT_TRUE(other.held());
    ProgramRun run;
    std::thread clear([&] { run = RunDoor(node, {"--clear"}, {"VELK_LOG=" + log}); });
    ::usleep(400000);
    EXPECT_EQ(node.dir.Names("host/txt"), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));
    other.Release();
    clear.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("The stored message in " + node.txt + "\\ (" + node.txt + "/) is removed."),
              std::string::npos)
        << run.out;
    EXPECT_EQ(node.dir.Names("host/txt"), (std::set<std::string>{"VELK.LCK"}));

    Door door(node);
    ASSERT_TRUE(ReachMenu(door));
    door.Send("R");
    EXPECT_TRUE(door.WaitForText("No Message Waiting"));
  }
  const std::vector<std::string> cleared = Events(LogLines(log), "cleared");
  ASSERT_EQ(cleared.size(), 2u) << TakeFile(log);
  EXPECT_NE(cleared[0].find("] sysop: cleared \"/"), std::string::npos) << cleared[0];
  EXPECT_NE(cleared[0].find("/host/txt/)\""), std::string::npos) << cleared[0];
}

// With nothing stored, --clear says so and logs no removal.
TEST(DoorClear, WithoutAStoredMessageSaysSoAndLogsNothing) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  ProgramRun run = RunDoor(node, {"--clear"}, {"VELK_LOG=" + log});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "There is no stored message in " + node.txt + "\\ (" + node.txt + "/): nothing to remove.\n");
  EXPECT_TRUE(Events(LogLines(log), "cleared").empty()) << TakeFile(log);
}

// Runs the door as nobody when the tests run as root, who may write anywhere.
void AsNobodyWhenRoot() {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
}
// The node's tree and a copy of the door where nobody can reach them, also when
// the checkout lies in a directory other users cannot enter.
void OpenTreeToAll(Node& n) {
  for (const std::string& d : {n.dir.path(), n.node, n.host}) ::chmod(d.c_str(), 0755);
  n.ProgramForEveryone();
}

// A text-files directory that a save could not use is named at the start, on
// standard error and on the console's row 24, before the caller types; the
// caller's picture shows nothing of it.
TEST(DoorStart, TextFilesDirectoryProblemsAreNamedBeforeTheCallerTypes) {
  {
    Node node;
    node.Config(node.host + "/gone");
    Door door(node, /*withConsole=*/true);
    ASSERT_TRUE(ReachMenu(door));
    EXPECT_TRUE(door.WaitFor([&] {
      return door.console.Row(24).find(" Note: the text-files directory") == 0;
    })) << door.console.Row(24);
    EXPECT_NE(
        door.Stderr().find("velkdoor: the text-files directory " + node.host +
                           "/gone\\ cannot be read: " + node.host + "/gone/: No such file or directory"),
        std::string::npos)
        << door.Stderr();
    EXPECT_FALSE(door.caller.Shows("Note"));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 0);
  }
  {
    // Run as nobody: root may write anywhere. (nobody may not open the test's
    // console pty, so this one runs without a console.)
    Node node;
    OpenTreeToAll(node);
    ::chmod(node.txt.c_str(), 0555);
    Door door(node, false, {}, AsNobodyWhenRoot);
    ASSERT_TRUE(ReachMenu(door));
    EXPECT_NE(door.Stderr().find("velkdoor: the text-files directory " + node.txt +
                                 "\\ cannot be written: " + node.txt + "/: Permission denied"),
              std::string::npos)
        << door.Stderr();
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 0);
    ::chmod(node.txt.c_str(), 0755);
  }
}

// When the console draws on the terminal standard error goes to, the note
// waits until the terminal is given back: it stands below the last picture,
// where the drawing cannot paint over it.
TEST(DoorNotes, OnTheConsolesOwnTerminalComeAfterItsLastPicture) {
  // The console is the controlling terminal, which the door must be able to name.
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  Node node;
  // The sysop's terminal: a shell leads its session and starts the door
  // (a terminal whose session the door leads is one a host made for it).
  PtyProgram pty({.argv = {node.program},
                  .env = {"PATH=/usr/bin:/bin", "RA=" + node.host, "VELK_COM1=connect:127.0.0.1:1",
                          "TERM=xterm", "LANG=C.UTF-8"},
                  .dir = node.node,
                  .belowLeader = true});
  ASSERT_TRUE(pty.started());
  const int status = pty.Finish();  // the door has ended once the pty's other side is closed
  const std::string& seen = pty.seen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::size_t lost = seen.find("* Lost Carrier!");
  const std::size_t note = seen.find("velkdoor: VELK_COM1: connect to 127.0.0.1:1: Connection refused");
  ASSERT_NE(lost, std::string::npos) << seen;
  ASSERT_NE(note, std::string::npos) << seen;
  EXPECT_LT(lost, note);
  // Nothing is drawn after it: the rest is the line end.
  EXPECT_EQ(seen.find('\x1B', note), std::string::npos) << seen.substr(note);
}

// The door started the way a host with a pty of its own starts it: the pty is
// its controlling terminal and its stdin, stdout and stderr; what comes out on
// the pty is what the caller sees.
class PtyDoor : public PtyProgram {
 public:
  PtyDoor(const Node& node, std::vector<std::string> args, std::vector<std::string> env)
      : PtyProgram(Start{.argv = WithProgram(node, std::move(args)),
                         .env = WithBasics(std::move(env)),
                         .dir = node.node}) {}
  // Reads until text has come (true) or the door has ended or 10 s passed.
  bool ReadUntil(const std::string& text) { return ReadUntilText(text); }
  // Reads until the door has been quiet for a while (a screen drawn whole).
  void Settle() { ReadUntilQuiet(700); }

 private:
  static std::vector<std::string> WithProgram(const Node& node, std::vector<std::string> args) {
    args.insert(args.begin(), node.program);
    return args;
  }
  static std::vector<std::string> WithBasics(std::vector<std::string> env) {
    env.insert(env.end(), {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"});
    return env;
  }
};

// The hand-over of such a host: DOOR32.SYS says a local session (0) with no
// handle (-1), and the caller is on the door's stdio.
void PtyHostDropFile(const Node& node) {
  for (const char* f : {"/DORINFO1.DEF", "/EXITINFO.BBS"}) ::unlink((node.node + f).c_str());
  PutFile(node.node + "/DOOR32.SYS",
          "0\r\n-1\r\n38400\r\nTest BBS\r\n7\r\nAlex Caller\r\nNight Hawk\r\n"
          "100\r\n45\r\n1\r\n1\r\n");
}

// --check run the same way says what the visit does: no console on the pty
// that is the caller's line.
TEST(DoorCheckOnPty, AControllingTerminalThatIsTheLineIsNoConsole) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  Node node;
  PtyHostDropFile(node);
  PtyDoor door(node, {"--check"}, {});
  ASSERT_TRUE(door.started());
  const int status = door.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << door.seen();
  EXPECT_NE(door.seen().find("line: COM1, stdio from standard input, the terminal /dev/pts/"),
            std::string::npos)
      << door.seen();
  EXPECT_NE(
      door.seen().find("the host made for the door (the door leads its session there) and relays to the "
                       "caller: standard input (a terminal)"),
      std::string::npos)
      << door.seen();
  EXPECT_NE(door.seen().find("is the one the host made for the door (the door leads its session there), the "
                             "caller's path, so no local console"),
            std::string::npos)
      << door.seen();
}

// The door on a pty that is its controlling terminal, as a sysop's shell
// starts it (one process below the session's leader), the caller on
// descriptor 3, a socket. What the pty showed, and whether the status bar,
// which only a console shows, was drawn there.
struct OnTheSysopsTerminal {
  std::string seen;
  bool statusBar = false;

  OnTheSysopsTerminal(const Node& node, const std::vector<std::string>& args,
                      const std::vector<std::string>& settings) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "RA=" + node.host, "TERM=xterm", "LANG=C.UTF-8"};
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<std::string> argv = {node.program};
    argv.insert(argv.end(), args.begin(), args.end());
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    // The caller on descriptor 3; the door one process below the session's leader.
    PtyProgram pty({.argv = argv, .env = env, .dir = node.node, .belowLeader = true, .inChild = [&] {
                      ::dup2(sv[1], 3);
                    }});
    ::close(sv[1]);
    const int master = pty.master();
    // Until the title has reached the caller (on the socket, or on the pty
    // when that is the line) and the pty has been quiet a while after it.
    std::string caller;
    bool titled = false;
    auto quietSince = E2eClock::now();
    for (auto end = E2eClock::now() + std::chrono::seconds(10); E2eClock::now() < end;) {
      pollfd p[2] = {{master, POLLIN, 0}, {sv[0], POLLIN, 0}};
      if (::poll(p, 2, 50) > 0) {
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
          if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
          const ssize_t r = ::read(p[i].fd, buf, sizeof buf);
          if (r <= 0) {
            if (i == 0) end = E2eClock::now();  // the door has ended
            continue;
          }
          if (i == 0) {
            seen.append(buf, static_cast<std::size_t>(r));
            quietSince = E2eClock::now();
          } else {
            caller.append(buf, static_cast<std::size_t>(r));
          }
        }
      }
      titled = titled || (caller + seen).find("P R O U D L Y") != std::string::npos;
      if (titled && E2eClock::now() - quietSince > std::chrono::milliseconds(700)) break;
    }
    ::shutdown(sv[0], SHUT_RDWR);  // the caller hangs up
    ::close(sv[0]);
    pty.Finish(5000);
    seen += pty.seen();
    // Everything the door drew, its last frame included: the status bar's
    // labels come whole between its colour codes.
    statusBar = seen.find("KP: ") != std::string::npos && seen.find(" TL: ") != std::string::npos;
  }
};

// --check's console line says what the visit does on the sysop's own
// terminal, from the same facts: -l, every VELK_COM<n>, VELK_CONSOLE.
TEST(DoorCheckConsole, SaysWhatTheVisitDoes) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  Node node;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;  // $PTY: the pty, the controlling terminal
    bool console;                  // whether the visit draws its console there
  } rows[] = {
      {"nothing named: the controlling terminal", {}, {"VELK_COM1=fd:3"}, true},
      {"VELK_CONSOLE names the pty, the caller is on fd:3",
       {},
       {"VELK_COM1=fd:3", "VELK_CONSOLE=$PTY"},
       true},
      {"-l wins over VELK_COM1, which names the pty", {"-l", "fd:3"}, {"VELK_COM1=$PTY"}, false},
      {"VELK_COM2 names the pty, the caller is on COM1", {}, {"VELK_COM1=fd:3", "VELK_COM2=$PTY"}, false},
      {"VELK_CONSOLE names the pty that VELK_COM2 names",
       {},
       {"VELK_COM1=fd:3", "VELK_COM2=$PTY", "VELK_CONSOLE=$PTY"},
       false},
      {"-l /dev/tty: the caller's line is the controlling terminal", {"-l", "/dev/tty"}, {}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    OnTheSysopsTerminal visit(node, r.args, r.env);
    EXPECT_EQ(visit.statusBar, r.console) << visit.seen;
    std::vector<std::string> args = r.args;
    args.insert(args.begin(), "--check");
    OnTheSysopsTerminal check(node, args, r.env);
    const std::size_t at = check.seen.find("console: ");
    ASSERT_NE(at, std::string::npos) << check.seen;
    const std::string line = check.seen.substr(at, check.seen.find('\n', at) - at);
    EXPECT_EQ(line.find("no local console") == std::string::npos, r.console) << line;
  }
}

// There standard error is the caller's pty too: the sysop's notes and errors
// go to the log only, never to the caller's screen.
TEST(DoorNotes, NeverOnTheCallersLineWhenStandardErrorIsIt) {
  TempDir logDir;
  const std::string log = logDir / "visits.log";
  Node node;
  PtyHostDropFile(node);
  PtyDoor door(node, {"-t", node.dir / "no-such-dir"}, {"VELK_LOG=" + log});
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.ReadUntil("aller")) << door.seen();  // the title
  // Menu, then E: no message can be saved there, which is an error the
  // sysop reads (and the caller a line of the door's own).
  for (const char* keys : {" ", "E"}) {
    door.Send(keys);
    door.Settle();
  }
  ASSERT_TRUE(door.ReadUntil("Tell The Sysop")) << door.seen();
  door.Send("Q");
  const int status = door.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << door.seen();
  EXPECT_EQ(door.seen().find("velkdoor:"), std::string::npos) << door.seen();
  const std::string logged = TakeFile(log);
  EXPECT_NE(logged.find("note \"the text-files directory"), std::string::npos) << logged;
  EXPECT_NE(logged.find("error \"a caller was not let write a message"), std::string::npos) << logged;
}

// --- The command line through the real programs ------------------------------

// A loopback port nobody listens on now.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

bool PortFree(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return free;
}

struct OptionCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int code;
  std::vector<std::string> out;  // each somewhere on standard output
  std::vector<std::string> err;  // each somewhere on standard error
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class ProgramOptions : public ::testing::TestWithParam<OptionCase> {};

// Each answer comes at once and opens nothing: in a node set up for a
// listen: line no port is taken, no file appears, and the terminal is not
// touched (standard output holds the answer alone).
TEST_P(ProgramOptions, AnswerAtOnceAndStartNoVisit) {
  const OptionCase& c = GetParam();
  Node node;
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const auto before = node.dir.Names("node");
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = RunProgram(std::string(VELK_BUILD_DIR) + "/" + c.program, c.args,
                              {"PATH=/usr/bin:/bin", "RA=" + node.host,
                               "VELK_COM1=listen:" + std::to_string(port), "TERM=xterm", "LANG=C.UTF-8"},
                              node.node, 3000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(run.exitCode, c.code) << run.out << run.err;
  for (const std::string& s : c.out)
    EXPECT_NE(run.out.find(s), std::string::npos) << s << " in:\n" << run.out;
  for (const std::string& s : c.err)
    EXPECT_NE(run.err.find(s), std::string::npos) << s << " in:\n" << run.err;
  if (c.out.empty()) {
    EXPECT_EQ(run.out, "");
  }
  if (c.err.empty()) {
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << "terminal codes on standard output";
  // Every line fits a terminal of 80 columns.
  for (const std::string* text : {&run.out, &run.err})
    for (std::size_t at = 0, end; at < text->size(); at = end + 1) {
      end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      EXPECT_LE(end - at, 80u) << text->substr(at, end - at);
    }
  EXPECT_TRUE(PortFree(port));
  EXPECT_EQ(node.dir.Names("node"), before);
  EXPECT_EQ(node.dir.Names("host/txt").size(), 0u);
}

const std::vector<std::string> kDoorUsage = {
    "Usage: velkdoor [--logon] [-n NODE] [-l LINE] [-t DIR] [DROPFILE | NODEDIR]",
    "Try 'velkdoor --help' for more."};

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOptions,
    ::testing::Values(
        OptionCase{
            "DoorHelp",
            "velkdoor",
            {"--help"},
            0,
            {"Usage: velkdoor", "VELK_COM<n>", "VELK_CONSOLE", "VELK_DRIVE_<X>", "VELK_TEXTDIR", "VELK_LOG",
             "NO_COLOR", "Exit status:", "man velkdoor", "share/doc/velkdoor", "share/velkdoor/hosts"},
            {}},
        OptionCase{"DoorShortHelp", "velkdoor", {"-h"}, 0, {"Usage: velkdoor", "Exit status:"}, {}},
        OptionCase{"DoorVersion", "velkdoor", {"--version"}, 0, {"velkdoor 1."}, {}},
        OptionCase{"DoorUnknownOption",
                   "velkdoor",
                   {"--frob"},
                   2,
                   {},
                   {"velkdoor: unknown option \"--frob\"", kDoorUsage[0], kDoorUsage[1]}},
        OptionCase{"DoorUnknownAfterHostArguments",
                   "velkdoor",
                   {"-n", "1", "-x"},
                   2,
                   {},
                   {"velkdoor: unknown option \"-x\"", kDoorUsage[0]}},
        OptionCase{"DoorBadNode", "velkdoor", {"-n", "zero"}, 2, {}, {"bad node number", kDoorUsage[0]}},
        OptionCase{
            "DoorTwoModes", "velkdoor", {"--help", "--version"}, 2, {}, {"more than one of", kDoorUsage[0]}},
        OptionCase{
            "DocsHelp", "velkdocs", {"--help"}, 0, {"Usage: velkdocs", "q leaves", "Exit status:"}, {}},
        OptionCase{"DocsVersion", "velkdocs", {"--version"}, 0, {"velkdocs 1."}, {}},
        OptionCase{"DocsUnknownOption",
                   "velkdocs",
                   {"--frob"},
                   2,
                   {},
                   {"velkdocs: unknown option \"--frob\"", "Usage: velkdocs", "Try 'velkdocs --help'"}},
        OptionCase{"DocsArgument", "velkdocs", {"manual.txt"}, 2, {}, {"velkdocs: takes no arguments"}}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

// The version printed is the one the man pages carry.
TEST(ProgramOptions, TheVersionIsTheManPagesVersion) {
  ProgramRun run = RunProgram(std::string(VELK_BUILD_DIR) + "/velkdoor", {"--version"}, {}, "");
  const std::string page = TakeFile(std::string(VELK_BUILD_DIR) + "/man/velkdoor.1.scd");
  ASSERT_EQ(run.out.compare(0, 9, "velkdoor "), 0) << run.out;
  const std::string version = run.out.substr(9, run.out.size() - 10);
  EXPECT_NE(page.find("\"Pellrow-VELK " + version + "\""), std::string::npos) << version;
}

}  // namespace
