// Another process holding a POSIX record lock, as another node or an outsider
// would: for the tests of the save lock.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// A child that holds a lock of type (F_RDLCK or F_WRLCK) on the whole of path,
// creating the file when missing, until EndHolder. Its pid once the lock is
// held, or -1.
inline pid_t HoldLock(const std::string& path, short type) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CREAT, 0660);
    struct flock lk = {};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lk) != 0) ::_exit(2);
    char b = 1;
    if (::write(ready[1], &b, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char b = 0;
  const bool held = pid > 0 && ::read(ready[0], &b, 1) == 1;
  ::close(ready[0]);
  if (!held && pid > 0) ::waitpid(pid, nullptr, 0);
  return held ? pid : -1;
}

inline void EndHolder(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}
