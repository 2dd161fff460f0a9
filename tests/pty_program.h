// A real program run on a pty of its own, as a host or a sysop's terminal
// starts it: the pty is its controlling terminal and its standard input,
// output and error (forkpty), optionally one process below the session's
// leader, as a sysop's shell starts a program. What the program writes is read
// here from the pty's master side, bounded in time; a program still running
// when the harness is done with it is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

class PtyProgram {
 public:
  struct Start {
    // The program and its arguments, run through a cross build's emulator
    // unless throughRunner is false (a system program such as script).
    std::vector<std::string> argv;
    bool throughRunner = true;
    // The program's whole environment, unless it keeps this process's;
    // "$PTY" in it stands for the pty's path.
    std::vector<std::string> env;
    bool keepEnvironment = false;
    std::string dir;  // the working directory ("": this one)
    // A leader (as a shell) leads the session and starts the program below
    // it, exiting with its status: a terminal the program does not lead.
    bool belowLeader = false;
    // Runs in the child once the pty is its terminal, before the program.
    std::function<void()> inChild;
    unsigned short rows = 25, cols = 80;
  };

  explicit PtyProgram(Start start) {
    winsize ws{};
    ws.ws_row = start.rows;
    ws.ws_col = start.cols;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
    // Programs started later are not to hold this pty open.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    path_ = ::ttyname(slave);
    for (std::string& e : start.env)
      for (std::size_t at; (at = e.find("$PTY")) != std::string::npos;) e.replace(at, 4, path_);
    std::vector<std::string> words = start.throughRunner ? RunnerArgv(start.argv) : start.argv;
    std::vector<char*> argv = ArgvPointers(words);
    std::vector<char*> envp;
    for (std::string& e : start.env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(slave);
      return;
    }
    ::close(master_);
    // A session of its own with the pty as its controlling terminal and
    // standard input, output and error.
    if (::login_tty(slave) != 0) ::_exit(126);
    if (!start.dir.empty() && ::chdir(start.dir.c_str()) != 0) ::_exit(126);
    if (start.inChild) start.inChild();
    auto run = [&] {
      if (start.keepEnvironment)
        ::execv(argv[0], argv.data());
      else
        ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    };
    if (!start.belowLeader) run();
    const pid_t program = ::fork();
    if (program == 0) run();
    int status = 0;
    ::waitpid(program, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }
  ~PtyProgram() { Finish(0); }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The pty's path (its slave side) and the master side this end reads.
  const std::string& path() const { return path_; }
  int master() const { return master_; }
  // Whether the pty has closed: every holder of its other side let go.
  bool Closed() const { return closed_; }
  // Everything the pty has shown so far.
  const std::string& seen() const { return seen_; }
  // Called with each piece the pty shows, as it comes (a terminal emulator).
  std::function<void(const char*, std::size_t)> onOutput;

  void Send(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) failedSend_ = true;
  }
  bool SendFailed() const { return failedSend_; }

  // Reads until done() holds (true), the pty has closed (the program and all
  // it started have let go of it), or ms pass.
  bool ReadUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && !closed_ && std::chrono::steady_clock::now() < deadline) ReadFor(50);
    return done();
  }
  bool ReadUntilText(const std::string& text, int ms = 10000) {
    return ReadUntil([&] { return seen_.find(text) != std::string::npos; }, ms);
  }
  // Reads until nothing has come for quietMs (a screen drawn whole), the pty
  // has closed, or ms pass.
  void ReadUntilQuiet(int quietMs, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!closed_ && std::chrono::steady_clock::now() < deadline)
      if (!ReadFor(quietMs)) return;
  }
  // Whether the program has ended (its status in *status); reaps it once.
  bool Ended(int* status = nullptr) {
    if (pid_ > 0 && !reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    if (status) *status = status_;
    return reaped_;
  }
  // Reads what is left for up to ms, then ends the program and returns the
  // status it ended with: a program whose pty has closed, or that was sent
  // sig (other than SIGKILL), is given up to 10 s to end on its own; then,
  // or at once otherwise, it is killed. The pty is closed.
  int Finish(int ms = 10000, int sig = SIGKILL) {
    if (pid_ <= 0) return status_;
    ReadUntil([] { return false; }, ms);
    if (sig != SIGKILL && !Ended()) ::kill(pid_, sig);
    const int graceMs = closed_ || sig != SIGKILL ? 10000 : 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
         !Ended() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Ended()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    CloseMaster();
    pid_ = -1;
    return status_;
  }
  // The caller hangs up: the master side closes, the program keeps running.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    closed_ = true;
  }

 private:
  // One poll of up to ms and what it brought; false when nothing came.
  bool ReadFor(int ms) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t r = ::read(master_, buf, sizeof buf);
    if (r <= 0) {
      closed_ = true;  // every holder of the pty's other side has let go
      return false;
    }
    seen_.append(buf, static_cast<std::size_t>(r));
    if (onOutput) onOutput(buf, static_cast<std::size_t>(r));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string path_;
  int status_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
  bool failedSend_ = false;
  std::string seen_;
};
