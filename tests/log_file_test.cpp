// The visit log's file: what it may be, how it is made, and a line that does
// not fit.
#include "dosfiles/log_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "files_temp_dir.h"

namespace {

struct Opened {
  int fd;
  std::string reason;
};

Opened Open(const std::string& path) {
  char reason[120] = {};
  const int fd = LogFileOpen(path.c_str(), reason, sizeof reason);
  return {fd, reason};
}

bool Append(int fd, const std::string& text) {
  char reason[120];
  return LogFileAppend(fd, text.data(), text.size(), reason, sizeof reason);
}

// What another user may plant where the log goes (a link, a FIFO, a device, a
// second name of another file): none of it is opened, and
// nothing is written or made where it points. Root can plant another's link
// (lchown); as another user the links are the test's own and are followed.
TEST(LogFile, OnlyARegularFileOrTheDoorsOwnLinkIsOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "private").c_str(), 0700), 0);
  PutFile(dir / "private/secret", "root's own\n");
  auto theirs = [&](const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), (dir / link).c_str()), 0);
    ASSERT_EQ(::lchown((dir / link).c_str(), 65534, 65534), 0);
  };
  theirs(dir / "private/secret", "to-file.log");
  theirs(dir / "private/made-by-root", "to-nothing.log");
  ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "device.log").c_str()), 0);  // the door's own link, to a device
  ASSERT_EQ(::mkdir((dir / "dir.log").c_str(), 0755), 0);
  // A second name of a file of the door's user: appends would land in it.
  ASSERT_EQ(::link((dir / "private/secret").c_str(), (dir / "hard.log").c_str()), 0);

  struct Row {
    const char* name;
    const char* reason;
  } rows[] = {
      {"to-file.log", "a symbolic link another user owns, not followed"},
      {"to-nothing.log", "a symbolic link another user owns, not followed"},
      {"fifo.log", "not a regular file"},
      {"device.log", "not a regular file"},
      {"dir.log", "Is a directory"},
      {"hard.log", "a file of more than one name (a hard link), not used"},
  };
  for (const Row& r : rows) {
    const auto start = std::chrono::steady_clock::now();
    const Opened o = Open(dir / r.name);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << r.name;
    EXPECT_EQ(o.fd, -1) << r.name;
    EXPECT_EQ(o.reason, r.reason) << r.name;
    if (o.fd >= 0) ::close(o.fd);
  }
  EXPECT_EQ(TakeFile(dir / "private/secret"), "root's own\n");
  EXPECT_EQ(dir.Names("private"), std::set<std::string>{"secret"});

  // A FIFO that someone reads is still no log.
  const int reader = ::open((dir / "fifo.log").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Open(dir / "fifo.log").reason, "not a regular file");
  ::close(reader);

  // The door's own link to a log is the sysop's: followed, never to make one.
  PutFile(dir / "private/real.log", "");
  ASSERT_EQ(::symlink((dir / "private/real.log").c_str(), (dir / "mine.log").c_str()), 0);
  Opened mine = Open(dir / "mine.log");
  ASSERT_GE(mine.fd, 0) << mine.reason;
  EXPECT_TRUE(Append(mine.fd, "line\n"));
  ::close(mine.fd);
  EXPECT_EQ(TakeFile(dir / "private/real.log"), "line\n");
  ASSERT_EQ(::symlink((dir / "private/none.log").c_str(), (dir / "mine-dangling.log").c_str()), 0);
  EXPECT_EQ(Open(dir / "mine-dangling.log").reason, "a symbolic link to nothing, not followed");
  EXPECT_EQ(::access((dir / "private/none.log").c_str(), F_OK), -1);
}

// A new log is made as VELK.LCK is: 0660 whatever the umask, in the group of
// its directory, so that nodes of other users in that group append to it.
TEST(LogFile, ANewLogIsTheGroupsToAppendTo) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "logs").c_str(), 0775), 0);
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir / "logs").c_str(), 0, group), 0);
  }
  const mode_t old = ::umask(027);
  const Opened o = Open(dir / "logs/visits.log");
  ::umask(old);
  ASSERT_GE(o.fd, 0) << o.reason;
  ::close(o.fd);
  struct stat st;
  ASSERT_EQ(::stat((dir / "logs/visits.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, group);
  // An existing log keeps its mode and group.
  ASSERT_EQ(::chmod((dir / "logs/visits.log").c_str(), 0600), 0);
  const Opened again = Open(dir / "logs/visits.log");
  ASSERT_GE(again.fd, 0);
  ::close(again.fd);
  ASSERT_EQ(::stat((dir / "logs/visits.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A line that does not fit (a file size limit, as a full disk) is written
// whole or not at all: the lines before it stay, no torn line follows them.
TEST(LogFile, ALineThatDoesNotFitLeavesNoTornLine) {
  TempDir dir;
  const std::string path = dir / "visits.log";
  PutFile(path, "first line\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20, 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Opened o = Open(path);
    if (o.fd < 0) ::_exit(2);
    const bool whole = Append(o.fd, "a line that goes past the limit\n");
    const bool fits = Append(o.fd, "short\n");
    ::_exit(!whole && fits ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(TakeFile(path), "first line\nshort\n");
}

}  // namespace
