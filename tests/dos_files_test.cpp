// DOS names on Linux: drives, separators, case-insensitive lookup, DOS error
// numbers, close-on-exec, whole-file replacement and the directory lock.
#include "dosfiles/dos_files.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "files_temp_dir.h"
#include "lock_holder.h"

namespace {

std::string Backslashed(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string Resolve(const std::string& dosPath, int* error) {
  char out[kDosPathMax];
  *error = 0;
  if (!DosLinuxPath(TextView(dosPath.data(), dosPath.size()), out, sizeof out, error)) return "<error>";
  return out;
}

bool CloseOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

class DosFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(::mkdir((dir / "Dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "Dir/Sub").c_str(), 0755), 0);
    PutFile(dir / "Dir/Sub/File.TXT", "hello");
    PutFile(dir / "exact.txt", "lower");
    PutFile(dir / "EXACT.TXT", "upper");
  }
};

TEST_F(DosFilesTest, PathTable) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ScopedEnv noDrive("VELK_DRIVE_Q", nullptr);
  const std::string root = dir.path();
  struct Row {
    std::string dos;
    std::string linux;  // "<error>" when the lookup fails with 3
  } rows[] = {
      {"T:\\DIR\\SUB\\FILE.TXT", root + "/Dir/Sub/File.TXT"},
      {"t:/dir/sub/file.txt", root + "/Dir/Sub/File.TXT"},       // either separator, either case
      {"T:dir\\Sub/FILE.txt", root + "/Dir/Sub/File.TXT"},       // no separator after the drive
      {"T:\\\\DIR\\\\SUB\\NEW.TXT", root + "/Dir/Sub/NEW.TXT"},  // doubled separators; a new name as written
      {"T:\\exact.txt", root + "/exact.txt"},                    // an exact match wins
      {"T:\\EXACT.TXT", root + "/EXACT.TXT"},
      {"T:\\Exact.Txt", root + "/EXACT.TXT"},  // else the first in byte order
      {"T:\\DIR\\", root + "/Dir/"},
      {"T:\\", root + "/"},
      {"T:\\NODIR\\X.TXT", "<error>"},                               // a missing directory on the way
      {"Q:" + Backslashed(root) + "\\DIR\\SUB", root + "/Dir/Sub"},  // unmapped drive: from /
      {Backslashed(root) + "\\dir", root + "/Dir"},                  // no drive: from /
      {"T:\\Dir\\..\\Dir\\Sub", root + "/Dir/../Dir/Sub"},
  };
  for (const Row& row : rows) {
    int error = 0;
    EXPECT_EQ(Resolve(row.dos, &error), row.linux) << row.dos;
    EXPECT_EQ(error, row.linux == "<error>" ? 3 : 0) << row.dos;
  }
}

TEST_F(DosFilesTest, RelativePathsStartInTheCurrentDirectory) {
  ScopedChdir cd(dir.path());
  int error = 0;
  EXPECT_EQ(Resolve("dir\\SUB\\file.txt", &error), "Dir/Sub/File.TXT");
  EXPECT_EQ(Resolve("VELK.ANS", &error), "VELK.ANS");
  EXPECT_EQ(Resolve("", &error), "");
}

TEST_F(DosFilesTest, ErrorNumbers) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  struct Row {
    const char* dos;
    DosAccess access;
    int error;
  } rows[] = {
      {"T:\\DIR\\MISSING.TXT", DosAccess::Read, 2},
      {"T:\\NODIR\\FILE.TXT", DosAccess::Read, 3},
      {"T:\\DIR\\SUB\\FILE.TXT\\X", DosAccess::Read, 3},  // a file used as a directory
      {"T:\\DIR", DosAccess::Read, 5},                    // a directory is no file
      {"T:\\DIR", DosAccess::Write, 5},
  };
  for (const Row& row : rows) {
    int error = 0;
    EXPECT_EQ(DosOpen(row.dos, row.access, &error), kNoFile) << row.dos;
    EXPECT_EQ(error, row.error) << row.dos;
  }
  if (::geteuid() != 0) {
    ::chmod((dir / "Dir/Sub/File.TXT").c_str(), 0);
    int error = 0;
    EXPECT_EQ(DosOpen("T:\\DIR\\SUB\\FILE.TXT", DosAccess::Read, &error), kNoFile);
    EXPECT_EQ(error, 5);
  }

  int error = 0;
  char buf[8];
  EXPECT_EQ(DosRead(kNoFile, buf, 1, &error), -1);
  EXPECT_EQ(error, 103);
  EXPECT_EQ(DosWrite(kNoFile, buf, 1, &error), -1);
  EXPECT_EQ(error, 103);
  EXPECT_EQ(DosClose(kNoFile), 103);

  // Past the file size limit a write fails as on a full disk.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
    int e = 0;
    DosHandle full = DosOpen((dir / "exact.txt").c_str(), DosAccess::Write, &e);
    ::_exit(full != kNoFile && DosWrite(full, "x", 1, &e) == -1 ? e : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;

  // A record shorter than its size is a read past the end.
  DosHandle h = DosOpen("T:\\EXACT.TXT", DosAccess::Read, &error);
  ASSERT_NE(h, kNoFile);
  EXPECT_FALSE(DosReadExact(h, buf, 6, &error));
  EXPECT_EQ(error, 100);
  EXPECT_EQ(DosSeek(h, 1, &error), 1);
  EXPECT_TRUE(DosReadExact(h, buf, 4, &error));
  EXPECT_EQ(std::string(buf, 4), "pper");
  EXPECT_EQ(DosFileSize(h, &error), 5);
  EXPECT_EQ(DosClose(h), 0);
}

// A file of 4 GiB (sparse) opens and has its true size read on every system,
// also where long is 32 bits: never a wrapped small one that would let the
// whole file be taken for a short message, nor the largest long.
TEST_F(DosFilesTest, AFileOfFourGibibytesHasItsTrueSize) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  const std::string big = dir / "BIG.ANS";
  PutFile(big, "x");
  ASSERT_EQ(::truncate(big.c_str(), off_t{4} << 30), 0);
  const int64_t want = int64_t{4} << 30;
  int error = 0;
  DosHandle h = DosOpen("T:\\BIG.ANS", DosAccess::Read, &error);
  ASSERT_NE(h, kNoFile) << error;
  EXPECT_EQ(DosFileSize(h, &error), want);
  EXPECT_EQ(DosClose(h), 0);
  int64_t size = 0;
  long age = 0;
  ASSERT_TRUE(DosFileInfo("T:\\BIG.ANS", &size, &age, &error)) << error;
  EXPECT_EQ(size, want);
}

TEST_F(DosFilesTest, TooManyOpenFilesIsFour) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit lim{16, 16};
    ::setrlimit(RLIMIT_NOFILE, &lim);
    int error = 0;
    for (int i = 0; i < 32; ++i)
      if (DosOpen((dir / "exact.txt").c_str(), DosAccess::Read, &error) == kNoFile) ::_exit(error);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
}

TEST_F(DosFilesTest, CreateReplacesAFileUnderItsOwnCase) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  PutFile(dir / "Dir/velk.ans", "old contents");
  int error = 0;
  DosHandle h = DosCreate("T:\\DIR\\VELK.ANS", &error);
  ASSERT_NE(h, kNoFile);
  EXPECT_TRUE(CloseOnExec(h));
  EXPECT_EQ(DosWrite(h, "new", 3, &error), 3);
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(TakeFile(dir / "Dir/velk.ans"), "new");
  EXPECT_EQ(dir.Names("Dir"), (std::set<std::string>{"Sub", "velk.ans"}));

  // A file that is not there yet takes the name as written.
  h = DosCreate("T:\\DIR\\VELK.ASC", &error);
  ASSERT_NE(h, kNoFile);
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_TRUE(PathExists(dir / "Dir/VELK.ASC"));

  h = DosOpen("t:\\dir\\velk.asc", DosAccess::Read, &error);
  ASSERT_NE(h, kNoFile);
  EXPECT_TRUE(CloseOnExec(h));
  EXPECT_EQ(DosClose(h), 0);
}

TEST_F(DosFilesTest, ReplacementKeepsNameAndPermissionsAndLeavesNoTemporaryFile) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  PutFile(dir / "Dir/velk.ans", "old");
  ::chmod((dir / "Dir/velk.ans").c_str(), 0640);

  DosReplacement r;
  int error = 0;
  ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ANS", &r, &error));
  EXPECT_TRUE(CloseOnExec(r.handle));
  EXPECT_EQ(DosWrite(r.handle, "new message", 11, &error), 11);
  EXPECT_EQ(TakeFile(dir / "Dir/velk.ans"), "old");  // nobody sees it half written
  EXPECT_EQ(dir.Names("Dir").size(), 3u);            // Sub, velk.ans and the temporary file
  ASSERT_TRUE(DosCommitReplace(&r, &error));
  EXPECT_EQ(TakeFile(dir / "Dir/velk.ans"), "new message");
  EXPECT_EQ(dir.Names("Dir"), (std::set<std::string>{"Sub", "velk.ans"}));
  struct stat st;
  ASSERT_EQ(::stat((dir / "Dir/velk.ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Abandoned: the old file stays whole, nothing else is left.
  ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ANS", &r, &error));
  EXPECT_EQ(DosWrite(r.handle, "half", 4, &error), 4);
  DosAbandonReplace(&r);
  EXPECT_EQ(TakeFile(dir / "Dir/velk.ans"), "new message");
  EXPECT_EQ(dir.Names("Dir"), (std::set<std::string>{"Sub", "velk.ans"}));
  DosAbandonReplace(&r);  // twice is harmless
}

TEST_F(DosFilesTest, FailedReplacementLeavesNothingBehind) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  DosReplacement r;
  int error = 0;
  EXPECT_FALSE(DosBeginReplace("T:\\NODIR\\VELK.ANS", &r, &error));
  EXPECT_EQ(error, 3);
  EXPECT_FALSE(DosBeginReplace("T:\\DIR\\SUB", &r, &error));  // a directory is not replaced
  EXPECT_EQ(error, 5);

  // The rename fails when a directory took the name meanwhile.
  ASSERT_TRUE(DosBeginReplace("T:\\DIR\\NEW.TXT", &r, &error));
  EXPECT_EQ(DosWrite(r.handle, "x", 1, &error), 1);
  ASSERT_EQ(::mkdir((dir / "Dir/NEW.TXT").c_str(), 0755), 0);
  PutFile(dir / "Dir/NEW.TXT/keep", "k");
  EXPECT_FALSE(DosCommitReplace(&r, &error));
  EXPECT_NE(error, 0);
  EXPECT_EQ(dir.Names("Dir"), (std::set<std::string>{"NEW.TXT", "Sub"}));

  if (::geteuid() != 0) {
    ::chmod((dir / "Dir").c_str(), 0555);
    EXPECT_FALSE(DosBeginReplace("T:\\DIR\\VELK.ANS", &r, &error));
    EXPECT_EQ(error, 5);
    ::chmod((dir / "Dir").c_str(), 0755);
  }
}

// Runs body in a child that cannot write dir's directories: as nobody when the
// test runs as root, else as the same user with the directory made read-only.
// The child's exit code.
int AsAnotherWriter(const std::string& readOnlyDir, const std::function<int()>& body) {
  const bool root = ::geteuid() == 0;
  if (!root) ::chmod(readOnlyDir.c_str(), 0555);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!root) ::chmod(readOnlyDir.c_str(), 0755);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

int pauses = 0;
void CountPause(int) { ++pauses; }

TEST_F(DosFilesTest, OnlyRegularFilesOpenAndOnlyTheDoorsOwnLinksAreFollowed) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ASSERT_EQ(::mkfifo((dir / "Dir/FIFO").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("../exact.txt", (dir / "Dir/OWN.LNK").c_str()), 0);
  ASSERT_EQ(::symlink("OWN.LNK", (dir / "Dir/TWO.LNK").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "Dir/ZERO.LNK").c_str()), 0);
  ASSERT_EQ(::symlink("FIFO", (dir / "Dir/FIFO.LNK").c_str()), 0);
  ASSERT_EQ(::symlink("LOOP.LNK", (dir / "Dir/LOOP.LNK").c_str()), 0);
  // Another user's link: only root can make one for the test.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::symlink("../exact.txt", (dir / "Dir/THEIRS.LNK").c_str()), 0);
    ASSERT_EQ(::lchown((dir / "Dir/THEIRS.LNK").c_str(), 65534, 65534), 0);
  }
  struct Row {
    const char* dos;
    DosAccess access;
    const char* contents;  // nullptr: refused with 5
  } rows[] = {
      {"T:\\DIR\\FIFO", DosAccess::Read, nullptr},  // opened without waiting for a writer, then refused
      {"T:\\DIR\\FIFO", DosAccess::Write, nullptr},
      {"/dev/zero", DosAccess::Read, nullptr},
      {"/dev/full", DosAccess::Write, nullptr},
      {"T:\\DIR\\ZERO.LNK", DosAccess::Read, nullptr},
      {"T:\\DIR\\FIFO.LNK", DosAccess::Read, nullptr},
      {"T:\\DIR\\LOOP.LNK", DosAccess::Read, nullptr},
      {"T:\\DIR\\OWN.LNK", DosAccess::Read, "lower"},  // the sysop's link, and one to it
      {"T:\\DIR\\TWO.LNK", DosAccess::Read, "lower"},
      {"T:\\DIR\\THEIRS.LNK", DosAccess::Read, root ? nullptr : "skip"},
      // Spelt as on disk, each is opened before any lookup: the same guards hold.
      {"T:\\Dir\\FIFO", DosAccess::Read, nullptr},
      {"T:\\Dir", DosAccess::Read, nullptr},
      {"T:\\DIR", DosAccess::Read, nullptr},
      {"T:\\Dir\\Sub", DosAccess::ReadWrite, nullptr},
      {"T:\\Dir\\ZERO.LNK", DosAccess::Read, nullptr},
      {"T:\\Dir\\LOOP.LNK", DosAccess::Read, nullptr},
      {"T:\\Dir\\TWO.LNK", DosAccess::Read, "lower"},
      {"T:\\Dir\\Sub\\File.TXT", DosAccess::Read, "hello"},
      {"T:\\Dir\\Sub\\file.txt", DosAccess::Read, "hello"},
      {"T:\\Dir\\THEIRS.LNK", DosAccess::Read, root ? nullptr : "skip"},
  };
  alarm(20);  // an open that waits would hang the test
  for (const Row& row : rows) {
    if (std::string(row.contents ? row.contents : "") == "skip") continue;
    int error = 0;
    int64_t size = -1;
    DosHandle h = DosOpen(row.dos, row.access, &error, &size);
    if (!row.contents) {
      EXPECT_EQ(h, kNoFile) << row.dos;
      EXPECT_EQ(error, 5) << row.dos;
      continue;
    }
    ASSERT_NE(h, kNoFile) << row.dos << " error " << error;
    // Only a regular file is handed out, whose reads wait as reads of files
    // do (O_NONBLOCK, which kept its open from waiting, changes nothing there).
    struct stat st;
    EXPECT_TRUE(::fstat(h, &st) == 0 && S_ISREG(st.st_mode)) << row.dos;
    EXPECT_EQ(size, 5) << row.dos;
    char buf[16] = {};
    EXPECT_EQ(DosRead(h, buf, sizeof buf, &error), 5);
    EXPECT_STREQ(buf, row.contents);
    EXPECT_EQ(DosClose(h), 0);
  }
  alarm(0);
}

TEST_F(DosFilesTest, ReplacementModesAndTemporaryNames) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  const mode_t oldUmask = ::umask(077);
  struct Row {
    const char* name;
    int before;  // -1: no file before
    mode_t after;
  } rows[] = {
      {"KEEP.ANS", 0640, 0640},
      {"ZERO.ANS", 0, 0600},      // never unreadable to the door itself
      {"WORLD.ANS", 0666, 0664},  // never writable by others
      {"NEW.ANS", -1, 0664},      // readable by the host whatever the umask
  };
  for (const Row& row : rows) {
    const std::string path = dir / (std::string("Dir/") + row.name);
    if (row.before >= 0) {
      PutFile(path, "old");
      ::chmod(path.c_str(), static_cast<mode_t>(row.before));
    }
    DosReplacement r;
    int error = 0;
    ASSERT_TRUE(DosBeginReplace(("T:\\DIR\\" + std::string(row.name)).c_str(), &r, &error)) << row.name;
    // .NAME.PID-SIXTEENHEX.tmp, exclusive, unforeseeable.
    const std::string temp = r.tempPath;
    const std::string prefix =
        dir / (std::string("Dir/.") + row.name + "." + std::to_string(::getpid()) + "-");
    ASSERT_EQ(temp.substr(0, prefix.size()), prefix);
    EXPECT_EQ(temp.size(), prefix.size() + 16 + 4);
    DosReplacement other;
    ASSERT_TRUE(DosBeginReplace(("T:\\DIR\\" + std::string(row.name)).c_str(), &other, &error));
    EXPECT_NE(std::string(other.tempPath), temp);
    DosAbandonReplace(&other);
    EXPECT_EQ(DosWrite(r.handle, "new", 3, &error), 3);
    ASSERT_TRUE(DosCommitReplace(&r, &error));
    EXPECT_EQ(ModeOf(path), row.after) << row.name;
    EXPECT_EQ(TakeFile(path), "new");
  }
  ::umask(oldUmask);
}

TEST_F(DosFilesTest, AReplacementRemovesOnlyStaleTemporariesOfItsOwn) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  PutFile(dir / "Dir/VELK.ANS", "old");
  const std::string gone = ".VELK.ANS.2147483000-0123456789abcdef.tmp";  // no such process
  struct Row {
    std::string name;
    bool old;
    bool stays;
  } rows[] = {
      {gone, true, false},
      {".VELK.ANS.2147483001-77.tmp", true, false},                         // an older version's name
      {".VELK.ANS.2147483002-0123456789abcdef.tmp", false, true},           // too young to tell
      {".VELK.ANS." + std::to_string(::getpid()) + "-aa.tmp", true, true},  // a live process
      {".VELK.ASC.2147483003-0123456789abcdef.tmp", true, true},            // another file's
      {".VELK.ANS.notours", true, true},
      {"VELK.ANS.2147483004-0123456789abcdef.tmp", true, true},
  };
  for (const Row& row : rows) {
    PutFile(dir / ("Dir/" + row.name), "left");
    if (row.old) {
      timeval long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
      ::utimes((dir / ("Dir/" + row.name)).c_str(), long_ago);
    }
  }
  DosReplacement r;
  int error = 0;
  ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ANS", &r, &error));
  DosAbandonReplace(&r);
  for (const Row& row : rows) EXPECT_EQ(PathExists(dir / ("Dir/" + row.name)), row.stays) << row.name;
}

TEST_F(DosFilesTest, ALinkTheSysopMadeIsKeptAndItsTargetReplaced) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  PutFile(dir / "Dir/Sub/shown.ans", "old");
  ::chmod((dir / "Dir/Sub/shown.ans").c_str(), 0644);
  ASSERT_EQ(::symlink("Sub/shown.ans", (dir / "Dir/VELK.ANS").c_str()), 0);
  DosReplacement r;
  int error = 0;
  ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ANS", &r, &error));
  EXPECT_EQ(std::string(r.tempPath).find(dir / "Dir/Sub/.shown.ans."), 0u)
      << r.tempPath;  // beside the target
  EXPECT_EQ(DosWrite(r.handle, "new", 3, &error), 3);
  ASSERT_TRUE(DosCommitReplace(&r, &error));
  struct stat st;
  ASSERT_EQ(::lstat((dir / "Dir/VELK.ANS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TakeFile(dir / "Dir/Sub/shown.ans"), "new");
  EXPECT_EQ(dir.Names("Dir/Sub"), (std::set<std::string>{"File.TXT", "shown.ans"}));

  // Another user's link is a name like any other: replaced, its target untouched.
  if (::geteuid() == 0) {
    ASSERT_EQ(::symlink("Sub/File.TXT", (dir / "Dir/VELK.ASC").c_str()), 0);
    ASSERT_EQ(::lchown((dir / "Dir/VELK.ASC").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ASC", &r, &error));
    EXPECT_EQ(DosWrite(r.handle, "plain", 5, &error), 5);
    ASSERT_TRUE(DosCommitReplace(&r, &error));
    ASSERT_EQ(::lstat((dir / "Dir/VELK.ASC").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TakeFile(dir / "Dir/VELK.ASC"), "plain");
    EXPECT_EQ(TakeFile(dir / "Dir/Sub/File.TXT"), "hello");
  }
}

TEST_F(DosFilesTest, ADirectoryTheDoorMayNotWriteGetsItsFilesRewrittenInPlace) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ::chmod(dir.path().c_str(), 0755);
  PutFile(dir / "Dir/VELK.ANS", "the old message, longer than the new");
  ::chmod((dir / "Dir/VELK.ANS").c_str(), 0666);
  struct stat before, after;
  ASSERT_EQ(::stat((dir / "Dir/VELK.ANS").c_str(), &before), 0);
  int code = AsAnotherWriter(dir / "Dir", [] {
    DosReplacement r;
    int error = 0;
    if (!DosBeginReplace("T:\\DIR\\VELK.ANS", &r, &error)) return 10 + error;
    if (r.inPlace == kNoFile) return 2;
    if (DosWrite(r.handle, "new", 3, &error) != 3) return 3;
    if (!DosCommitReplace(&r, &error)) return 20 + error;
    // A file that is not there cannot be made there.
    if (DosBeginReplace("T:\\DIR\\VELK.ASC", &r, &error) || error != 5) return 4;
    return 0;
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(::stat((dir / "Dir/VELK.ANS").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, rewritten
  EXPECT_EQ(TakeFile(dir / "Dir/VELK.ANS"), "new");
  EXPECT_EQ(dir.Names("Dir"), (std::set<std::string>{"Sub", "VELK.ANS"}));
}

TEST_F(DosFilesTest, APairIsCommittedWholeOrNotAtAll) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  PutFile(dir / "Dir/VELK.ANS", "old ans");
  PutFile(dir / "Dir/VELK.ASC", "old asc");
  for (bool secondFails : {true, false}) {
    SCOPED_TRACE(secondFails ? "the second fails" : "both go in");
    DosReplacement a, b;
    int error = 0;
    ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ANS", &a, &error));
    ASSERT_TRUE(DosBeginReplace("T:\\DIR\\VELK.ASC", &b, &error));
    EXPECT_EQ(DosWrite(a.handle, "new ans", 7, &error), 7);
    EXPECT_EQ(DosWrite(b.handle, "new asc", 7, &error), 7);
    if (secondFails) {
      // The second's rename fails: a directory took its name meanwhile.
      ::rename((dir / "Dir/VELK.ASC").c_str(), (dir / "asc.saved").c_str());
      ASSERT_EQ(::mkdir((dir / "Dir/VELK.ASC").c_str(), 0755), 0);
      PutFile(dir / "Dir/VELK.ASC/keep", "k");
      EXPECT_EQ(DosCommitPair(&a, &b, &error), DosPairResult::Failed);
      EXPECT_NE(error, 0);
      EXPECT_EQ(TakeFile(dir / "Dir/VELK.ANS"), "old ans");
      ::unlink((dir / "Dir/VELK.ASC/keep").c_str());
      ::rmdir((dir / "Dir/VELK.ASC").c_str());
      ::rename((dir / "asc.saved").c_str(), (dir / "Dir/VELK.ASC").c_str());
    } else {
      EXPECT_EQ(DosCommitPair(&a, &b, &error), DosPairResult::Done);
      EXPECT_EQ(TakeFile(dir / "Dir/VELK.ANS"), "new ans");
      EXPECT_EQ(TakeFile(dir / "Dir/VELK.ASC"), "new asc");
    }
    EXPECT_EQ(dir.Names("Dir"), (std::set<std::string>{"Sub", "VELK.ANS", "VELK.ASC"}));
  }
}

TEST_F(DosFilesTest, ASnapshotStaysAsItWasTaken) {
  PutFile(dir / "exact.txt", "first contents");
  int error = 0;
  DosHandle h = DosOpen((dir / "exact.txt").c_str(), DosAccess::Read, &error);
  ASSERT_NE(h, kNoFile);
  DosHandle copy = DosSnapshot(h, 5, &error);
  ASSERT_NE(copy, kNoFile);
  EXPECT_TRUE(CloseOnExec(copy));
  DosClose(h);
  PutFile(dir / "exact.txt", "other");  // rewritten in place
  char buf[32] = {};
  EXPECT_EQ(DosFileSize(copy, &error), 5);
  EXPECT_EQ(DosRead(copy, buf, sizeof buf, &error), 5);
  EXPECT_STREQ(buf, "first");
  DosClose(copy);
}

TEST_F(DosFilesTest, LocksAreSharedOrExclusiveAndNeverFollowALink) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  const mode_t oldUmask = ::umask(0);
  int error = 0;
  DosHandle lock = DosLockFile("T:\\DIR\\VELK.LCK", DosLockKind::Exclusive, &error);
  ::umask(oldUmask);
  ASSERT_NE(lock, kNoFile);
  EXPECT_TRUE(CloseOnExec(lock));
  EXPECT_EQ(ModeOf(dir / "Dir/VELK.LCK"), 0660u);  // nobody outside the group can lock it

  // Another process sees the lock held (a record lock of its own conflicts
  // with it), and the sysop's look names this process as the holder.
  pid_t me = ::getpid();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open((dir / "Dir/VELK.LCK").c_str(), O_RDWR);
    struct flock lk = {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &lk) != 0) ::_exit(2);
    long holder = 0;
    if (DosLockHolder("T:\\DIR\\VELK.LCK", &holder) != 0) ::_exit(3);
    ::_exit(lk.l_type == F_WRLCK && holder == me ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DosUnlockFile(lock);
  EXPECT_TRUE(PathExists(dir / "Dir/VELK.LCK"));  // kept for the next save

  // A lock file an older version left readable by everyone is narrowed.
  ::chmod((dir / "Dir/VELK.LCK").c_str(), 0644);
  lock = DosLockFile("T:\\DIR\\VELK.LCK", DosLockKind::Shared, &error);
  ASSERT_NE(lock, kNoFile);
  EXPECT_EQ(ModeOf(dir / "Dir/VELK.LCK"), 0640u);
  DosUnlockFile(lock);

  // Held by another: shared locks share, an exclusive one waits a bounded time
  // through the pause hook and gives up with 33.
  struct Row {
    short held;
    DosLockKind wanted;
    bool taken;
  } rows[] = {
      {F_RDLCK, DosLockKind::Shared, true},
      {F_RDLCK, DosLockKind::Exclusive, false},
      {F_WRLCK, DosLockKind::Shared, false},
  };
  DosSetLockPause(CountPause);
  for (const Row& row : rows) {
    pid_t holder = HoldLock(dir / "Dir/VELK.LCK", row.held);
    ASSERT_GT(holder, 0);
    pauses = 0;
    error = 0;
    lock = DosLockFile("T:\\DIR\\VELK.LCK", row.wanted, &error);
    EXPECT_EQ(lock != kNoFile, row.taken);
    EXPECT_EQ(pauses, row.taken ? 0 : kDosLockWaitMs / kDosLockPauseMs);
    if (!row.taken) {
      EXPECT_EQ(error, 33);
    }
    DosUnlockFile(lock);
    EndHolder(holder);
  }
  DosSetLockPause(nullptr);

  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "Dir/Sub/VELK.LCK").c_str()), 0);
  EXPECT_EQ(DosLockFile("T:\\DIR\\SUB\\VELK.LCK", DosLockKind::Exclusive, &error), kNoFile);
  EXPECT_EQ(error, 5);
  EXPECT_FALSE(PathExists(dir / "elsewhere"));
}

// As a process of user uid whose own group is gid and who is also in the
// groups extra (as a node's user is in the BBS's group), running body; its
// result. Only root can be another user: the caller skips otherwise.
int AsUser(uid_t uid, gid_t gid, std::initializer_list<gid_t> extra, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<gid_t> groups(extra);
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
      ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

gid_t GroupOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

// Two nodes' users with user-private groups, both in the BBS's group; the
// directory is the first one's, in the BBS's group, not setgid: the second may
// not write it. The lock file and the files the first makes take the
// directory's group, so the second locks the lock and rewrites the files in place.
TEST_F(DosFilesTest, NodesOfOneGroupShareTheLockAndTheFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  constexpr uid_t kFirst = 61501, kSecond = 61502;
  constexpr gid_t kBbs = 61500;
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::mkdir((dir / "Txt").c_str(), 0755), 0);
  ASSERT_EQ(::chown((dir / "Txt").c_str(), kFirst, kBbs), 0);
  auto saveAs = [](const char* text) {
    return [text] {
      int error = 0;
      DosHandle lock = DosLockFile("T:\\TXT\\VELK.LCK", DosLockKind::Exclusive, &error);
      if (lock == kNoFile) return 10 + error;
      DosReplacement ans, asc;
      if (!DosBeginReplace("T:\\TXT\\VELK.ANS", &ans, &error)) return 30 + error;
      if (!DosBeginReplace("T:\\TXT\\VELK.ASC", &asc, &error)) return 50 + error;
      const long n = static_cast<long>(std::strlen(text));
      if (DosWrite(ans.handle, text, n, &error) != n || DosWrite(asc.handle, text, n, &error) != n) return 3;
      if (DosCommitPair(&ans, &asc, &error, lock) != DosPairResult::Done) return 70 + error;
      DosUnlockFile(lock);
      return 0;
    };
  };
  const mode_t oldUmask = ::umask(022);
  EXPECT_EQ(AsUser(kFirst, kFirst, {kFirst, kBbs}, saveAs("first")), 0);
  ::umask(oldUmask);
  for (const char* name : {"VELK.LCK", "VELK.ANS", "VELK.ASC"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GroupOf(dir / (std::string("Txt/") + name)), kBbs);
  }
  EXPECT_EQ(ModeOf(dir / "Txt/VELK.LCK"), 0660u);
  EXPECT_EQ(ModeOf(dir / "Txt/VELK.ANS"), 0664u);
  EXPECT_EQ(AsUser(kSecond, kSecond, {kSecond, kBbs}, saveAs("second")), 0);
  EXPECT_EQ(TakeFile(dir / "Txt/VELK.ANS"), "second");
  EXPECT_EQ(TakeFile(dir / "Txt/VELK.ASC"), "second");
  EXPECT_EQ(TakeFile(dir / "Txt/VELK.LCK"), "");  // the journal of the rewrite is done with
  // The first one's next save (by renaming) keeps the group the files have.
  EXPECT_EQ(AsUser(kFirst, kFirst, {kFirst, kBbs}, saveAs("third")), 0);
  EXPECT_EQ(GroupOf(dir / "Txt/VELK.ANS"), kBbs);
}

// The pair already shared in the BBS's group, in a directory of the first
// user's own group: the lock file the first one's save makes joins the pair's
// group, not the directory's, so the second user's nodes can still lock (and
// save). Before, it took the directory's group, and the second lost every save.
TEST_F(DosFilesTest, ANewLockFileJoinsThePairsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  constexpr uid_t kFirst = 61501, kSecond = 61502;
  constexpr gid_t kBbs = 61500;
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::mkdir((dir / "Txt").c_str(), 0755), 0);
  ASSERT_EQ(::chown((dir / "Txt").c_str(), kFirst, kFirst), 0);
  for (const char* name : {"Txt/VELK.ANS", "Txt/VELK.ASC"}) {
    PutFile(dir / name, "the sysop's");
    ASSERT_EQ(::chown((dir / name).c_str(), kFirst, kBbs), 0);
    ASSERT_EQ(::chmod((dir / name).c_str(), 0664), 0);
  }
  auto lockAs = [](uid_t uid) {
    return AsUser(uid, uid, {uid, kBbs}, [] {
      int error = 0;
      DosHandle lock = DosLockFile("T:\\TXT\\VELK.LCK", DosLockKind::Exclusive, &error, "T:\\TXT\\VELK.ANS");
      if (lock == kNoFile) return 10 + error;
      DosUnlockFile(lock);
      return 0;
    });
  };
  EXPECT_EQ(lockAs(kFirst), 0);
  EXPECT_EQ(GroupOf(dir / "Txt/VELK.LCK"), kBbs);
  EXPECT_EQ(ModeOf(dir / "Txt/VELK.LCK"), 0660u);
  EXPECT_EQ(lockAs(kSecond), 0);
}

// A lock file made by root (a sysop's --show or --clear before any node ran)
// belongs to the directory's owner and group, so the doors can lock it; in a
// directory only root may write, whose VELK.ANS a door's user owns, it is that
// user's (who rewrites the pair in place under it). A lock the door's user cannot open is
// named with its owner, group and mode.
TEST_F(DosFilesTest, ALockFileRootMakesIsTheDoorsToo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::chown((dir / "Dir").c_str(), 65534, 65534), 0);
  int error = 0;
  DosHandle lock = DosLockFile("T:\\DIR\\VELK.LCK", DosLockKind::Shared, &error);
  ASSERT_NE(lock, kNoFile);
  DosUnlockFile(lock);
  struct stat st;
  ASSERT_EQ(::stat((dir / "Dir/VELK.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(AsUser(65534, 65534, {65534},
                   [] {
                     int e = 0;
                     DosHandle l = DosLockFile("T:\\DIR\\VELK.LCK", DosLockKind::Exclusive, &e);
                     return l == kNoFile ? 10 + e : 0;
                   }),
            0);

  // Root's own directory, the pair a door's user's (who rewrites it in
  // place): the lock file is the pair's owner's and group's, writable by the
  // group only where the group may change the pair.
  PutFile(dir / "Dir/Sub/VELK.ANS", "");
  ::chmod((dir / "Dir/Sub/VELK.ANS").c_str(), 0644);
  ASSERT_EQ(::chown((dir / "Dir/Sub/VELK.ANS").c_str(), 65534, 65534), 0);
  lock = DosLockFile("T:\\DIR\\SUB\\VELK.LCK", DosLockKind::Exclusive, &error, "T:\\DIR\\SUB\\VELK.ANS");
  ASSERT_NE(lock, kNoFile);
  DosUnlockFile(lock);
  ASSERT_EQ(::stat((dir / "Dir/Sub/VELK.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(AsUser(65534, 65534, {65534},
                   [] {
                     int e = 0;
                     DosHandle l = DosLockFile("T:\\DIR\\SUB\\VELK.LCK", DosLockKind::Exclusive, &e);
                     return l == kNoFile ? 10 + e : 0;
                   }),
            0);

  // One that an older root tool left root's: the door says whose it is.
  ::unlink((dir / "Dir/Sub/VELK.LCK").c_str());
  PutFile(dir / "Dir/Sub/VELK.LCK", "");
  ::chmod((dir / "Dir/Sub/VELK.LCK").c_str(), 0660);
  EXPECT_EQ(
      AsUser(65534, 65534, {65534},
             [] {
               int e = 0;
               if (DosLockFile("T:\\DIR\\SUB\\VELK.LCK", DosLockKind::Exclusive, &e) != kNoFile || e != 5)
                 return 1;
               char text[600];
               DosDescribeFailure("T:\\DIR\\SUB\\VELK.LCK", e, text, sizeof text);
               const std::string said = text;
               return said.find("it is root:root mode 0660, and this process runs as ") != std::string::npos
                          ? 0
                          : 2;
             }),
      0);
}

// The lock holds for the whole save, whatever other descriptors of the locked
// file the process opens and closes (an in-place save locks VELK.ANS and opens
// it again to rewrite it).
TEST_F(DosFilesTest, ALockHoldsUntilItsOwnDescriptorIsClosed) {
  PutFile(dir / "Dir/VELK.ANS", "message");
  int error = 0;
  DosHandle lock = DosOpen((dir / "Dir/VELK.ANS").c_str(), DosAccess::ReadWrite, &error);
  ASSERT_NE(lock, kNoFile);
  ASSERT_TRUE(DosLockHandle(lock, DosLockKind::Exclusive, &error));
  DosHandle other = DosOpen((dir / "Dir/VELK.ANS").c_str(), DosAccess::Write, &error);
  ASSERT_NE(other, kNoFile);
  EXPECT_EQ(DosClose(other), 0);
  const std::string path = dir / "Dir/VELK.ANS";
  auto heldByAnother = [&path] {
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock lk = {};
      lk.l_type = F_RDLCK;
      lk.l_whence = SEEK_SET;
      ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &lk) != 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_TRUE(heldByAnother());
  DosUnlockFile(lock);
  EXPECT_FALSE(heldByAnother());
}

// A hard link planted as the lock file: the door neither locks nor changes the
// file it names.
TEST_F(DosFilesTest, ALockFileOfMoreThanOneNameIsRefused) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  PutFile(dir / "Dir/precious", "data");
  ::chmod((dir / "Dir/precious").c_str(), 0644);
  ASSERT_EQ(::link((dir / "Dir/precious").c_str(), (dir / "Dir/VELK.LCK").c_str()), 0);
  // Looked up under another case, and spelt as on disk (opened at once).
  for (const char* name : {"T:\\DIR\\VELK.LCK", "T:\\Dir\\VELK.LCK"}) {
    int error = 0;
    EXPECT_EQ(DosLockFile(name, DosLockKind::Exclusive, &error), kNoFile) << name;
    EXPECT_EQ(error, 5) << name;
  }
  EXPECT_EQ(ModeOf(dir / "Dir/precious"), 0644u);
  EXPECT_EQ(TakeFile(dir / "Dir/precious"), "data");
}

// Whatever stands under the lock's name, spelt as on disk or not: only a
// regular file serves, and one under another case is the lock (no second
// lock file is made beside it).
TEST_F(DosFilesTest, OnlyARegularFileIsTheLockUnderAnyCase) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ASSERT_EQ(::mkfifo((dir / "Dir/VELK.LCK").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((dir / "Dir/Sub/VELK.LCK").c_str(), 0755), 0);
  alarm(20);  // an open that waits would hang the test
  for (const char* name :
       {"T:\\Dir\\VELK.LCK", "T:\\dir\\VELK.LCK", "T:\\Dir\\Sub\\VELK.LCK", "T:\\Dir\\Sub\\velk.lck"}) {
    int error = 0;
    EXPECT_EQ(DosLockFile(name, DosLockKind::Shared, &error), kNoFile) << name;
    EXPECT_EQ(error, 5) << name;
  }
  alarm(0);
  PutFile(dir / "Dir/Sub/File.LCK", "");
  int error = 0;
  DosHandle lock = DosLockFile("T:\\Dir\\Sub\\FILE.LCK", DosLockKind::Exclusive, &error);
  ASSERT_NE(lock, kNoFile) << error;
  DosUnlockFile(lock);
  EXPECT_FALSE(PathExists(dir / "Dir/Sub/FILE.LCK"));
}

// A rewrite in place is journalled in the lock file: a kill in the middle of
// it leaves the record of the whole new pair, which a later holder reads back.
TEST_F(DosFilesTest, AKilledRewriteInPlaceLeavesItsRecordInTheJournal) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  ::chmod(dir.path().c_str(), 0755);
  for (const char* name : {"Dir/VELK.ANS", "Dir/VELK.ASC", "Dir/VELK.LCK"}) {
    PutFile(dir / name, std::string(name).find("LCK") != std::string::npos ? "" : "the old one, long");
    ::chmod((dir / name).c_str(), 0666);
  }
  const int code = AsAnotherWriter(dir / "Dir", [] {
    int error = 0;
    DosHandle lock = DosLockFile("T:\\DIR\\VELK.LCK", DosLockKind::Exclusive, &error);
    if (lock == kNoFile) return 10 + error;
    DosReplacement ans, asc;
    if (!DosBeginReplace("T:\\DIR\\VELK.ANS", &ans, &error) || ans.inPlace == kNoFile) return 2;
    if (!DosBeginReplace("T:\\DIR\\VELK.ASC", &asc, &error) || asc.inPlace == kNoFile) return 3;
    if (DosWrite(ans.handle, "new colour", 10, &error) != 10 ||
        DosWrite(asc.handle, "new plain", 9, &error) != 9)
      return 4;
    DosSetStepHook([](DosStep step, int file) {
      if (step == DosStep::Rewritten && file == 0) ::raise(SIGKILL);
      return 0;
    });
    DosCommitPair(&ans, &asc, &error, lock);
    return 5;
  });
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_EQ(TakeFile(dir / "Dir/VELK.ANS"), "new colour");
  EXPECT_EQ(TakeFile(dir / "Dir/VELK.ASC"), "the old one, long");  // apart, as the kill left it
  int error = 0;
  DosHandle lock = DosLockFile("T:\\DIR\\VELK.LCK", DosLockKind::Shared, &error);
  ASSERT_NE(lock, kNoFile);
  for (int part : {0, 1}) {
    DosHandle h = DosJournalPart(lock, part, &error);
    ASSERT_NE(h, kNoFile);
    char buf[64];
    const long n = DosRead(h, buf, sizeof buf, &error);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), part == 0 ? "new colour" : "new plain");
    DosClose(h);
  }
  // A record cut short (a kill while the journal itself was written) is none.
  const std::string whole = TakeFile(dir / "Dir/VELK.LCK");
  PutFile(dir / "Dir/VELK.LCK", whole.substr(0, whole.size() - 1));
  EXPECT_EQ(DosJournalPart(lock, 0, &error), kNoFile);
  EXPECT_EQ(error, 2);
  DosUnlockFile(lock);
}

}  // namespace
