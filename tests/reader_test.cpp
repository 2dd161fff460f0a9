// The reader and the file test it stands on.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "common/utility.h"
#include "door/door.h"
#include "door/door_record.h"
#include "dosfiles/dos_files.h"
#include "kit_fixture.h"
#include "runtime/process.h"

namespace {

class ReaderTest : public KitTest {
 protected:
  std::string dir;

  void SetUp() override {
    KitTest::SetUp();
    char tmpl[] = "/tmp/velk_reader_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    DoorState.textFilesDir = (dir + "/").c_str();
    OpenSession(2400);
    SessionState.bbsName = "X";
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir + "'").c_str());
    DoorState.textFilesDir.clear();
    KitTest::TearDown();
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
};

TEST_F(ReaderTest, FileExistsOnlyForAReadableFile) {
  WriteFile("here.txt", "x");
  WriteFile("empty.txt", "");
  mkdir((dir + "/sub").c_str(), 0755);
  EXPECT_TRUE(FileExists((dir + "/here.txt").c_str()));
  EXPECT_TRUE(FileExists((dir + "/HERE.TXT").c_str()));  // names match without regard to case
  EXPECT_TRUE(FileExists((dir + "/empty.txt").c_str()));
  EXPECT_FALSE(FileExists((dir + "/gone.txt").c_str()));
  EXPECT_FALSE(FileExists((dir + "/sub").c_str()));
  EXPECT_FALSE(FileExists((dir + "/nodir/here.txt").c_str()));
  WriteFile("locked.txt", "x");
  chmod((dir + "/locked.txt").c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(FileExists((dir + "/locked.txt").c_str()));
  }
}

TEST_F(ReaderTest, NoMessageShowsTheNoticeForOneSecondThenTheMenu) {
  int64_t sleptBefore = clock.sleptMs;
  bool seen = false;
  // While the notice stands: it is at column 31 of row 21, in bright white.
  clock.At(clock.nowMs + 500, [&] {
    seen = true;
    EXPECT_EQ(Cells(31, 21, 18), "No Message Waiting");
    EXPECT_TRUE(AttrsAre(31, 21, 18, 15));
  });
  line.Type("x");  // a key waiting is not read: nothing is polled during the notice
  ReadMessage();
  EXPECT_TRUE(seen);
  EXPECT_EQ(clock.sleptMs - sleptBefore, 1000);
  EXPECT_EQ(line.input.size(), 1u);
  EXPECT_NE(line.sent.find("\x1B[21;31H"), std::string::npos);
  // The menu follows, its star rows in the notice's bright white.
  EXPECT_EQ(Cells(33, 10, 24), "Read The Current Message");
  EXPECT_EQ(ConAttrAt(1, 1), 15);
  EXPECT_EQ(ConColumn(), 27);
  EXPECT_EQ(ConRow(), 14);
}

TEST_F(ReaderTest, NoticeWhenTheNameIsADirectory) {
  mkdir((dir + "/VELK.ANS").c_str(), 0755);
  ReadMessage();
  EXPECT_NE(line.sent.find("No Message Waiting"), std::string::npos);
}

// A file as the message writer lays it out: its last line asks for Enter and
// ends with a 01h byte in column 56.
// The closing line of a stored message: the request to press Enter between
// ornaments in columns 25 to 55, then a 01h byte for the host.
const std::string kClosingLine =
    "\x1B[24C\x1B[0m\xFA\xC4\x1B[0;1;33m\xFE \x1B[0;1mP\x1B[0mress \x1B[0;1mE\x1B[0mnter \x1B[0;1mT"
    "\x1B[0mo \x1B[0;1mC\x1B[0montinue \x1B[0;1;33m\xFE\x1B[0m\xC4\xFA\x1B[0m\x01";

TEST_F(ReaderTest, StoredMessageIsShownAndTheCursorWaitsBehindItsLastLine) {
  ASSERT_EQ(kClosingLine.size(), 107u);
  WriteFile("VELK.ANS", "\x1B[0;1;37mHello there\r\n\r\n" + kClosingLine + "\r\n");
  DoorClrScr();
  bool seen = false;
  clock.At(clock.nowMs + 2000, [&] {
    seen = true;
    EXPECT_EQ(Cells(1, 1, 11), "Hello there");
    EXPECT_EQ(Cells(25, 3, 31), "\xFA\xC4\xFE Press Enter To Continue \xFE\xC4\xFA");
    EXPECT_EQ(Cells(56, 3, 4), "    ");  // the 01h byte blanked
    EXPECT_EQ(ConRow(), 3);
    EXPECT_EQ(ConColumn(), 56);
    line.Type("z");
  });
  ReadMessage();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(line.input.empty());
  EXPECT_NE(line.sent.find("\x01\r\n\x1B[3;60H\b\b\b\b    \b\b\b\b"), std::string::npos);
  // The menu's first rows come out in the colour the message left (normal grey).
  EXPECT_EQ(Cells(33, 10, 24), "Read The Current Message");
  EXPECT_EQ(ConAttrAt(1, 1), 7);
  EXPECT_EQ(ConAttrAt(13, 2), 7);
  EXPECT_EQ(ConColumn(), 27);
  EXPECT_EQ(ConRow(), 14);
}

// What no reader shows: a FIFO (whose open would wait for a writer for good),
// a device behind a link, a file larger than any save writes (a 4 GiB sparse
// one among them), and, read as another user would plant it, a link to a file
// the caller must not see.
TEST_F(ReaderTest, OnlyAStoredMessageTheDoorCouldHaveWrittenIsShown) {
  WriteFile("secret", "the sysop's user base");
  struct Row {
    const char* what;
    std::function<void(const std::string&)> plant;
    const char* notice;
  } rows[] = {
      {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0666); }, "No Message Waiting"},
      {"a link to a device", [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); },
       "No Message Waiting"},
      {"one byte too large",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary) << std::string(kLargestMessage + 1, 'x');
       },
       "Stored Message Too Large"},
      {"4 GiB sparse",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary) << "x";
         if (::truncate(p.c_str(), 4LL << 30) != 0) ADD_FAILURE() << "truncate";
       },
       "Stored Message Too Large"},
      {"another user's link",
       [this](const std::string& p) {
         ::symlink((dir + "/secret").c_str(), p.c_str());
         if (::lchown(p.c_str(), 65534, 65534) != 0) ::unlink(p.c_str());  // only root can plant it here
       },
       "No Message Waiting"},
  };
  alarm(20);  // a reader that waits on the FIFO would hang here
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir + "/VELK.ANS";
    ::unlink(path.c_str());
    row.plant(path);
    line.sent.clear();
    ReadMessage();
    EXPECT_NE(line.sent.find(row.notice), std::string::npos);
    EXPECT_EQ(line.sent.find("user base"), std::string::npos);
  }
  alarm(0);
}

// The message shown is the one opened: a save that rewrites the file in place
// (a directory the door may not write) while it is shown cuts nothing.
std::string rewritePath;
Text255 RewriteInPlace(const Text255& l) {
  if (!rewritePath.empty()) {
    std::ofstream(rewritePath, std::ios::binary | std::ios::trunc) << "short\r\n";
    rewritePath.clear();
  }
  return l;
}

TEST_F(ReaderTest, AMessageRewrittenWhileShownIsShownWhole) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += "line " + std::to_string(i) + " of the first message\r\n";
  ASSERT_LT(static_cast<long>(message.size()), kLargestMessage);
  WriteFile("VELK.ANS", message);
  rewritePath = dir + "/VELK.ANS";
  SessionState.hooks.onFileLine = RewriteInPlace;
  clock.At(clock.nowMs + 2000, [&] { line.Type("z"); });
  ReadMessage();
  EXPECT_TRUE(rewritePath.empty());
  EXPECT_NE(line.sent.find("line 299 of the first message"), std::string::npos);
}

// A reader takes the lock shared: it reads beside another reader, and a save
// in place (which holds it exclusively) is never read half done.
TEST_F(ReaderTest, AReaderTakesTheLockShared) {
  WriteFile("VELK.ANS", "Hi\r\n");
  int error = 0;
  DosHandle other = DosLockFile((dir + "/VELK.LCK").c_str(), DosLockKind::Shared, &error);
  ASSERT_NE(other, kNoFile);
  bool tooLarge = false;
  TextView shown;
  ASSERT_TRUE(TakeStoredMessage(&shown, &tooLarge));
  EXPECT_EQ(shown, TextView("Hi\r\n"));
  EXPECT_EQ(DoorState.saveLock, kNoFile);  // released once the copy is taken
  DosUnlockFile(other);
  struct stat st;
  ASSERT_EQ(::stat((dir + "/VELK.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// A lock this reader cannot take (here one it may not open: a lock file of
// another node's user outside its group) may guard a save rewriting the pair
// in place: the message is not read without it, and the sysop hears why.
TEST_F(ReaderTest, WithoutTheLockNoMessageIsRead) {
  const bool root = ::geteuid() == 0;
  WriteFile("VELK.ANS", "Hi\r\n");
  WriteFile("VELK.LCK", "");
  ::chmod(dir.c_str(), 0755);
  ::chmod((dir + "/VELK.ANS").c_str(), 0644);
  ::chmod((dir + "/VELK.LCK").c_str(), 0000);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    bool tooLarge = false;
    TextView shown;
    const bool taken = TakeStoredMessage(&shown, &tooLarge);
    ::_exit(taken ? 1 : DoorState.saveLock == kNoFile ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A stored message that cannot be opened for lack of descriptors is "No
// Message Waiting" to the caller, as before, but the sysop now hears why.
TEST_F(ReaderTest, AMessageThatCannotBeOpenedIsNamedToTheSysop) {
  WriteFile("VELK.ANS", "Hi\r\n");
  WriteFile("VELK.LCK", "");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static std::string heard;
    SetNoteObserver([](const char* text, NoteKind) { heard += text; });
    // One descriptor to spare: the lock takes it, and the message finds none.
    const int spare = ::open("/dev/null", O_RDONLY);
    ::close(spare);
    rlimit one{static_cast<rlim_t>(spare + 1), static_cast<rlim_t>(spare + 1)};
    ::setrlimit(RLIMIT_NOFILE, &one);
    bool tooLarge = false;
    TextView shown;
    if (TakeStoredMessage(&shown, &tooLarge)) ::_exit(1);
    ::_exit(heard.find("the stored message was not shown: DOS error 4") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ReaderTest, EmptyTextFilesDirectoryMeansTheCurrentOne) {
  WriteFile("velk.ans", "Hi\r\n");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  DoorState.textFilesDir.clear();
  clock.At(clock.nowMs + 2000, [&] { line.Type("z"); });
  ReadMessage();
  EXPECT_EQ(chdir(here), 0);
  EXPECT_EQ(line.sent.find("No Message Waiting"), std::string::npos);
  EXPECT_NE(line.sent.find("Hi\r\n"), std::string::npos);
}

}  // namespace
