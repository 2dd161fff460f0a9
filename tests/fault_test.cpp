// Faults through the real door: the caller hangs up in every waiting state and
// in the middle of long output, SIGHUP and SIGTERM arrive, the caller stops
// reading, the disk fills or the text-files directory is read-only during a
// save, and the caller floods the editor. The door always ends promptly with
// the right code, the stored message stays whole unless a save completed, and
// no temporary file stays. Every door is killed and reaped by its harness.
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/door.h"
#include "door/door_record.h"
#include "e2e_support.h"
#include "lock_holder.h"

namespace {

using Clock = std::chrono::steady_clock;

// A door that must end promptly: the bound is generous for a shared machine;
// the figure itself (within 1 s) is measured by the benchmarks.
constexpr int kPromptMs = 2500;
// A shown file long enough to be caught in the middle: the largest message a
// save writes (a larger one is not shown at all). The door's end of the line
// gets a small send buffer, so that the display waits on the caller.
constexpr std::size_t kLongFile = kLargestMessage;
void SmallSendBuffer() {
  int small = 4096;
  ::setsockopt(3, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
}

const std::string kOldAns = "\x1B[2J\x1B[0mThe previous message, stored whole.\r\n\x1B[0mPress a key\x01\r\n";
// The last line of the long message: a caller who hung up never gets it.
const std::string kLongEnd = "the end of the long message\r\n";
const std::string kOldAsc = "The previous message, stored whole.\r\nPress a key\x01\r\n";

// A node with a stored message pair, to be checked untouched.
struct FaultNode : Node {
  FaultNode() { StoreMessage(kOldAns, kOldAsc); }
  void StoreMessage(const std::string& ans, const std::string& asc) {
    PutFile(txt + "/VELK.ANS", ans);
    PutFile(txt + "/VELK.ASC", asc);
  }
  // A long colour file: many full lines of text and colour codes.
  void StoreLongMessage(std::size_t bytes) {
    std::string line;
    while (line.size() < 200) line += "\x1B[0;1;36mlong output \x1B[0mline ";
    line += "\r\n";
    std::string ans;
    ans.reserve(bytes + line.size());
    while (ans.size() + line.size() + kLongEnd.size() <= bytes) ans += line;
    StoreMessage(ans + kLongEnd, "plain");
  }
  bool PairUntouched() const {
    return TakeFile(txt + "/VELK.ANS") == kOldAns && TakeFile(txt + "/VELK.ASC") == kOldAsc;
  }
  // Only the pair and the lock file: no temporary file stays.
  bool NothingLeftBehind() const {
    for (const std::string& n : dir.Names("host/txt"))
      if (n != "VELK.ANS" && n != "VELK.ASC" && n != "VELK.LCK" && n != "velkdoor-stops.log") return false;
    return true;
  }
};

// The editor open, with the help line shown.
bool ReachEditor(Door& door) {
  if (!ReachMenu(door)) return false;
  door.Send("E");
  return door.WaitForText("Press ESC To Save");
}

bool ReachSaveAbort(Door& door) {
  if (!ReachEditor(door)) return false;
  door.Type("hi");
  door.Send("\x1B");
  return door.WaitForText("[(S)ave -=- (A)bort]");
}

bool ReachSignOff(Door& door) {
  if (!ReachSaveAbort(door)) return false;
  door.Send("S");
  return door.WaitForText("(N)ame, (H)andle");
}

// Waits until the caller has received at least n bytes in all.
bool Receives(Door& door, std::size_t n, int ms = 5000) {
  return door.WaitFor([&] { return door.received.size() >= n; }, ms);
}

struct State {
  const char* name;  // a test name
  std::function<bool(FaultNode&, Door&)> reach;
};

const State kWaitingStates[] = {
    {"Title", [](FaultNode&, Door& d) { return d.WaitForText("P R O U D L Y"); }},
    {"Menu", [](FaultNode&, Door& d) { return ReachMenu(d); }},
    {"Typing",
     [](FaultNode&, Door& d) {
       if (!ReachEditor(d)) return false;
       d.Type("half a mess");
       return true;
     }},
    {"SaveOrAbort", [](FaultNode&, Door& d) { return ReachSaveAbort(d); }},
    {"SignOff", [](FaultNode&, Door& d) { return ReachSignOff(d); }},
    {"AfterAShownMessage",
     [](FaultNode&, Door& d) {
       if (!ReachMenu(d)) return false;
       d.Send("R");
       return d.WaitForText("Press a key");
     }},
};

// Ends the door the given way once it is in the state; the door is gone in time
// with code 0 and the stored pair is as it was.
void EndInState(const State& s, const std::function<void(Door&)>& end, bool longMessage = false) {
  SCOPED_TRACE(s.name);
  FaultNode node;
  if (longMessage) node.StoreLongMessage(kLongFile);
  Door door(node, false, {}, longMessage ? SmallSendBuffer : std::function<void()>{});
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(s.reach(node, door));
  const auto at = Clock::now();
  end(door);
  EXPECT_EQ(door.WaitExit(kPromptMs), 0) << door.Stderr();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count();
  EXPECT_LT(ms, kPromptMs);
  ::testing::Test::RecordProperty(std::string("ended_ms ") + s.name, static_cast<int>(ms));
  // Nothing more of the file goes out once the caller is gone.
  if (longMessage) {
    EXPECT_EQ(door.received.find("the end of the long message"), std::string::npos);
  }
  if (!longMessage) {
    EXPECT_TRUE(node.PairUntouched());
  }
  EXPECT_TRUE(node.NothingLeftBehind());
}

// Long output under way: the largest message shown, or the closing effects.
const State kLongOutput[] = {
    {"AShownFile",
     [](FaultNode&, Door& d) {
       if (!ReachMenu(d)) return false;
       const std::size_t before = d.received.size();
       d.Send("R");
       return Receives(d, before + kLongFile / 4);
     }},
    {"TheClosingEffects",
     [](FaultNode&, Door& d) {
       if (!ReachMenu(d)) return false;
       const std::size_t before = d.received.size();
       d.Send("Q");
       return Receives(d, before + 50);
     }},
};

// A row: the state, how the door is ended there, and whether a long message
// is stored (to be caught in the middle of its display).
struct EndCase {
  const State* state;
  int signal;  // 0: the caller hangs up
  bool longMessage;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.state->name; }

std::string EndCaseName(const ::testing::TestParamInfo<EndCase>& p) {
  const int sig = p.param.signal;
  return std::string(sig == SIGHUP ? "Sighup" : sig == SIGTERM ? "Sigterm" : "") + p.param.state->name;
}

class FaultEnding : public ::testing::TestWithParam<EndCase> {};

TEST_P(FaultEnding, EndsTheDoorWithZeroInTime) {
  const EndCase& c = GetParam();
  const int sig = c.signal;
  EndInState(
      *c.state, [sig](Door& d) { sig == 0 ? d.HangUp() : static_cast<void>(::kill(d.pid(), sig)); },
      c.longMessage);
}

std::vector<EndCase> HangUpInEachWaitingState() {
  std::vector<EndCase> rows;
  for (const State& s : kWaitingStates) rows.push_back({&s, 0, false});
  return rows;
}

std::vector<EndCase> SignalsInSomeStates() {
  std::vector<EndCase> rows;
  for (int sig : {SIGHUP, SIGTERM}) {
    rows.push_back({&kWaitingStates[1], sig, false});
    rows.push_back({&kWaitingStates[2], sig, false});
    rows.push_back({&kWaitingStates[4], sig, false});
    rows.push_back({&kLongOutput[0], sig, true});
    rows.push_back({&kLongOutput[1], sig, false});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(HangUpInEveryWaitingState, FaultEnding,
                         ::testing::ValuesIn(HangUpInEachWaitingState()), EndCaseName);
INSTANTIATE_TEST_SUITE_P(HangUpInTheMiddleOfLongOutput, FaultEnding,
                         ::testing::Values(EndCase{&kLongOutput[0], 0, true},
                                           EndCase{&kLongOutput[1], 0, false}),
                         EndCaseName);
// SIGHUP and SIGTERM end the visit as a hang-up does.
INSTANTIATE_TEST_SUITE_P(SighupAndSigterm, FaultEnding, ::testing::ValuesIn(SignalsInSomeStates()),
                         EndCaseName);

// The caller stops reading while a long file goes out; then hangs up (0) or
// the host sends SIGTERM.
class StalledCaller : public ::testing::TestWithParam<int> {};

TEST_P(StalledCaller, DoesNotHoldTheDoorPastAHangUp) {
  const int sig = GetParam();
  FaultNode node;
  node.StoreLongMessage(kLongFile);
  Door door(node, false, {}, SmallSendBuffer);
  ASSERT_TRUE(door.Started());
  int small = 4096;
  ::setsockopt(door.CallerFd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(ReachMenu(door));
  door.Send("R");
  // The caller reads nothing more: the door fills the line and waits for room.
  ::usleep(500 * 1000);
  EXPECT_EQ(door.WaitExit(0), -1) << "the door ended on its own";
  const auto at = Clock::now();
  if (sig == 0)
    door.HangUp();
  else
    ::kill(door.pid(), sig);
  EXPECT_EQ(door.WaitExit(kPromptMs), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count(), kPromptMs);
}

INSTANTIATE_TEST_SUITE_P(FaultTest, StalledCaller, ::testing::Values(0, SIGTERM),
                         [](const auto& p) { return std::string(p.param == 0 ? "HangUp" : "Sigterm"); });

// A save that cannot be written: one line for the caller, the fatal run-time
// error with its number, the previous message whole, no temporary file.
// whileTyping spoils more once the caller is in the editor (a node that
// cannot save as it starts says so before the caller types).
void FailedSave(const std::function<void(FaultNode&)>& spoil, const std::function<void()>& inChild, int code,
                const std::function<void(FaultNode&)>& whileTyping = {}) {
  FaultNode node;
  spoil(node);
  Door door(node, false, {}, inChild);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(ReachEditor(door));
  if (whileTyping) whileTyping(node);
  door.Type("hi");
  door.Send("\x1B");
  ASSERT_TRUE(door.WaitForText("[(S)ave -=- (A)bort]"));
  door.Send("S");
  ASSERT_TRUE(door.WaitForText("(N)ame, (H)andle"));
  door.Send("N");
  // The caller is told, where "Saving Message" would stand, before the door ends.
  EXPECT_TRUE(door.WaitForText("Message Not Saved, Tell The Sysop"));
  EXPECT_EQ(door.WaitExit(5000), code);
  EXPECT_NE(door.Stderr().find("Runtime error " + std::to_string(code)), std::string::npos) << door.Stderr();
  ::chmod(node.txt.c_str(), 0755);
  EXPECT_TRUE(node.PairUntouched());
  EXPECT_TRUE(node.NothingLeftBehind());
}

TEST(FaultTest, AFullDiskDuringASaveIsError101WithTheOldMessageWhole) {
  // A file size limit makes a write fail as a full disk does (EFBIG). The new
  // pair is larger than the limit.
  FailedSave([](FaultNode&) {},
             [] {
               rlimit tiny{300, 300};
               ::setrlimit(RLIMIT_FSIZE, &tiny);
             },
             101);
}

TEST(FaultTest, AReadOnlyTextFilesDirectoryDuringASaveIsError5) {
  // Root writes anywhere: then the door runs as nobody, in a tree it may read
  // but not write.
  const bool root = ::geteuid() == 0;
  FailedSave(
      [root](FaultNode& n) {
        if (root) {
          ::chmod(n.dir.path().c_str(), 0755);
          ::chmod(n.node.c_str(), 0755);
          ::chmod(n.host.c_str(), 0755);
          n.ProgramForEveryone();
        }
        // A node that can save when the caller starts typing.
        ::chmod(n.txt.c_str(), 0777);
        PutFile(n.txt + "/VELK.LCK", "");
        ::chmod((n.txt + "/VELK.LCK").c_str(), 0666);
      },
      [root] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
      },
      5, [](FaultNode& n) { ::chmod(n.txt.c_str(), 0555); });
}

// A node that cannot save as things stand says so where the editor would
// open, before the caller types a line; the menu comes back, the visit goes
// on, the sysop reads what to mend, and nothing is written. (Before, ten lines
// could be typed and were then lost with "Message Not Saved, Tell The Sysop".)
TEST(FaultTest, ANodeThatCannotSaveSaysSoBeforeTheCallerTypes) {
  const bool root = ::geteuid() == 0;
  struct Row {
    const char* name;
    std::function<void(FaultNode&)> spoil;
    const char* why;
  } rows[] = {
      {"no text-files directory", [](FaultNode& n) { std::filesystem::remove_all(n.txt); }, ""},
      {"a directory this user may not write, without VELK.LCK",
       [root](FaultNode& n) {
         if (root) {
           ::chmod(n.dir.path().c_str(), 0755);
           n.ProgramForEveryone();
         }
         for (const char* name : {"/VELK.ANS", "/VELK.ASC"}) ::chmod((n.txt + name).c_str(), 0666);
         ::chmod(n.txt.c_str(), 0555);
       },
       "install -m 0660"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FaultNode node;
    r.spoil(node);
    Door door(node, false, {}, [root] {
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    });
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(ReachMenu(door));
    door.Send("E");
    EXPECT_TRUE(door.WaitForText("Messages Cannot Be Left Here, Tell The Sysop"));
    EXPECT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
    door.Send("Q");
    EXPECT_EQ(door.WaitExit(10000), 0);
    const std::string said = door.Stderr();
    EXPECT_NE(said.find("a caller was not let write a message"), std::string::npos) << said;
    EXPECT_NE(said.find(r.why), std::string::npos) << said;
    ::chmod(node.txt.c_str(), 0755);
    EXPECT_TRUE(node.NothingLeftBehind());
  }
}

// Faults injected into the real door's saves in place with strace, as the
// review did, run as the door's other user (nobody, when root) in a directory
// it may not write, with the sysop's VELK.LCK: a save killed at its first
// fsync (the record whole, VELK.ANS new, VELK.ASC old), the next killed at
// its first pwrite64 (before, the completion emptied the record there and
// the pair stayed apart for good), the next failing with EIO at its first
// fsync (before, "Message Not Saved" and exit 101 for a message every reader
// then showed).
TEST(FaultTest, FaultsInjectedIntoTheRealDoorsSavesInPlace) {
  if (UnderTestRunner() || ::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace, natively";
  const bool root = ::geteuid() == 0;
  FaultNode node;
  if (root) {
    ::chmod(node.dir.path().c_str(), 0755);
    node.ProgramForEveryone();
  }
  for (const char* name : {"/VELK.ANS", "/VELK.ASC", "/VELK.LCK"}) {
    PutFile(node.txt + name, name[6] == 'L' ? "" : "old\r\n");
    ::chmod((node.txt + name).c_str(), 0666);
  }
  if (root && ::chown((node.txt + "/VELK.LCK").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
  ::chmod(node.txt.c_str(), 0555);
  // The door under strace: the hook runs in the child, as nobody when root,
  // and starts strace with the door's own environment.
  auto save = [&](const std::string& text, const std::string& inject, bool* told, std::string* said) {
    const std::string program = node.program, host = node.host;
    Door door(node, false, {}, [root, inject, program, host] {
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
      // The environment the harness gives the door, which execve would set.
      ::clearenv();
      for (const auto& [name, value] : {std::pair<const char*, std::string>{"PATH", "/usr/bin:/bin"},
                                        {"VELK_COM1", "fd:3"},
                                        {"VELK_CONSOLE", "none"},
                                        {"RA", host},
                                        {"LANG", "C.UTF-8"}})
        ::setenv(name, value.c_str(), 1);
      ::execle("/usr/bin/strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
               ("inject=" + inject).c_str(), "--", program.c_str(), static_cast<char*>(nullptr), environ);
      ::_exit(127);
    });
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(ReachEditor(door));
    door.Type(text);
    door.Send("\x1BSN");
    *told = door.WaitForText("Saving Message", 3000);
    if (*told) door.Send("Q");  // a door killed has closed its end
    door.WaitExit(10000);
    *said = door.Stderr();
  };
  auto colourHas = [&](const char* word) {
    return TakeFile(node.txt + "/VELK.ANS").find(word) != std::string::npos;
  };
  auto plainHas = [&](const char* word) {
    return TakeFile(node.txt + "/VELK.ASC").find(word) != std::string::npos;
  };
  bool told = false;
  std::string said;
  save("first new", "fsync:signal=KILL:when=1", &told, &said);
  EXPECT_FALSE(told);
  EXPECT_TRUE(colourHas("first") && plainHas("old")) << "the kill left the pair apart, the record whole";
  save("second new", "pwrite64:signal=KILL:when=1", &told, &said);
  EXPECT_TRUE(colourHas("first") && plainHas("first new")) << "the pair whole: the record's message";
  save("third new", "fsync:error=EIO:when=1", &told, &said);
  EXPECT_TRUE(told) << said;
  EXPECT_NE(said.find("the message is saved in the record of"), std::string::npos) << said;
  // What every reader now shows is that message, from the record.
  int error = 0;
  DoorState.textFilesDir = TextView(node.txt + "/");
  ASSERT_TRUE(TakeMessageLock(DosLockKind::Shared, &error)) << error;
  DosHandle plain = OpenStoredFile(DoorState.textFilesDir + "VELK.ASC", 1, &error);
  ASSERT_NE(plain, kNoFile);
  char buf[8192];
  const long n = DosRead(plain, buf, sizeof buf, &error);
  EXPECT_NE(std::string(buf, n > 0 ? n : 0).find("    third new\r\n"), std::string::npos);
  DosClose(plain);
  ReleaseMessageLock();
  DoorState.textFilesDir.clear();
  ::chmod(node.txt.c_str(), 0755);
}

// As a user that may write the message files but not their directory: the pair
// is rewritten in place under the VELK.LCK the sysop made there.
TEST(FaultTest, ADirectoryTheDoorMayNotWriteIsSavedInPlace) {
  const bool root = ::geteuid() == 0;
  for (bool sysopsLock : {true}) {
    FaultNode node;
    if (root) {
      ::chmod(node.dir.path().c_str(), 0755);
      node.ProgramForEveryone();
    }
    for (const char* name : {"/VELK.ANS", "/VELK.ASC"}) ::chmod((node.txt + name).c_str(), 0666);
    if (sysopsLock) {
      PutFile(node.txt + "/VELK.LCK", "");
      ::chmod((node.txt + "/VELK.LCK").c_str(), 0660);
      if (root && ::chown((node.txt + "/VELK.LCK").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
    }
    ::chmod(node.txt.c_str(), 0555);
    struct stat before;
    ASSERT_EQ(::stat((node.txt + "/VELK.ANS").c_str(), &before), 0);
    Door door(node, false, {}, [root] {
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    });
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(ReachEditor(door));
    door.Type("kept in place");
    door.Send("\x1B");
    ASSERT_TRUE(door.WaitForText("[(S)ave -=- (A)bort]"));
    door.Send("S");
    ASSERT_TRUE(door.WaitForText("(N)ame, (H)andle"));
    door.Send("N");
    ASSERT_TRUE(door.WaitForText("Saving Message")) << door.Stderr();
    ASSERT_TRUE(door.WaitForText("Read The Current Message"));
    door.Send("Q");
    EXPECT_EQ(door.WaitExit(10000), 0) << door.Stderr();
    ::chmod(node.txt.c_str(), 0755);
    struct stat after;
    ASSERT_EQ(::stat((node.txt + "/VELK.ANS").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_NE(TakeFile(node.txt + "/VELK.ANS").find("\x1B[0;1mkept"), std::string::npos);
    EXPECT_NE(TakeFile(node.txt + "/VELK.ASC").find("    kept in place\r\n"), std::string::npos);
    EXPECT_TRUE(node.NothingLeftBehind());
  }
}

// A lock held by another (here a reader's lock, all that read access to an old
// 0644 VELK.LCK allowed anyone): the save waits a bounded time and tells the
// caller it was not saved, and the visit goes on; a signal or a hang-up during
// the wait ends the door at once.
TEST(FaultTest, AHeldLockNeitherHangsTheDoorNorLosesTheVisit) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way == 0 ? "waited out" : way == 1 ? "SIGTERM" : "hang-up");
    FaultNode node;
    const pid_t holder = HoldLock(node.txt + "/VELK.LCK", F_RDLCK);
    ASSERT_GT(holder, 0);
    Door door(node);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(ReachSignOff(door));
    door.Send("N");
    ::usleep(300 * 1000);
    EXPECT_EQ(door.WaitExit(0), -1);  // waiting for the lock
    if (way == 0) {
      EXPECT_TRUE(door.WaitForText("Message Not Saved, Try Later", kDosLockWaitMs + 5000));
      EXPECT_TRUE(door.WaitForText("Read The Current Message"));
      door.Send("Q");
      EXPECT_EQ(door.WaitExit(10000), 0);
      // The sysop hears of it, with the lock's Linux path.
      EXPECT_NE(door.Stderr().find("velkdoor: a message was not saved: another held the lock " + node.txt +
                                   "\\VELK.LCK past the wait (" + node.txt + "/VELK.LCK: lock violation"),
                std::string::npos)
          << door.Stderr();
    } else {
      const auto at = Clock::now();
      if (way == 1)
        ::kill(door.pid(), SIGTERM);
      else
        door.HangUp();
      EXPECT_EQ(door.WaitExit(kPromptMs), 0);
      EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count(), kPromptMs);
    }
    EndHolder(holder);
    EXPECT_TRUE(node.PairUntouched());
    EXPECT_TRUE(node.NothingLeftBehind());
  }
}

// A FIFO where the door expects a file: an open that waited for a writer would
// hold the door for good, deaf to signals. Each is refused at once and the
// door goes on as the file's absence says.
TEST(FaultTest, AFifoInPlaceOfAFileHoldsNothingUp) {
  struct Row {
    const char* file;
    bool menu;             // the visit reaches the menu
    const char* expected;  // then, after R
  } rows[] = {
      {"node/DORINFO1.DEF", false, ""},
      {"node/EXITINFO.BBS", false, ""},
      {"host/CONFIG.RA", true, "No Message Waiting"},  // then the message files are in the node's directory
      {"host/txt/VELK.ANS", true, "No Message Waiting"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    FaultNode node;
    const std::string path = node.dir / row.file;
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    Door door(node);
    ASSERT_TRUE(door.Started());
    if (row.menu) {
      ASSERT_TRUE(ReachMenu(door));
      door.Send("R");
      EXPECT_TRUE(door.WaitForText(row.expected));
      EXPECT_TRUE(door.WaitForText("Read The Current Message"));
      door.Send("Q");
    }
    EXPECT_EQ(door.WaitExit(5000), 0) << door.Stderr();
  }
}

// Megabytes of random bytes into the editor: every byte but those that leave
// it (ESC, and S and A at the Save/Abort prompt it reaches after ten lines).
TEST(FaultTest, AnEditorFloodOfMegabytesNeitherCrashesNorGrows) {
  FaultNode node;
  Door door(node);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(ReachEditor(door));
  const long startHwm = door.PeakRssKb();
  uint32_t seed = 12345;
  std::string chunk;
  const std::size_t total = 4 << 20;
  for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
    chunk.clear();
    while (chunk.size() < 8192) {
      seed = seed * 1103515245u + 12345u;
      const char c = static_cast<char>(seed >> 16);
      if (c == '\x1B' || c == 'S' || c == 's' || c == 'A' || c == 'a') continue;
      chunk += c;
    }
    door.Send(chunk);
    door.WaitFor([] { return false; }, 1);  // take in the echo, so that neither side waits on the other
    ASSERT_EQ(door.WaitExit(0), -1) << "the door ended under the flood: " << door.Stderr();
  }
  ASSERT_TRUE(door.WaitForText("[(S)ave -=- (A)bort]", 20000));
  const long endHwm = door.PeakRssKb();
  // Under an emulator the door's process is the emulator's, and so is its peak
  // memory: qemu-user takes a fixed step of about 2 MiB in the course of the
  // visit, as much for 64 KiB of flood as for 16 MiB, while the door itself
  // grows by a few KiB. The flood still runs there; only the bound is the
  // native build's.
  if (!UnderTestRunner()) {
    EXPECT_LT(endHwm - startHwm, 1024)
        << "peak resident memory grew from " << startHwm << " to " << endHwm << " KiB";
  }
  RecordProperty("flood_peak_rss_kib_before", static_cast<int>(startHwm));
  RecordProperty("flood_peak_rss_kib_after", static_cast<int>(endHwm));
  door.Send("A");
  ASSERT_TRUE(door.WaitForText("Aborting Message", 20000));
  ASSERT_TRUE(door.WaitForText("Read The Current Message", 20000));
  door.Send("Q");
  EXPECT_EQ(door.WaitExit(10000), 0);
  EXPECT_TRUE(node.PairUntouched());
}

}  // namespace
