// The stored message and its plain copy: the frame byte for byte against the
// golden pair, the colour classes, the plain filter, and saves that never tear,
// interleave or leave anything behind, also with many nodes at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_record.h"
#include "dosfiles/dos_files.h"
#include "files_temp_dir.h"
#include "kit_fixture.h"
#include "lock_holder.h"

namespace {

const std::string kGoldenDir = std::string(VELK_SOURCE_DIR) + "/tests/golden/";
const std::string kEsc = "\x1B";

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t crlf; (crlf = s.find("\r\n", at)) != std::string::npos; at = crlf + 2)
    lines.push_back(s.substr(at, crlf - at));
  if (at < s.size()) lines.push_back(s.substr(at));
  return lines;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  std::size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class MessageFileTest : public KitTest {
 protected:
  TempDir dir;

  void SetUp() override {
    KitTest::SetUp();
    DoorState.textFilesDir = TextView(dir.path() + "/");
    SessionState.userName = "Joe Caller";
    SessionState.userAlias = "NightOwl";
    Type({});
  }
  // The lines as the editor commits them: the last typed at index 1.
  static void Type(const std::vector<std::string>& typed) {
    for (Text255& l : DoorState.messageLines) l.clear();
    int index = static_cast<int>(typed.size());
    for (const std::string& t : typed) DoorState.messageLines[index--] = TextView(t);
  }
  std::string Ans() const { return TakeFile(dir / "VELK.ANS"); }
  std::string Asc() const { return TakeFile(dir / "VELK.ASC"); }
  // The message line of a one-line message, in both files.
  void SaveOneLine(const std::string& text, std::string* ans, std::string* asc) {
    Type({text});
    SaveMessage(SignRealName);
    *ans = SplitLines(Ans())[6];
    std::vector<std::string> plain = SplitLines(Asc());
    *asc = plain.size() > 6 ? plain[6] : "<missing>";
  }
};

TEST_F(MessageFileTest, GoldenPairForEachSignature) {
  const std::string goldenAns = TakeFile(kGoldenDir + "VELK.ANS");
  const std::string goldenAsc = TakeFile(kGoldenDir + "VELK.ASC");
  ASSERT_FALSE(goldenAns.empty());
  Type({"Hello Next Caller!", "Ab[ x_y {~} 42% \xE9t\xE9", "See you on the board."});

  SaveMessage(SignRealName);
  EXPECT_EQ(Ans(), goldenAns);
  EXPECT_EQ(Asc(), goldenAsc);
  SaveMessage(SignHandle);
  EXPECT_EQ(Ans(), Replace(goldenAns, "Joe Caller ", "NightOwl "));
  EXPECT_EQ(Asc(), Replace(goldenAsc, "Joe Caller ", "NightOwl "));
  SaveMessage(SignAnonymous);
  EXPECT_EQ(Ans(), Replace(goldenAns, "Joe Caller ", "A Secret Admirer "));
  EXPECT_EQ(Asc(), Replace(goldenAsc, "Joe Caller ", "A Secret Admirer "));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));

  // The frame's measures, in the file just written.
  std::string ans = Ans();
  ASSERT_GE(ans.size(), 2u);
  EXPECT_EQ(ans.substr(ans.size() - 2), "\r\n");  // no end-of-file mark
  std::vector<std::string> lines = SplitLines(ans);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0].substr(0, 4), kEsc + "[2J");
  EXPECT_EQ(lines[0].size() - 4, 195u);
  EXPECT_EQ(lines[2].size(), 211u);
  EXPECT_EQ(lines[10].size(), 211u);
  EXPECT_EQ(lines[12].size(), 107u);
  EXPECT_EQ(lines[12].back(), '\x01');
  EXPECT_EQ(lines[1].find(kEsc + "["), 0u);
  for (std::size_t at = 0; (at = lines[1].find(kEsc, at)) != std::string::npos; ++at)
    EXPECT_EQ(lines[1][lines[1].find_first_of("ABCDHJKfhlmsu", at)],
              'm');  // colours only, no cursor movement
  std::vector<std::string> plain = SplitLines(Asc());
  ASSERT_EQ(plain.size(), 13u);
  EXPECT_EQ(plain[0].size(), 79u);  // the clear-screen leaves nothing
  EXPECT_EQ(plain[1].size(), 76u);
  EXPECT_EQ(plain[1],
            "Pellrow-VELK Message Door  *  By \xC4\xFE Tamsin Pellrow \xFE\xC4  *  Leave Them A Note!");
  EXPECT_EQ(plain[2].size(), 79u);
  EXPECT_EQ(plain[10].size(), 79u);
  EXPECT_EQ(plain[12], std::string(24, ' ') + "\xFA\xC4\xFE Press Enter To Continue \xFE\xC4\xFA\x01");
}

TEST_F(MessageFileTest, EmptyMessageAndEmptyName) {
  SessionState.userName = "";
  SaveMessage(SignRealName);
  std::vector<std::string> lines = SplitLines(Ans());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[4], kEsc + "[0;1;33m " + kEsc + "[0;1mBlerts..");
  EXPECT_EQ(lines[5], "");  // the empty lines before and after the message, in a row
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7].size(), 211u);
  EXPECT_EQ(SplitLines(Asc())[4], " Blerts..");
}

TEST_F(MessageFileTest, ColourClassesOfMessageCharacters) {
  const std::string red = kEsc + "[0;31m", cyan = kEsc + "[0;36m", magenta = kEsc + "[1;35m",
                    bold = kEsc + "[0;1m";
  const std::string indent = red + " " + bold + red + " " + bold + red + " " + bold + red + " " + bold;
  struct Row {
    std::string text, ans, asc;
  } rows[] = {
      {" ", indent + red + " " + bold, "     "},
      {"Ab[", indent + cyan + "A" + bold + "b" + magenta + "[" + bold, "    Ab["},
      {"z{\x7F\xFF`@",
       indent + "z" + magenta + "{" + bold + magenta + "\x7F" + bold + magenta + "\xFF" + bold + magenta +
           "`" + bold + red + "@" + bold,
       "    z{\x7F\xFF`@"},
      {"a\x10"
       "b",
       indent + "a" + red + "\x10" + bold + "b", "    ab"},  // 0Eh-19h kept coloured, not in the copy
      {"a\x0D"
       "b",
       indent + "a" + red + "\x0D" + bold + "b",
       "    a\x0D"
       "b"},                                              // a CR is copied as it is
      {std::string("a\0b", 3), indent + "ab", "    ab"},  // 00h is written as nothing
  };
  for (const Row& row : rows) {
    std::string ans, asc;
    SaveOneLine(row.text, &ans, &asc);
    EXPECT_EQ(ans, row.ans) << row.text;
    EXPECT_EQ(asc, row.asc) << row.text;
  }

  // Outside a save there is no file to write to.
  EXPECT_EXIT_WITH(WriteMessageLine("stray"), 103);

  // A 1Ah in a line ends the plain copy right there.
  Type(
      {"ab\x1A"
       "cd",
       "after"});
  SaveMessage(SignRealName);
  std::string asc = Asc();
  EXPECT_EQ(asc.substr(asc.size() - 6), "    ab");
  EXPECT_NE(Ans().find(red + "\x1A" + bold + "cd"), std::string::npos);
}

TEST_F(MessageFileTest, PlainFilter) {
  struct Row {
    std::string ans, asc;
  } rows[] = {
      {kEsc + "[10Cx", std::string(10, ' ') + "x"},
      {kEsc + "[Cx", "x"},
      {kEsc + "[2;5C", std::string(25, ' ')},  // the digits of a sequence make one number
      {kEsc + "[0;1;33mY" + kEsc + "[2J", "Y"},
      {kEsc + "[5A"
              "bcdC!",
       "     !"},                // only C, J and m end a sequence
      {kEsc + "[65535Cx", "x"},  // the count wraps at 16 bits: -1
      {kEsc + "[65546Cx", std::string(10, ' ') + "x"},
      {std::string("a\0b\x0E\x19"
                   "c\x0D\x0A\x1C\x0D\xFF",
                   11),
       "abc\r\n\x1C\x0D\xFF"},
      {"ab\x1A"
       "cd",
       "ab"},
      {"", ""},
  };
  for (const Row& row : rows) {
    PutFile(dir / "in.ans", row.ans);
    PutFile(dir / "out.asc", "old contents");
    AnsiToAscii((dir / "IN.ANS").c_str(), (dir / "OUT.ASC").c_str());
    EXPECT_EQ(TakeFile(dir / "out.asc"), row.asc) << row.ans;
  }
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.ans", "out.asc", "VELK.LCK"}));

  // A missing source leaves the target empty; a target that cannot be made
  // ends the conversion without a word.
  AnsiToAscii((dir / "MISSING.ANS").c_str(), (dir / "OUT.ASC").c_str());
  EXPECT_EQ(TakeFile(dir / "out.asc"), "");
  AnsiToAscii((dir / "IN.ANS").c_str(), (dir / "NODIR/OUT.ASC").c_str());
}

TEST_F(MessageFileTest, ReplacedFilesKeepTheirNamesAndPermissions) {
  PutFile(dir / "velk.ans", "old");
  PutFile(dir / "Velk.Asc", "old");
  ::chmod((dir / "velk.ans").c_str(), 0640);
  ::chmod((dir / "Velk.Asc").c_str(), 0604);
  Type({"New"});
  SaveMessage(SignHandle);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"velk.ans", "Velk.Asc", "VELK.LCK"}));
  struct stat st;
  ASSERT_EQ(::stat((dir / "velk.ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat((dir / "Velk.Asc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_NE(TakeFile(dir / "Velk.Asc").find("    New\r\n"), std::string::npos);
}

TEST_F(MessageFileTest, FailedSavesKeepTheOldMessageWhole) {
  Type({"The old message"});
  SaveMessage(SignRealName);
  const std::string oldAns = Ans(), oldAsc = Asc();
  Type({"The new message"});

  DoorState.textFilesDir = TextView(dir.path() + "/nowhere/");
  EXPECT_EXIT_WITH(SaveMessage(SignRealName), 3);
  EXPECT_NE(Row(1).find("Runtime error 3:"), std::string::npos);
  DoorState.textFilesDir = TextView(dir.path() + "/");

  // The disk fills up in the middle of the colour file.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{600, 600};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    try {
      SaveMessage(SignRealName);
    } catch (const ExitCalled& e) {
      ::_exit(e.code);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(Ans(), oldAns);
  EXPECT_EQ(Asc(), oldAsc);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));

  // A plain copy that cannot be made stops the save: the pair is one unit, and
  // neither file is replaced.
  const std::string before = Ans();
  ASSERT_EQ(::unlink((dir / "VELK.ASC").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "VELK.ASC").c_str(), 0755), 0);
  Type({"new"});
  EXPECT_EXIT_WITH(SaveMessage(SignRealName), 5);
  EXPECT_EQ(Ans(), before);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));
  EXPECT_TRUE(dir.Names("VELK.ASC").empty());

  // A colour file that cannot be replaced stops the program; nothing is left.
  ASSERT_EQ(::rmdir((dir / "VELK.ASC").c_str()), 0);
  ASSERT_EQ(::unlink((dir / "VELK.ANS").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "VELK.ANS").c_str(), 0755), 0);
  EXPECT_EXIT_WITH(SaveMessage(SignRealName), 5);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.LCK"}));
}

// The largest save there is: eleven full lines of characters in a coloured
// class and the longest names. It stays within kLargestMessage, the bound the
// reader refuses past, and close to it.
TEST_F(MessageFileTest, TheLargestSaveStaysWithinTheBoundTheReaderKeeps) {
  std::vector<std::string> lines(11, std::string(255, 'A'));
  Type(lines);
  SessionState.userName = TextView(std::string(35, 'Z'));
  ASSERT_TRUE(SaveMessage(SignRealName));
  const long size = static_cast<long>(Ans().size());
  EXPECT_LE(size, kLargestMessage);
  EXPECT_GT(size, kLargestMessage - 2048);
  EXPECT_GE(size, 11 * kLargestMessageLine);
  // Its plain copy stays within the bound --show keeps.
  EXPECT_LE(static_cast<long>(Asc().size()), kLargestPlainCopy);
  EXPECT_GT(static_cast<long>(Asc().size()), 11 * 257);
}

// A link planted as VELK.LCK is no lock file: the save stops with 5 rather
// than go on under a lock nobody else takes.
TEST_F(MessageFileTest, ALinkAsTheLockFileStopsTheSave) {
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "VELK.LCK").c_str()), 0);
  Type({"Kept out"});
  EXPECT_EXIT_WITH(SaveMessage(SignRealName), 5);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.LCK"}));
}

// A save waits, its time passed by the door's clock, while another node holds
// the directory's lock: it goes on once the lock is free, and gives up after
// the bounded wait with nothing written (the caller is told, the visit goes on).
TEST_F(MessageFileTest, SaveWaitsForTheLockABoundedTime) {
  DosSetLockPause([](int ms) { ClockSleep(ms); });
  Type({"First"});
  ASSERT_TRUE(SaveMessage(SignRealName));
  for (bool freed : {true, false}) {
    SCOPED_TRACE(freed ? "freed after 3 s" : "held for good");
    const std::string before = Ans(), beforeAsc = Asc();
    pid_t holder = HoldLock(dir / "VELK.LCK", F_RDLCK);  // a reader's lock is enough to wait for
    ASSERT_GT(holder, 0);
    const int64_t start = clock.nowMs;
    if (freed) clock.At(start + 3000, [holder] { EndHolder(holder); });
    Type({"Second"});
    EXPECT_EQ(SaveMessage(SignRealName), freed);
    const int64_t waited = clock.nowMs - start;
    if (freed) {
      EXPECT_GE(waited, 3000);
      EXPECT_LT(waited, 3000 + 2 * kDosLockPauseMs);
      EXPECT_NE(Ans().find("econd"), std::string::npos);
    } else {
      EXPECT_GE(waited, kDosLockWaitMs);
      EXPECT_LT(waited, kDosLockWaitMs + 2 * kDosLockPauseMs);
      EXPECT_EQ(Ans(), before);
      EXPECT_EQ(Asc(), beforeAsc);
      EXPECT_EQ(DoorState.saveLock, kNoFile);
      EndHolder(holder);
    }
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));
  }
  DosSetLockPause(nullptr);
}

// Many nodes save at once while others read: every file read is one whole
// message, and the pair left at the end is one message in both forms.
TEST_F(MessageFileTest, ConcurrentSavesNeverTearOrInterleave) {
  constexpr int kWriters = 6, kSaves = 6, kReaders = 3, kReads = 150;
  auto typed = [](int w, int s) {
    std::string mark =
        "Writer " + std::to_string(w) + " " + std::string(w * 7 + 1, 'x') + " save " + std::to_string(s);
    return std::vector<std::string>{mark + " line 1", mark + " line 2", mark + " line 3"};
  };

  // Every whole message there may be, made in a scratch directory first.
  std::set<std::string> validAns, validAsc;
  std::map<std::string, std::string> ascOf;
  {
    TempDir scratch;
    DoorState.textFilesDir = TextView(scratch.path() + "/");
    for (int w = 0; w < kWriters; ++w)
      for (int s = 0; s < kSaves; ++s) {
        Type(typed(w, s));
        SaveMessage(SignHandle);
        std::string a = TakeFile(scratch / "VELK.ANS"), p = TakeFile(scratch / "VELK.ASC");
        validAns.insert(a);
        validAsc.insert(p);
        ascOf[a] = p;
      }
  }
  DoorState.textFilesDir = TextView(dir.path() + "/");
  Type(typed(0, 0));
  SaveMessage(SignHandle);

  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        for (int s = 0; s < kSaves; ++s) {
          Type(typed(w, s));
          SaveMessage(SignHandle);
        }
      } catch (const ExitCalled& e) {
        ::_exit(10 + e.code);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (int r = 0; r < kReaders; ++r) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kReads; ++i) {
        if (!validAns.count(TakeFile(dir / "VELK.ANS"))) ::_exit(1);
        if (!validAsc.count(TakeFile(dir / "VELK.ASC"))) ::_exit(2);
        // Under the lock no save is half done: the pair is one message.
        int error = 0;
        DosHandle lock = DosLockFile((dir / "VELK.LCK").c_str(), DosLockKind::Shared, &error);
        if (lock == kNoFile) ::_exit(3);
        std::string a = TakeFile(dir / "VELK.ANS"), p = TakeFile(dir / "VELK.ASC");
        DosUnlockFile(lock);
        if (!ascOf.count(a) || ascOf[a] != p) ::_exit(4);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child " << pid << " status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  std::string finalAns = Ans();
  ASSERT_TRUE(validAns.count(finalAns));
  EXPECT_EQ(Asc(), ascOf[finalAns]);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));
}

// In a directory the door may not write, with the sysop's VELK.LCK, a save
// rewrites the pair in place with its record in the lock file first. A node
// killed between the two files leaves the pair apart: a reader shows the
// message that save was writing, and the next holder of the exclusive lock
// writes the pair again from the record before anything else.
TEST_F(MessageFileTest, AKilledRewriteInPlaceIsMendedByTheNextHolderOfTheLock) {
  const bool root = ::geteuid() == 0;
  std::string newAns, newAsc;
  {
    TempDir scratch;
    DoorState.textFilesDir = TextView(scratch.path() + "/");
    Type({"The new message"});
    ASSERT_TRUE(SaveMessage(SignRealName));
    newAns = TakeFile(scratch / "VELK.ANS");
    newAsc = TakeFile(scratch / "VELK.ASC");
    DoorState.textFilesDir = TextView(dir.path() + "/");
  }
  Type({"The old message, a longer one than the new"});
  ASSERT_TRUE(SaveMessage(SignRealName));
  const std::string oldAsc = Asc();
  ::chmod(dir.path().c_str(), 0755);
  for (const char* name : {"VELK.ANS", "VELK.ASC", "VELK.LCK"}) ::chmod((dir / name).c_str(), 0666);
  ::chmod(dir.path().c_str(), 0555);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    DosSetStepHook([](DosStep step, int file) {
      if (step == DosStep::Rewritten && file == 0) ::raise(SIGKILL);
      return 0;
    });
    Type({"The new message"});
    try {
      SaveMessage(SignRealName);
    } catch (const ExitCalled& e) {
      ::_exit(10 + e.code);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Ans(), newAns);
  EXPECT_EQ(Asc(), oldAsc);  // apart, as the kill left them

  TextView shown;
  bool tooLarge = false;
  ASSERT_TRUE(TakeStoredMessage(&shown, &tooLarge));
  EXPECT_EQ(std::string(shown.data, shown.size), newAns);
  // The plain copy, as the logon show gives a plain terminal: the record's too.
  ASSERT_TRUE(TakeStoredMessage(&shown, &tooLarge, true));
  EXPECT_EQ(std::string(shown.data, shown.size), newAsc);
  int error = 0;
  ASSERT_TRUE(TakeMessageLock(DosLockKind::Shared, &error));
  DosHandle plain = OpenStoredFile(DoorState.textFilesDir + "VELK.ASC", 1, &error);
  ASSERT_NE(plain, kNoFile);
  char buf[4096];
  const long n = DosRead(plain, buf, sizeof buf, &error);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), newAsc);
  DosClose(plain);
  ReleaseMessageLock();

  ASSERT_TRUE(TakeMessageLock(DosLockKind::Exclusive, &error));
  ReleaseMessageLock();
  EXPECT_EQ(Ans(), newAns);
  EXPECT_EQ(Asc(), newAsc);
  EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"VELK.ANS", "VELK.ASC", "VELK.LCK"}));
}

// --- Saves in place, their record and what a second fault does to them ------
//
// The door's other user (nobody, when the tests run as root) may write the
// pair and the lock file but not the directory, so its saves rewrite the pair
// in place with the record in VELK.LCK first. A fault is injected at a step
// of the commit through the step hook (a kill, or the errno a disk gives).

class InPlaceTest : public MessageFileTest {
 protected:
  const bool root = ::geteuid() == 0;

  void SetUp() override {
    MessageFileTest::SetUp();
    Type({"The old message, a longer one than the new"});
    ASSERT_TRUE(SaveMessage(SignRealName));
    oldAns = Ans();
    oldAsc = Asc();
    for (const char* name : {"VELK.ANS", "VELK.ASC", "VELK.LCK"}) ::chmod((dir / name).c_str(), 0666);
    // The lock file the other user's, as its nodes would have made it: root's
    // readers here leave it as it is.
    if (root && ::chown((dir / "VELK.LCK").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
    ::chmod(dir.path().c_str(), 0555);
  }
  void TearDown() override {
    ::chmod(dir.path().c_str(), 0755);
    DosSetStepHook(nullptr);
    MessageFileTest::TearDown();
  }
  // The pair a save of text writes, made in a directory of its own.
  static std::pair<std::string, std::string> PairOf(const std::string& text) {
    TempDir scratch;
    const Text255 keep = DoorState.textFilesDir;
    DoorState.textFilesDir = TextView(scratch.path() + "/");
    Type({text});
    EXPECT_TRUE(SaveMessage(SignRealName));
    DoorState.textFilesDir = keep;
    return {TakeFile(scratch / "VELK.ANS"), TakeFile(scratch / "VELK.ASC")};
  }
  // Runs body as the door's other user in a child with hook set: its exit
  // status (10 + the DOS number of a run-time error, 128 + a signal).
  int AsTheOtherUser(DosStepHook hook, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
      DosSetStepHook(hook);
      try {
        ::_exit(body());
      } catch (const ExitCalled& e) {
        ::_exit(10 + e.code);
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int SaveAsTheOtherUser(const std::string& text, DosStepHook hook) {
    return AsTheOtherUser(hook, [&] {
      Type({text});
      return SaveMessage(SignRealName) ? 0 : 1;
    });
  }
  // What a colour reader and a plain reader are shown ("" for none).
  static std::pair<std::string, std::string> Shown() {
    TextView shown;
    bool tooLarge = false;
    std::pair<std::string, std::string> both;
    if (TakeStoredMessage(&shown, &tooLarge)) both.first.assign(shown.data, shown.size);
    if (TakeStoredMessage(&shown, &tooLarge, true)) both.second.assign(shown.data, shown.size);
    return both;
  }
  std::pair<std::string, std::string> OnDisk() const { return {Ans(), Asc()}; }

  std::string oldAns, oldAsc;
};

int KillAfterTheFirstFile(DosStep step, int file) {
  if (step == DosStep::Rewritten && file == 0) ::raise(SIGKILL);
  return 0;
}

// A save in place killed after its first file, then the next save killed at
// the first write of a record or after its first file, whichever comes
// first: there must never be neither a whole record nor a whole pair. (Before,
// the second save completed the first by a commit that emptied the record
// and wrote it again: killed there, VELK.LCK was empty and the pair apart for
// good.)
TEST_F(InPlaceTest, ACompletionCutShortKeepsItsRecord) {
  const auto first = PairOf("The first new one");
  ASSERT_EQ(SaveAsTheOtherUser("The first new one", KillAfterTheFirstFile), 128 + SIGKILL);
  EXPECT_TRUE(OnDisk() == std::make_pair(first.first, oldAsc));  // apart, as the kill left them
  const int second = SaveAsTheOtherUser("The second", [](DosStep step, int file) {
    if (step == DosStep::RecordWrite || (step == DosStep::Rewritten && file == 0)) ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(second, 128 + SIGKILL);
  EXPECT_TRUE(Shown() == first);
  int error = 0;
  ASSERT_TRUE(TakeMessageLock(DosLockKind::Exclusive, &error));
  ReleaseMessageLock();
  EXPECT_TRUE(OnDisk() == first);
  EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
}

// A save that fails on the disk once its record is whole (EIO syncing the
// first file, a full disk at the second) has happened: the caller is told it
// is saved, every reader shows it, and the next save writes it out. (Before,
// the caller read "Message Not Saved, Tell The Sysop" and the door stopped,
// while every reader then showed that message.)
TEST_F(InPlaceTest, ASaveWhoseRecordIsWholeIsKept) {
  const auto saved = PairOf("Kept in the record");
  struct Row {
    const char* name;
    DosStepHook hook;
  } rows[] = {
      {"EIO at the first file",
       [](DosStep step, int file) { return step == DosStep::Rewrite && file == 0 ? EIO : 0; }},
      {"disk full at the second",
       [](DosStep step, int file) { return step == DosStep::Rewrite && file == 1 ? ENOSPC : 0; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SaveAsTheOtherUser("Kept in the record", r.hook), 0);
    EXPECT_TRUE(Shown() == saved);
    EXPECT_EQ(AsTheOtherUser(nullptr,
                             [] {
                               int error = 0;
                               if (!TakeMessageLock(DosLockKind::Exclusive, &error)) return 20 + error;
                               ReleaseMessageLock();
                               return 0;
                             }),
              0);
    EXPECT_TRUE(OnDisk() == saved);
    EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
  }
}

// A record is taken only for the pair and the directory it was written for,
// and only where whoever may write the lock file may also change the pair:
// the rest is refused (the files shown as they stand) and --check names it.
TEST_F(InPlaceTest, ARecordNotThisPairsIsRefused) {
  const auto recorded = PairOf("The recorded one");
  ASSERT_EQ(SaveAsTheOtherUser("The recorded one", KillAfterTheFirstFile), 128 + SIGKILL);
  const std::string record = TakeFile(dir / "VELK.LCK");
  const std::string torn = Ans();
  ASSERT_FALSE(record.empty());
  const Text255 ans = DoorState.textFilesDir + "VELK.ANS", asc = DoorState.textFilesDir + "VELK.ASC";
  auto look = [&](const std::string& lockPath) {
    int error = 0;
    DosHandle lock = DosOpen(lockPath.c_str(), DosAccess::Read, &error);
    EXPECT_NE(lock, kNoFile);
    const DosRecord r = DosJournalLook(lock, ans, asc);
    DosClose(lock);
    return r;
  };
  EXPECT_EQ(look(dir / "VELK.LCK"), DosRecord::Pair);

  // The same record in another directory's lock file: not that pair's.
  TempDir other;
  for (const char* name : {"VELK.ANS", "VELK.ASC"}) PutFile(other / name, "other");
  PutFile(other / "VELK.LCK", record);
  ::chmod((other / "VELK.LCK").c_str(), 0666);
  DoorState.textFilesDir = TextView(other.path() + "/");
  EXPECT_TRUE(Shown() == std::make_pair(std::string("other"), std::string("other")));
  DoorState.textFilesDir = TextView(dir.path() + "/");

  // A lock file the group may write beside a pair only its owner may: a user
  // of the group who may not write the message could have written the record.
  ::chmod((dir / "VELK.ANS").c_str(), 0644);
  ::chmod((dir / "VELK.ASC").c_str(), 0644);
  ::chmod((dir / "VELK.LCK").c_str(), 0660);
  EXPECT_EQ(look(dir / "VELK.LCK"), DosRecord::Refused);
  EXPECT_TRUE(Shown() == std::make_pair(torn, oldAsc));
  // The pair the lock's group's to write: the record is taken again.
  struct stat lock;
  ASSERT_EQ(::stat((dir / "VELK.LCK").c_str(), &lock), 0);
  for (const char* name : {"VELK.ANS", "VELK.ASC"}) {
    ASSERT_EQ(::chown((dir / name).c_str(), static_cast<uid_t>(-1), lock.st_gid), 0);
    ::chmod((dir / name).c_str(), 0664);
  }
  EXPECT_TRUE(Shown() == recorded);
}

// A lock file an older version of the door left holding its record (the
// first form, "VELKJRN1", which names no pair) beside the pair that save tore.
// It was read as no record at all: the torn pair shown without a word, and
// the record dropped by the next save. Now it is refused and named: readers
// show the files as they stand and the sysop hears why, --check names it, and
// the next save, which says so too, leaves the pair whole and the record gone.
TEST_F(InPlaceTest, AnOlderVersionsRecordIsNamedNotPassedOver) {
  const auto older = PairOf("Cut short by the older version");
  auto le = [](std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string record = "VELKJRN1";
  le(record, older.first.size());
  le(record, older.second.size());
  record += older.first + older.second;
  uint64_t sum = 14695981039346656037ULL;
  for (unsigned char c : record) sum = (sum ^ c) * 1099511628211ULL;
  le(record, sum);
  PutFile(dir / "VELK.LCK", record);
  PutFile(dir / "VELK.ANS", older.first);  // the older save's first file rewritten, its second not
  const Text255 ans = DoorState.textFilesDir + "VELK.ANS", asc = DoorState.textFilesDir + "VELK.ASC";
  int error = 0;
  DosHandle lock = DosOpen((dir / "VELK.LCK").c_str(), DosAccess::Read, &error);
  ASSERT_NE(lock, kNoFile);
  char why[400] = "";
  EXPECT_EQ(DosJournalLook(lock, ans, asc, why, sizeof why), DosRecord::Refused);
  EXPECT_NE(std::string(why).find("an older version of the door"), std::string::npos) << why;
  DosClose(lock);
  EXPECT_TRUE(Shown() == std::make_pair(older.first, oldAsc));
  // A record changed by one byte is no record of either form.
  std::string damaged = record;
  damaged[30] = static_cast<char>(damaged[30] ^ 1);
  PutFile(dir / "VELK.LCK", damaged);
  lock = DosOpen((dir / "VELK.LCK").c_str(), DosAccess::Read, &error);
  EXPECT_EQ(DosJournalLook(lock, ans, asc), DosRecord::None);
  DosClose(lock);
  PutFile(dir / "VELK.LCK", record);

  // The next save, in place or by replacing the files.
  const auto next = PairOf("The next one");
  EXPECT_EQ(SaveAsTheOtherUser("The next one", nullptr), 0);
  EXPECT_TRUE(Shown() == next);
  EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
  if (!root) return;  // only root may replace the files here
  PutFile(dir / "VELK.LCK", record);
  const auto replaced = PairOf("Replaced whole");
  Type({"Replaced whole"});
  ASSERT_TRUE(SaveMessage(SignRealName));
  EXPECT_TRUE(Shown() == replaced);
  EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
}

// Readers: the record is taken without the lock too (a file system that
// cannot lock), and a record that cannot be copied is a failure to read,
// never the torn pair shown instead. (Before, both showed the torn pair.)
TEST_F(InPlaceTest, ReadersTakeTheRecordOrNothing) {
  const auto recorded = PairOf("The recorded one");
  ASSERT_EQ(SaveAsTheOtherUser("The recorded one", KillAfterTheFirstFile), 128 + SIGKILL);
  ASSERT_EQ(DoorState.saveLock, kNoFile);
  int error = 0;
  DosHandle plain = OpenStoredFile(DoorState.textFilesDir + "VELK.ASC", 1, &error);
  ASSERT_NE(plain, kNoFile);
  char buf[8192];
  const long n = DosRead(plain, buf, sizeof buf, &error);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), recorded.second);
  DosClose(plain);

  // A copy in memory that cannot be written (a file size limit): no handle.
  EXPECT_EQ(AsTheOtherUser(nullptr,
                           [] {
                             ::signal(SIGXFSZ, SIG_IGN);
                             rlimit tiny{16, 16};
                             ::setrlimit(RLIMIT_FSIZE, &tiny);
                             int e = 0;
                             if (!TakeMessageLock(DosLockKind::Shared, &e)) return 20 + e;
                             const DosHandle h = OpenStoredFile(DoorState.textFilesDir + "VELK.ASC", 1, &e);
                             return h == kNoFile ? e : 1;
                           }),
            101);
}

// --clear cut short between its two removals leaves the message gone for
// every reader, and the next --clear (or save) finishes it; a record with no
// pair is something to remove. (Before, VELK.ASC stayed on show to plain
// readers, and a record alone was "nothing to remove".)
TEST_F(MessageFileTest, AClearCutShortLeavesTheMessageGoneForEveryReader) {
  Type({"To be removed"});
  ASSERT_TRUE(SaveMessage(SignRealName));
  pid_t pid = ::fork();
  if (pid == 0) {
    DosSetStepHook([](DosStep step, int file) {
      if (step == DosStep::Remove && file == 1) ::raise(SIGKILL);
      return 0;
    });
    ClearMessagePair();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(PathExists(dir / "VELK.ASC"));
  TextView shown;
  bool tooLarge = false;
  EXPECT_FALSE(TakeStoredMessage(&shown, &tooLarge));
  EXPECT_FALSE(TakeStoredMessage(&shown, &tooLarge, true));
  bool removed = false;
  EXPECT_EQ(ClearMessagePair(&removed), 0);
  EXPECT_TRUE(removed);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"VELK.LCK"});
  EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
}

// A --clear by a user who may not remove files there removes nothing, says
// so, and leaves the message shown to every reader (its record of the
// removal is taken back).
TEST_F(InPlaceTest, AClearThatMayRemoveNothingLeavesTheMessageShown) {
  EXPECT_EQ(AsTheOtherUser(nullptr,
                           [] {
                             bool removed = true;
                             const int error = ClearMessagePair(&removed);
                             return removed ? 1 : error;
                           }),
            5);
  EXPECT_TRUE(Shown() == std::make_pair(oldAns, oldAsc));
  EXPECT_EQ(TakeFile(dir / "VELK.LCK"), "");
}

// One lock: without VELK.LCK, in a directory this user may not write, no lock
// is taken on VELK.ANS in its place (a node that may write the directory
// would make VELK.LCK and lock that, and the two would never meet): the node
// knows it cannot save before a caller types, and says what to make.
// Readers there read the pair as it stands (no rewrite in place can be under
// way without the lock file).
TEST_F(InPlaceTest, WithoutALockFileANodeThatMayNotWriteTheDirectoryCannotSave) {
  ::chmod(dir.path().c_str(), 0755);
  ::unlink((dir / "VELK.LCK").c_str());
  ::chmod(dir.path().c_str(), 0555);
  EXPECT_EQ(AsTheOtherUser(nullptr,
                           [] {
                             char why[600];
                             if (MessageCanBeSaved(why, sizeof why)) return 1;
                             if (!std::strstr(why, "install -m 0660")) return 2;
                             Type({"Not to be saved"});
                             SaveMessage(SignRealName);
                             return 3;
                           }),
            10 + 2);
  EXPECT_TRUE(OnDisk() == std::make_pair(oldAns, oldAsc));
  EXPECT_EQ(AsTheOtherUser(nullptr, [this] { return Shown() == std::make_pair(oldAns, oldAsc) ? 0 : 1; }), 0);
}

// Too few descriptors for a rewrite in place is said as such (4), not as the
// access denied of the temporary file that was expected to fail.
TEST_F(InPlaceTest, TooFewDescriptorsAreNamed) {
  EXPECT_EQ(AsTheOtherUser(nullptr,
                           [] {
                             const int spare = ::open("/dev/null", O_RDONLY);
                             ::close(spare);
                             rlimit one{static_cast<rlim_t>(spare + 1), static_cast<rlim_t>(spare + 1)};
                             ::setrlimit(RLIMIT_NOFILE, &one);
                             DosReplacement r;
                             int e = 0;
                             return DosBeginReplace(DoorState.textFilesDir + "VELK.ANS", &r, &e) ? 1 : e;
                           }),
            4);
}

}  // namespace
