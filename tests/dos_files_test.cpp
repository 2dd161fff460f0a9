// DOS names on Linux: drives, separators, case-insensitive lookup, DOS error
// numbers, close-on-exec, whole-file replacement and the directory lock.
#include "dosfiles/dos_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "files_temp_dir.h"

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
      {"t:/dir/sub/file.txt", root + "/Dir/Sub/File.TXT"},         // either separator, either case
      {"T:dir\\Sub/FILE.txt", root + "/Dir/Sub/File.TXT"},         // no separator after the drive
      {"T:\\\\DIR\\\\SUB\\NEW.TXT", root + "/Dir/Sub/NEW.TXT"},    // doubled separators; a new name as written
      {"T:\\exact.txt", root + "/exact.txt"},                      // an exact match wins
      {"T:\\EXACT.TXT", root + "/EXACT.TXT"},
      {"T:\\Exact.Txt", root + "/EXACT.TXT"},                      // else the first in byte order
      {"T:\\DIR\\", root + "/Dir/"},
      {"T:\\", root + "/"},
      {"T:\\NODIR\\X.TXT", "<error>"},                             // a missing directory on the way
      {"Q:" + Backslashed(root) + "\\DIR\\SUB", root + "/Dir/Sub"}, // unmapped drive: from /
      {Backslashed(root) + "\\dir", root + "/Dir"},                // no drive: from /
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
      {"T:\\DIR", DosAccess::Read, 5},                     // a directory is no file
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

  DosHandle full = DosOpen("/dev/full", DosAccess::Write, &error);
  ASSERT_NE(full, kNoFile);
  EXPECT_EQ(DosWrite(full, "x", 1, &error), -1);
  EXPECT_EQ(error, 101);
  EXPECT_EQ(DosClose(full), 0);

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
  EXPECT_EQ(dir.Names("Dir").size(), 3u);             // Sub, velk.ans and the temporary file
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

TEST_F(DosFilesTest, LockIsExclusiveAndNeverFollowsALink) {
  ScopedEnv drive("VELK_DRIVE_T", dir.path().c_str());
  int error = 0;
  DosHandle lock = DosLockFile("T:\\DIR\\VELK.LCK", &error);
  ASSERT_NE(lock, kNoFile);
  EXPECT_TRUE(CloseOnExec(lock));

  // Another process sees the lock held by this one.
  pid_t me = ::getpid();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open((dir / "Dir/VELK.LCK").c_str(), O_RDWR);
    struct flock lk = {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &lk) != 0) ::_exit(2);
    ::_exit(lk.l_type == F_WRLCK && lk.l_pid == me ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DosUnlockFile(lock);
  EXPECT_TRUE(PathExists(dir / "Dir/VELK.LCK"));  // kept for the next save

  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "Dir/Sub/VELK.LCK").c_str()), 0);
  EXPECT_EQ(DosLockFile("T:\\DIR\\SUB\\VELK.LCK", &error), kNoFile);
  EXPECT_EQ(error, 5);
  EXPECT_FALSE(PathExists(dir / "elsewhere"));
}

}  // namespace
