// How the tests start the programs they built. In a cross build (scripts/cross)
// the programs are the target's and the tests run under an emulator on the
// build machine; without binfmt_misc the kernel cannot start such a program by
// itself, so it is started through the emulator as well. VELK_TEST_RUNNER is
// the emulator's command line, its words separated by tabs, and empty in a
// native build.
#pragma once
#include <string>
#include <vector>

#ifndef VELK_TEST_RUNNER
#define VELK_TEST_RUNNER ""
#endif

// The emulator's words; none in a native build.
inline std::vector<std::string> TestRunner() {
  std::vector<std::string> words;
  const std::string all = VELK_TEST_RUNNER;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\t', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) words.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

inline bool UnderTestRunner() { return !TestRunner().empty(); }

// Why the tests of a door on its own controlling terminal cannot run under
// qemu-user: it answers TIOCGDEV and TIOCGSID with nothing and gives the tty of
// /proc/self/stat as 0, so no program under it can tell which terminal
// controls it. On a real ARM system the kernel answers as on any other.
#define SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL()                                             \
  do {                                                                                               \
    if (UnderTestRunner())                                                                           \
      GTEST_SKIP() << "the emulator tells no program its controlling terminal (TIOCGDEV, TIOCGSID, " \
                      "/proc/self/stat)";                                                            \
  } while (0)

// The command line that runs argv (argv[0] the program's path): the emulator's
// words in front of it where there is one. The first word is what to execve.
inline std::vector<std::string> RunnerArgv(std::vector<std::string> argv) {
  std::vector<std::string> full = TestRunner();
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// The same for a shell command line: the program's path, quoted, with the
// emulator in front (the arguments follow it as the caller writes them).
inline std::string RunnerShellCommand(const std::string& program) {
  std::string cmd;
  for (const std::string& w : RunnerArgv({program})) {
    std::string quoted = "'";
    for (char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += (cmd.empty() ? "" : " ") + quoted + "'";
  }
  return cmd;
}

// A NULL-terminated argv of pointers into words, which outlives it.
inline std::vector<char*> ArgvPointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}
