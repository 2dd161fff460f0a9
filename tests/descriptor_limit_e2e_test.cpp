// The real door under limits of open files from 3 to 14, started as a host
// starts it (standard input, output and error, the caller on descriptor 3):
// every run either works whole or ends with one line that names the door's
// own need, with a sound exit code, no file left behind, and no caller told
// of a save that did not happen. --check, started with the same descriptors,
// says a visit can run exactly when it can.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "door/stop_trace.h"
#include "e2e_support.h"
#include "loopback.h"
#include "run_program.h"

namespace {

// The descriptors a host leaves the door: 0 to 2, and 3 for the caller's line
// (the harness's own, inherited by mistake, closed), under limit.
void HostDescriptorsUnder(rlim_t limit) {
  for (int fd = 4; fd < 1024; ++fd) ::close(fd);
  rlimit r{limit, limit};
  ::setrlimit(RLIMIT_NOFILE, &r);
}

// A run the door's own code did not decide: the dynamic loader found no
// descriptor for a library, or the sanitizers' runtime none for its checks
// (it reports them as faults of the program).
bool OthersStopped(const std::string& err) {
  return (err.find("error while loading shared libraries") != std::string::npos &&
          err.find("Error 24") != std::string::npos) ||
         err.find("runtime error:") != std::string::npos || err.find("Sanitizer") != std::string::npos;
}

const std::string kOwnNeed =
    "too few descriptors for the door itself: the limit of open files (ulimit -n) is ";

// Only the pair and its lock file in the text-files directory, beside the
// door's own reports to the sysop (the trace of a stop, --check's report).
bool OnlyThePair(const Node& node) {
  for (const std::string& n : node.dir.Names("host/txt"))
    if (n != "VELK.ANS" && n != "VELK.ASC" && n != "VELK.LCK" && n != kStopTraceName && n != kCheckReportName)
      return false;
  return true;
}

TEST(DescriptorLimits, EveryRunWorksOrNamesTheDoorsOwnNeed) {
  int refused = 0, whole = 0;
  bool othersStopped = false;
  for (rlim_t limit = 3; limit <= 14; ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Node node;
    bool savedTold = false, notSavedTold = false;
    int code = -1;
    std::string err;
    {
      Door door(node, false, {}, [limit] { HostDescriptorsUnder(limit); });
      ASSERT_TRUE(door.Started());
      if (ReachMenu(door)) {
        door.Send("E");
        if (door.WaitForText("Press ESC To Save")) {
          door.Type("kept");
          door.Send("\x1BSH");
          door.WaitFor([&] {
            savedTold = savedTold || door.caller.Shows("Saving Message");
            notSavedTold = notSavedTold || door.caller.Shows("Message Not Saved");
            return door.caller.Cells(33, 10, 24) == "Read The Current Message" && savedTold;
          });
        }
        door.Send("Q");
      }
      code = door.WaitExit(10000);
      err = door.Stderr();
    }
    const bool saved = TakeFile(node.txt + "/VELK.ASC").find("    kept\r\n") != std::string::npos;
    EXPECT_TRUE(OnlyThePair(node));
    // A caller told of a save finds it stored; one told of none finds none.
    EXPECT_EQ(savedTold, saved) << err;
    EXPECT_FALSE(notSavedTold && saved);
    if (OthersStopped(err)) {
      othersStopped = true;
      EXPECT_NE(code, 0) << err;
      continue;
    }
    const bool ran = code == 0;
    if (ran) {
      ++whole;
      EXPECT_TRUE(saved) << err;
      EXPECT_EQ(err, "");
    } else {
      // The one line that names the cause, and the exit code of "too many
      // open files"; the caller's line was never blamed, nothing was stored.
      ++refused;
      EXPECT_EQ(code, 4) << err;
      EXPECT_EQ(err.rfind("velkdoor: " + kOwnNeed + std::to_string(limit), 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(err.find("VELK_COM1"), std::string::npos) << err;
      EXPECT_FALSE(saved);
      EXPECT_NE(::access((node.txt + "/VELK.LCK").c_str(), F_OK), 0);
    }

    // --check with the same descriptors says the same, and changes nothing.
    ProgramRun check = RunProgram(
        node.program, {"--check"},
        {"PATH=/usr/bin:/bin", "VELK_COM1=fd:3", "VELK_CONSOLE=none", "RA=" + node.host, "LANG=C.UTF-8"},
        node.node, 5000, [limit] {
          int sv[2];
          if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0 && sv[0] != 3) {
            ::dup2(sv[0], 3);
            ::close(sv[0]);
          }
          HostDescriptorsUnder(limit);
        });
    if (OthersStopped(check.err)) continue;
    EXPECT_EQ(check.exitCode, ran ? 0 : 1) << check.out << check.err;
    const std::string row =
        ran ? "ok       descriptors: the limit of open files is " + std::to_string(limit) + ", "
            : "PROBLEM  descriptors: " + kOwnNeed + std::to_string(limit);
    EXPECT_NE(check.out.find(row), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("ok       line: COM1, VELK_COM1=fd:3: descriptor 3 (a socket)"),
              std::string::npos)
        << check.out;
    EXPECT_TRUE(OnlyThePair(node));
  }
  if ((whole == 0 || refused == 0) && othersStopped)
    GTEST_SKIP() << "the sanitizers need the descriptors the test takes away";
  // Both ends of the table are reached: the limits are around the door's need.
  EXPECT_GT(refused, 0);
  EXPECT_GT(whole, 0);
}

// The door's count of its own need holds at its peak: at the lowest limit
// the count lets a visit start, with a line of the door's own (it dials the
// host back) and a save rewritten in place (the mode that opens the most),
// as a user who may not write the directory, the visit works whole. One
// below, the visit does not start.
TEST(DescriptorLimits, AtTheLowestLimitLetInASaveInPlaceWorks) {
  const bool root = ::geteuid() == 0;
  // The host's four; the signal pipe; the console's terminal (counted whether
  // or not there is one); a line of its own and a save in place.
  const rlim_t lowest = 4 + 2 + 1 + 6;
  for (rlim_t limit : {lowest - 1, lowest}) {
    int port = 0;
    const int listener = ListenOnLoopback(&port);
    ASSERT_GE(listener, 0);
    const std::string line = "VELK_COM1=connect:127.0.0.1:" + std::to_string(port);
    SCOPED_TRACE("limit " + std::to_string(limit));
    Node node;
    if (root) {
      ::chmod(node.dir.path().c_str(), 0755);
      node.ProgramForEveryone();
    }
    PutFile(node.txt + "/VELK.ANS", "old\r\n");
    PutFile(node.txt + "/VELK.ASC", "old\r\n");
    PutFile(node.txt + "/VELK.LCK", "");
    for (const char* name : {"/VELK.ANS", "/VELK.ASC", "/VELK.LCK"}) ::chmod((node.txt + name).c_str(), 0666);
    ::chmod(node.txt.c_str(), 0555);
    bool told = false;
    int code = -1;
    std::string err;
    {
      Door door(node, false, {line}, [root, limit] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
        HostDescriptorsUnder(limit);
      });
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, limit < lowest ? 1000 : 5000) == 1)
        door.AdoptCaller(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      ::close(listener);
      if (ReachMenu(door)) {
        door.Send("E");
        if (door.WaitForText("Press ESC To Save")) {
          door.Type("in place");
          door.Send("\x1BSN");
          told = door.WaitForText("Saving Message");
          if (told) door.WaitForText("Read The Current Message");
        }
        door.Send("Q");
      }
      code = door.WaitExit(10000);
      err = door.Stderr();
    }
    ::chmod(node.txt.c_str(), 0755);
    if (OthersStopped(err)) continue;
    const bool saved = TakeFile(node.txt + "/VELK.ASC").find("    in place\r\n") != std::string::npos;
    if (limit < lowest) {
      EXPECT_EQ(code, 4) << err;
      EXPECT_NE(err.find(kOwnNeed), std::string::npos) << err;
      EXPECT_FALSE(saved);
    } else {
      EXPECT_EQ(code, 0) << err;
      EXPECT_TRUE(told && saved) << err;
      EXPECT_EQ(TakeFile(node.txt + "/VELK.LCK"), "");
    }
    EXPECT_TRUE(OnlyThePair(node));
  }
}

}  // namespace
