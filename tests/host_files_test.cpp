// The host's records: the handle from EXITINFO.BBS, the text-files directory
// from Config.RA, the RA variable, and what a missing or short record does.
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "door/door_record.h"
#include "files_temp_dir.h"
#include "kit_fixture.h"
#include "program_runner.h"

namespace {

// A record of size bytes with a length-prefixed text at offset; the rest is
// filled with bytes the door must not look at.
std::string Record(std::size_t size, std::size_t offset, const std::string& text) {
  std::string r(size, '\xEE');
  r[offset] = static_cast<char>(text.size());
  r.replace(offset + 1, text.size(), text);
  return r;
}

std::string ExitInfo(const std::string& handle) { return Record(2363, 507, handle); }
std::string Config(const std::string& path) { return Record(6331, 812, path); }

class HostFilesTest : public KitTest {
 protected:
  TempDir dir;
  void SetUp() override {
    KitTest::SetUp();
    DoorState.hostDir.clear();
    DoorState.textFilesDir.clear();
  }
};

TEST_F(HostFilesTest, HandleFromExitInfo) {
  ScopedChdir cd(dir.path());
  struct Row {
    std::string handle, alias;
  } rows[] = {
      {"Night Owl", "Night Owl"},
      {"", ""},
      // Control bytes show as '?' (the case is kept); letters of code page 437 stay.
      {"Owl\x1B[6n\x07\x9B"
       "c\x7F\x84",
       "Owl?[6n??c?\x84"},
      {std::string(40, 'h'), std::string(35, 'h')},  // cut to 35
      {std::string(255, 'z'), std::string(35, 'z')},
  };
  for (const Row& row : rows) {
    PutFile("exitinfo.bbs", ExitInfo(row.handle));  // any case will do
    SessionState.userAlias = "From The Drop File";
    ReadExitInfo();
    EXPECT_EQ(SessionState.userAlias.sv(), row.alias);
  }
  // Opened read-only: a record the door may not write is still read.
  ::chmod("exitinfo.bbs", 0444);
  ReadExitInfo();
  EXPECT_EQ(SessionState.userAlias.sv(), std::string(35, 'z'));
  EXPECT_EQ(TakeFile("exitinfo.bbs"), ExitInfo(std::string(255, 'z')));  // untouched
}

TEST_F(HostFilesTest, MissingExitInfoEndsTheProgramWithZero) {
  ScopedChdir cd(dir.path());
  SessionState.userAlias = "Kept";
  EXPECT_EXIT_WITH(ReadExitInfo(), 0);
  const std::string message = "System Configures Incorrectly, Cannot Open \"EXITINFO.BBS\"";
  EXPECT_EQ(message.size(), 57u);
  EXPECT_EQ(Row(1), message + std::string(80 - 57, ' '));
  EXPECT_EQ(ConRow(), 2);
  EXPECT_TRUE(line.sent.empty());  // the caller's line is not open yet
  EXPECT_EQ(SessionState.userAlias, "Kept");
}

// The number of descriptors this process has open.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (int fd = 0; fd < 1024; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++n;
  return n;
}

TEST_F(HostFilesTest, ShortRecordsAreReadPastTheEnd) {
  ScopedChdir cd(dir.path());
  const std::size_t open = OpenDescriptors();
  PutFile("EXITINFO.BBS", ExitInfo("Night Owl").substr(0, 2362));
  EXPECT_EXIT_WITH(ReadExitInfo(), 100);
  EXPECT_NE(Row(1).find("Runtime error 100"), std::string::npos);

  ScopedEnv ra("RA", dir.path().c_str());
  PutFile("Config.RA", Config("C:\\RA\\TXT").substr(0, 6330));
  EXPECT_EXIT_WITH(ReadHostConfig(), 100);
  EXPECT_EQ(DoorState.textFilesDir, "");
  EXPECT_EQ(OpenDescriptors(), open);  // each file closed before the program stops
}

TEST_F(HostFilesTest, HostDirFromRA) {
  struct Row {
    const char* ra;  // nullptr: not set
    const char* hostDir;
  } rows[] = {
      {"C:\\RA", "C:\\RA\\"},
      {"C:\\RA\\", "C:\\RA\\"},  // used unchanged
      {"", ""},                  // no RA, no host directory (not the root)
      {nullptr, ""},
      {"\\", "\\"},  // the root only when RA names it
      {"/srv/ra/", "/srv/ra/\\"},
  };
  for (const Row& row : rows) {
    ScopedEnv ra("RA", row.ra);
    LocateHostDir();
    EXPECT_EQ(DoorState.hostDir, row.hostDir) << (row.ra ? row.ra : "(unset)");
  }
}

// A Config.RA at the root of the file system is read only when RA names the
// root. The child process takes a directory of its own as its root (a user
// namespace where the test is not root) and puts a Config.RA there.
TEST_F(HostFilesTest, WithoutRaNoConfigAtTheRootIsRead) {
  PutFile(dir / "CONFIG.RA", Config("C:\\PLANTED"));
  struct Row {
    const char* ra;  // nullptr: not set
    bool read;
  } rows[] = {{nullptr, false}, {"", false}, {"\\", true}, {"/", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ra ? std::string("RA=") + row.ra : "RA unset");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::getuid() != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER) != 0) ::_exit(77);
        const std::string map = "0 " + std::to_string(uid) + " 1";
        const std::string gmap = "0 " + std::to_string(gid) + " 1";
        PutFile("/proc/self/setgroups", "deny");
        PutFile("/proc/self/uid_map", map);
        PutFile("/proc/self/gid_map", gmap);
      }
      if (::chroot(dir.path().c_str()) != 0 || ::chdir("/") != 0) ::_exit(77);
      if (row.ra)
        ::setenv("RA", row.ra, 1);
      else
        ::unsetenv("RA");
      DoorState.nodeDir = "/";
      const TextDirChoice choice = ChooseTextFilesDir();
      const bool read = choice.dir == "C:\\PLANTED\\";
      ::_exit(read == row.read ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no way to give a child process a root of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << (row.read ? "not read" : "read");
  }
}

TEST_F(HostFilesTest, TextFilesDirFromConfig) {
  ScopedEnv ra("RA", dir.path().c_str());
  const std::string sixty(60, 'p');
  struct Row {
    std::string path, textFilesDir;
  } rows[] = {
      {"C:\\RA\\TXT", "C:\\RA\\TXT\\"},
      {"C:\\RA\\TXT\\", "C:\\RA\\TXT\\"},
      {"", "\\"},
      {sixty, sixty + "\\"},             // 61 characters
      {sixty + "BEYOND", sixty + "\\"},  // never past the field's end
  };
  for (const Row& row : rows) {
    PutFile(dir / "CONFIG.RA", Config(row.path));
    DoorState.textFilesDir = "unchanged";
    ReadHostConfig();
    EXPECT_EQ(DoorState.hostDir.sv(), dir.path() + "\\");
    EXPECT_EQ(DoorState.textFilesDir.sv(), row.textFilesDir) << row.path;
  }
  ::chmod((dir / "CONFIG.RA").c_str(), 0444);
  ReadHostConfig();
  EXPECT_EQ(DoorState.textFilesDir.sv(), sixty + "\\");
}

TEST_F(HostFilesTest, TheTextFilesDirectoryAndWhyItWasChosen) {
  PutFile(dir / "CONFIG.RA", Config("C:\\RA\\TXT"));
  const std::string none = dir / "nowhere";
  struct Row {
    const char* name;
    const char* ra;        // the RA directory
    const char* argument;  // -t
    const char* env;       // VELK_TEXTDIR, nullptr: not set
    const char* nodeDir;
    std::string dir;
    const char* reason;  // a word the reason holds
  } rows[] = {
      {"Config.RA wins", dir.path().c_str(), "/arg", "/env", "/node/", "C:\\RA\\TXT\\", "Config.RA"},
      {"then the command line", none.c_str(), "/arg", "/env", "/node/", "/arg/", "-t"},
      {"then VELK_TEXTDIR", none.c_str(), "", "/srv/velk/", "/node/", "/srv/velk/", "VELK_TEXTDIR"},
      {"an empty VELK_TEXTDIR is none", none.c_str(), "", "", "/node/", "/node/", "node directory"},
      {"then the node directory", none.c_str(), "", nullptr, "/node/", "/node/", "node directory"},
      {"else the current one", none.c_str(), "", nullptr, "", "", "current directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedEnv ra("RA", row.ra);
    ScopedEnv env("VELK_TEXTDIR", row.env);
    DoorState.textDirArgument = row.argument;
    DoorState.nodeDir = row.nodeDir;
    const TextDirChoice choice = ChooseTextFilesDir();
    EXPECT_EQ(choice.dir.sv(), row.dir);
    EXPECT_NE(std::string(choice.reason).find(row.reason), std::string::npos) << choice.reason;
  }
}

TEST_F(HostFilesTest, WithoutExitinfoTheHostsDropFileKeepsItsAlias) {
  for (uint8_t kind : {DropDoor32, DropDoorSys}) {
    SessionState.dropFileKind = kind;
    SessionState.userAlias = "Night Hawk";
    DoorState.nodeDir = TextView((dir.path() + "/").c_str());
    ReadExitInfo();  // returns: no message, no exit
    EXPECT_EQ(SessionState.userAlias, "Night Hawk");
  }
  PutFile(dir / "exitinfo.bbs", ExitInfo("Owl"));
  ReadExitInfo();  // present: it wins
  EXPECT_EQ(SessionState.userAlias, "Owl");
}

TEST_F(HostFilesTest, MissingConfigLeavesTheTextFilesDir) {
  {
    ScopedEnv ra("RA", dir.path().c_str());
    DoorState.textFilesDir = "";
    ReadHostConfig();
    EXPECT_EQ(DoorState.textFilesDir, "");  // the message files stay in the current directory
  }
  {
    ScopedEnv ra("RA", (dir / "nowhere").c_str());
    DoorState.textFilesDir = "D:\\KEEP\\";
    ReadHostConfig();
    EXPECT_EQ(DoorState.textFilesDir, "D:\\KEEP\\");
  }
}

}  // namespace

namespace {

// The records the helper tool writes for the demo and the end-to-end tests
// read back as they were asked for.
TEST_F(HostFilesTest, RecordsWrittenByTheTool) {
  const std::string tool = std::string(VELK_BUILD_DIR) + "/velkhostrec";
  ASSERT_TRUE(PathExists(tool)) << "velkhostrec is not built";
  const std::string run = RunnerShellCommand(tool);
  ScopedChdir cd(dir.path());
  ASSERT_EQ(std::system((run + " exitinfo EXITINFO.BBS 'Night Owl'").c_str()), 0);
  ASSERT_EQ(std::system((run + " config Config.RA 'C:\\RA\\TXT'").c_str()), 0);
  EXPECT_NE(std::system((run + " config Config.RA " + std::string(61, 'p') + " 2>/dev/null").c_str()), 0);
  // Byte for byte the records a host writes, on every architecture: zero but
  // for the length-prefixed field at its fixed offset.
  std::string exitInfo(2363, '\0'), config(6331, '\0');
  exitInfo.replace(507, 10, "\x09Night Owl");
  config.replace(812, 10,
                 "\x09"
                 "C:\\RA\\TXT");
  EXPECT_EQ(TakeFile(dir / "EXITINFO.BBS"), exitInfo);
  EXPECT_EQ(TakeFile(dir / "Config.RA"), config);
  ReadExitInfo();
  EXPECT_EQ(SessionState.userAlias, "Night Owl");
  ScopedEnv ra("RA", dir.path().c_str());
  ReadHostConfig();
  EXPECT_EQ(DoorState.textFilesDir, "C:\\RA\\TXT\\");
}

}  // namespace
