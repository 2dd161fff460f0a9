// One door's console on a terminal at a time: the lock as this process and
// another process see it.
#include "platform/console_lock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A terminal number no real terminal has, one for each run of the tests.
unsigned long TestTerminal() { return static_cast<unsigned long>(makedev(4000, ::getpid() & 0xFFFFF)); }

// What another process sees of the lock: 0 free, 1 another's, 2 unusable; 10
// plus that when it could take it.
int SeenByAnotherProcess(unsigned long terminal) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Its copy of this process's lock descriptor is let go of: the lock stays
    // with the description this process still holds.
    ConsoleLockRelease();
    const ConsoleLock seen = ConsoleLockLook(terminal);
    int error = 0;
    const bool took = ConsoleLockTake(terminal, &error);
    ::_exit(static_cast<int>(seen) + (took ? 10 : 0));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConsoleLock, OneHolderAtATimeAcrossProcesses) {
  const unsigned long t = TestTerminal();
  char path[96];
  ConsoleLockPath(t, path, sizeof path);
  ::unlink(path);
  // Looking makes no file, and a terminal nobody locked is free.
  EXPECT_EQ(ConsoleLockLook(t), ConsoleLock::Free);
  struct stat st;
  EXPECT_NE(::stat(path, &st), 0);
  EXPECT_EQ(SeenByAnotherProcess(t), 10);  // free, and taken until that process ended

  int error = 0;
  ASSERT_TRUE(ConsoleLockTake(t, &error)) << error;
  ASSERT_EQ(::stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);               // a door of another user takes it too
  EXPECT_TRUE(ConsoleLockTake(t, &error));           // taking it again keeps it
  EXPECT_EQ(ConsoleLockLook(t), ConsoleLock::Free);  // this process's own
  EXPECT_EQ(SeenByAnotherProcess(t), static_cast<int>(ConsoleLock::Another));

  ConsoleLockRelease();
  EXPECT_EQ(SeenByAnotherProcess(t), 10);
  EXPECT_FALSE(ConsoleLockTake(0, &error));  // no terminal, nothing to lock
  ::unlink(path);
}

// A planted link or a directory in the lock's place is never followed or taken.
TEST(ConsoleLock, ALinkOrDirectoryInItsPlaceIsUnusable) {
  const unsigned long t = TestTerminal() + 1;
  char path[96];
  ConsoleLockPath(t, path, sizeof path);
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a symlink" : "a directory");
    ::unlink(path);
    ::rmdir(path);
    ASSERT_EQ(link ? ::symlink("/etc/passwd", path) : ::mkdir(path, 0755), 0);
    EXPECT_EQ(ConsoleLockLook(t), ConsoleLock::Unusable);
    int error = 0;
    EXPECT_FALSE(ConsoleLockTake(t, &error));
    EXPECT_NE(error, 0);
  }
  ::rmdir(path);
}

}  // namespace
