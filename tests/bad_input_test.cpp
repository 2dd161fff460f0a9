// What a host can hand the door by mistake: drop files that are empty, binary,
// full of NULs, with lines of megabytes, LF-only, missing lines, a COM line of
// three characters, huge and negative numbers. Each reads to the defaults and
// values the reader's rules give, within every field's capacity, and never
// runs past the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "files_temp_dir.h"
#include "kit_fixture.h"

namespace {

template <std::size_t N>
std::string Bytes(const BoundedText<N>& t) {
  return std::string(t.c_str(), t.size());
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// The twelve lines of a sound drop file, for cases that spoil one of them.
std::vector<std::string> Sound() {
  return {"BOARD", "ann", "op", "COM2", "38400 BAUD", "x", "BOB", "JONES", "here", "1", "10", "30"};
}

// Bytes from a fixed-seed generator, so every run sees the same "binary" file.
std::string Noise(std::size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

struct DropCase {
  const char* what;
  std::string contents;
  // Expected fields; a name of nullptr is not checked.
  const char* bbsName = "";
  const char* userName = "";
  int comPort = 0;
  int32_t baud = 0;
  int emulation = 0;
  int32_t security = 0;
  int32_t seconds = 0;
};

class BadDropFileTest : public KitTest {
 protected:
  TempDir dir;
  void Read(const std::string& contents) {
    PutFile(dir / "DORINFO1.DEF", contents);
    std::string d = dir.path() + "/";
    DoorReadDropFile(TextView(d.data(), d.size()));
  }
};

TEST_F(BadDropFileTest, HostileFilesReadToTheirRules) {
  const std::string mega(1 << 20, 'Q');
  std::vector<std::string> longFirst = Sound();
  longFirst[0] = "big " + mega;
  std::vector<std::string> longName = Sound();
  longName[6] = mega;
  std::vector<std::string> nuls = Sound();
  nuls[0] = std::string("BO\0RD", 5);
  std::vector<std::string> threeChars = Sound();
  threeChars[3] = "COM";
  std::vector<std::string> huge = Sound();
  huge[4] = "99999999999 BAUD";
  huge[9] = "4294967295";
  huge[10] = "2147483647";
  huge[11] = "2147483647";
  std::vector<std::string> negative = Sound();
  negative[4] = "-2400";
  negative[9] = "-1";
  negative[10] = "-2147483648";
  negative[11] = "-2147483648";
  // A name cut to 35 leaves no room for the last name.
  const std::string bigBoard = "Big Q" + std::string(30, 'q');
  const std::string longUser = "Q" + std::string(34, 'q');
  std::vector<std::string> hex = Sound();
  hex[11] = "$7FFFFFFF";

  const std::vector<DropCase> cases = {
      {.what = "empty", .contents = ""},
      {.what = "only line ends", .contents = "\r\n\r\n\r\n"},
      {.what = "missing lines after COM",
       .contents = Join({"BOARD", "ann", "op", "COM3"}, "\r\n"),
       .bbsName = "Board",
       .comPort = 3},
      {.what = "LF only",
       .contents = Join(Sound(), "\n"),
       .bbsName = "Board",
       .userName = "Bob Jones",
       .comPort = 2,
       .baud = 38400,
       .emulation = 1,
       .security = 10,
       .seconds = 1800},
      {.what = "megabyte first line",
       .contents = Join(longFirst, "\r\n"),
       .bbsName = bigBoard.c_str(),
       .userName = "Bob Jones",
       .comPort = 2,
       .baud = 38400,
       .emulation = 1,
       .security = 10,
       .seconds = 1800},
      {.what = "megabyte name, LF only",
       .contents = Join(longName, "\n"),
       .bbsName = "Board",
       .userName = longUser.c_str(),
       .comPort = 2,
       .baud = 38400,
       .emulation = 1,
       .security = 10,
       .seconds = 1800},
      {.what = "a NUL inside a line",
       .contents = Join(nuls, "\r\n"),
       .bbsName = nullptr,
       .userName = "Bob Jones",
       .comPort = 2,
       .baud = 38400,
       .emulation = 1,
       .security = 10,
       .seconds = 1800},
      {.what = "a COM line of three characters",
       .contents = Join(threeChars, "\r\n"),
       .bbsName = "Board",
       .userName = "Bob Jones",
       .baud = 38400,
       .emulation = 1,
       .security = 10,
       .seconds = 1800},
      {.what = "huge numbers",
       .contents = Join(huge, "\r\n"),
       .bbsName = "Board",
       .userName = "Bob Jones",
       .comPort = 2,
       .security = INT32_MAX,
       .seconds = INT32_MAX},
      {.what = "negative numbers",
       .contents = Join(negative, "\r\n"),
       .bbsName = "Board",
       .userName = "Bob Jones",
       .comPort = 2,
       .baud = -2400,
       .emulation = 255,
       .security = INT32_MIN,
       .seconds = INT32_MIN},
      {.what = "hexadecimal minutes",
       .contents = Join(hex, "\r\n"),
       .bbsName = "Board",
       .userName = "Bob Jones",
       .comPort = 2,
       .baud = 38400,
       .emulation = 1,
       .security = 10,
       .seconds = INT32_MAX},
      {.what = "the end mark at the start", .contents = "\x1A" + Join(Sound(), "\r\n")},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    SessionState = SessionRecord{};
    DoorInit();
    Read(c.contents);
    const SessionRecord& s = SessionState;
    EXPECT_EQ(s.lastError, ErrNone);
    if (c.bbsName) {
      EXPECT_EQ(Bytes(s.bbsName), c.bbsName);
    }
    if (c.userName) {
      EXPECT_EQ(Bytes(s.userName), std::string(c.userName).substr(0, 35));
    }
    EXPECT_EQ(s.comPort, c.comPort);
    EXPECT_EQ(s.baudRate, c.baud);
    EXPECT_EQ(s.baudCopy, c.baud);
    EXPECT_EQ(s.emulation, c.emulation);
    EXPECT_EQ(s.securityLevel, c.security);
    EXPECT_EQ(s.secondsLeft, c.seconds);
  }
}

TEST_F(BadDropFileTest, NulsAndBinaryStayInsideTheFields) {
  std::vector<std::string> nuls = Sound();
  nuls[0] = std::string("BO\0RD", 5);
  Read(Join(nuls, "\r\n"));
  // The NUL ends nothing; it is shown as a '?', as every control byte of a name.
  EXPECT_EQ(Bytes(SessionState.bbsName), "Bo?rd");

  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SessionState = SessionRecord{};
    DoorInit();
    Read(Noise(4096 + seed * 97, seed));
    const SessionRecord& s = SessionState;
    EXPECT_EQ(s.lastError, ErrNone);
    EXPECT_LE(s.bbsName.size(), 35u);
    EXPECT_LE(s.sysopName.size(), 35u);
    EXPECT_LE(s.userName.size(), 35u);
    EXPECT_LE(s.userCity.size(), 30u);
    EXPECT_TRUE(s.userAlias == s.userName);
    EXPECT_EQ(s.baudCopy, s.baudRate);
    for (TextView name :
         {TextView(s.bbsName), TextView(s.sysopName), TextView(s.userName), TextView(s.userCity)})
      for (std::size_t i = 0; i < name.size; ++i) EXPECT_FALSE(IsControlByte(name[i])) << seed;
  }
}

}  // namespace

// The same and the host's records through the real door: each case ends as the
// door's rules say (a default, an exit code, a message), in bounded time, and
// never by a signal.
#include "e2e_support.h"

namespace {

std::string DropLines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

std::vector<std::string> SoundDrop() {
  return {"THE TEST BOARD", "PAT", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0", "ALEX", "CALLER",
          "TESTVILLE",      "0",   "100",   "60"};
}

// The door shows its title and menu and quits with code 0 on Q.
void ServesTheCaller(Node& node) {
  Door door(node);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
  door.Send("Q");
  EXPECT_EQ(door.WaitExit(10000), 0);
}

// The door ends by itself with code, within a bound.
void EndsAlone(Node& node, int code) {
  Door door(node);
  ASSERT_TRUE(door.Started());
  EXPECT_EQ(door.WaitExit(8000), code);
}

struct DoorCase {
  const char* name;
  std::function<std::string()> drop;
  int code;  // -1: the door serves the caller and quits with 0
};
void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.name; }

// The sound drop file with one line replaced.
std::function<std::string()> SoundWith(std::size_t index, std::string value) {
  return [=] {
    std::vector<std::string> lines = SoundDrop();
    lines[index] = value;
    return DropLines(lines);
  };
}

class BadDropFileDoor : public ::testing::TestWithParam<DoorCase> {};

TEST_P(BadDropFileDoor, EndsOrServesAsItsValuesSay) {
  const DoorCase& c = GetParam();
  Node node;
  PutFile(node.node + "/DORINFO1.DEF", c.drop());
  if (c.code < 0)
    ServesTheCaller(node);
  else
    EndsAlone(node, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    BadHostInputDoor, BadDropFileDoor,
    ::testing::Values(
        // No speed means a local session, and no minutes no time: the visit ends at the first wait.
        DoorCase{"Empty", [] { return std::string(); }, 0},
        DoorCase{"Binary", [] { return Noise(5000, 7); }, 0},
        DoorCase{"MissingLinesAfterTheSpeed",
                 [] {
                   std::vector<std::string> lines = SoundDrop();
                   lines.resize(5);
                   return DropLines(lines);
                 },
                 0},
        DoorCase{"MinutesOutOfRange", SoundWith(11, "99999999999"), 0},
        DoorCase{"NegativeMinutes", SoundWith(11, "-5"), 0},
        DoorCase{"NulsInTheNames",
                 [] {
                   std::vector<std::string> lines = SoundDrop();
                   lines[0] = std::string("THE\0BOARD", 9);
                   lines[6] = std::string("AL\0EX", 5);
                   return DropLines(lines);
                 },
                 -1},
        DoorCase{"LinesOfAMegabyte",
                 [] {
                   std::vector<std::string> lines = SoundDrop();
                   lines[0] = std::string(1 << 20, 'B');
                   lines[7] = std::string(1 << 20, 'C');
                   return DropLines(lines);
                 },
                 -1},
        DoorCase{"LfOnly", [] { return DropLines(SoundDrop(), "\n"); }, -1},
        DoorCase{"AComLineOfThreeCharacters", SoundWith(3, "COM"), -1},
        DoorCase{"TheLargestMinutes", SoundWith(11, "2147483647"), -1}),
    [](const auto& p) { return std::string(p.param.name); });

std::string RecordOf(std::size_t size, std::size_t offset, uint8_t length, const std::string& text) {
  std::string r(size, '\0');
  r[offset] = static_cast<char>(length);
  r.replace(offset + 1, text.size() < size - offset - 1 ? text.size() : size - offset - 1, text);
  return r;
}

// One host record spoiled, and what the door then does.
struct RecordCase {
  const char* name;
  std::function<void(Node&, Door&)> run;  // runs the door, made with env
  std::function<void(Node&)> spoil;
  std::function<std::vector<std::string>(Node&)> env = {};
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class BadHostRecordDoor : public ::testing::TestWithParam<RecordCase> {};

TEST_P(BadHostRecordDoor, EndsAsTheRulesSay) {
  const RecordCase& c = GetParam();
  Node node;
  c.spoil(node);
  Door door(node, false, c.env ? c.env(node) : std::vector<std::string>{});
  ASSERT_TRUE(door.Started());
  c.run(node, door);
}

// The door ends by itself with code 100 and says why.
void ReadPastTheEnd(Node&, Door& door) {
  EXPECT_EQ(door.WaitExit(8000), 100);
  EXPECT_NE(door.Stderr().find("Runtime error 100"), std::string::npos) << door.Stderr();
}

void PutExitInfo(Node& node, const std::string& bytes) { PutFile(node.node + "/EXITINFO.BBS", bytes); }
void PutConfig(Node& node, const std::string& bytes) { PutFile(node.host + "/CONFIG.RA", bytes); }

// From the menu: keys into the editor (the answers to its questions
// included), then Q at the menu again; the door ends with 0.
void SaveThenQuit(Door& door, const std::string& keys) {
  ASSERT_TRUE(ReachMenu(door));
  door.Send("E");
  ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
  door.Send(keys);
  ASSERT_TRUE(door.WaitForText("Read The Current Message"));
  door.Send("Q");
  EXPECT_EQ(door.WaitExit(10000), 0);
}

// RA naming a file or a missing directory: no configuration, so the message
// files are those of the current directory.
void SavesInTheCurrentDirectory(Node& node, Door& door) {
  ASSERT_NO_FATAL_FAILURE(SaveThenQuit(door, "here\r\x1BSN"));
  EXPECT_NE(TakeFile(node.node + "/VELK.ANS").find("here"), std::string::npos);
  EXPECT_TRUE(PathExists(node.node + "/VELK.ASC"));
  EXPECT_FALSE(PathExists(node.txt + "/VELK.ANS"));
}

INSTANTIATE_TEST_SUITE_P(
    BadHostInputDoor, BadHostRecordDoor,
    ::testing::Values(
        RecordCase{"CallerRecordMissing",
                   [](Node&, Door& door) {
                     EXPECT_EQ(door.WaitExit(8000), 0);
                     EXPECT_TRUE(door.received.empty());
                   },
                   [](Node& node) { ::unlink((node.node + "/EXITINFO.BBS").c_str()); }},
        RecordCase{"CallerRecordEmpty", ReadPastTheEnd, [](Node& node) { PutExitInfo(node, ""); }},
        RecordCase{"CallerRecordOneByteShort", ReadPastTheEnd,
                   [](Node& node) { PutExitInfo(node, std::string(2362, 'x')); }},
        // A length byte of 255: the handle is its first 35 characters.
        RecordCase{"CallerRecordLengthByte255",
                   [](Node& node, Door& door) {
                     ASSERT_NO_FATAL_FAILURE(SaveThenQuit(door, "x\r\x1BSH"));
                     const std::string ans = TakeFile(node.txt + "/VELK.ANS");
                     EXPECT_NE(ans.find("\x1B[0;1;33m" + std::string(35, 'H') + " \x1B[0;1mBlerts.."),
                               std::string::npos);
                   },
                   [](Node& node) { PutExitInfo(node, RecordOf(2363, 507, 255, std::string(255, 'H'))); }},
        RecordCase{"ConfigEmpty", ReadPastTheEnd, [](Node& node) { PutConfig(node, ""); }},
        RecordCase{"ConfigOneByteShort", ReadPastTheEnd,
                   [](Node& node) { PutConfig(node, std::string(6330, 'x')); }},
        // A length byte of 255: the first 60 characters, which name a directory
        // that is not there. Reading finds no message; no message can be
        // saved, which the caller reads at E before typing.
        RecordCase{"ConfigLengthByte255",
                   [](Node&, Door& door) {
                     ASSERT_TRUE(ReachMenu(door));
                     door.Send("R");
                     EXPECT_TRUE(door.WaitForText("No Message Waiting"));
                     ASSERT_TRUE(door.WaitForText("Read The Current Message"));
                     door.Send("E");
                     EXPECT_TRUE(door.WaitForText("Messages Cannot Be Left Here, Tell The Sysop"));
                     ASSERT_TRUE(door.WaitForText("Read The Current Message"));
                     door.Send("Q");
                     EXPECT_EQ(door.WaitExit(8000), 0);
                     EXPECT_NE(door.Stderr().find("a caller was not let write a message"), std::string::npos);
                   },
                   [](Node& node) {
                     PutConfig(node, RecordOf(6331, 812, 255, node.txt + "/" + std::string(250, 'Z')));
                   }},
        RecordCase{"RaNamesAFile", SavesInTheCurrentDirectory, [](Node&) {},
                   [](Node& node) { return std::vector<std::string>{"RA=" + node.node + "/DORINFO1.DEF"}; }},
        RecordCase{"RaNamesAMissingDirectory", SavesInTheCurrentDirectory, [](Node&) {},
                   [](Node& node) { return std::vector<std::string>{"RA=" + node.dir / "no/such/dir"}; }}),
    [](const auto& p) { return std::string(p.param.name); });

// Names with escape sequences and control bytes, from the drop file and the
// caller record: none of their bytes acts on this caller's terminal or on the
// next caller's, who reads the message signed with them.
TEST(BadHostInputDoor, NamesWithControlBytesActOnNoTerminal) {
  Node node;
  std::vector<std::string> drop = SoundDrop();
  drop[0] = "\x1B[6nBOARD\x0C";
  PutFile(node.node + "/DORINFO1.DEF", DropLines(drop));
  node.ExitInfo(
      "Owl\x1B[6n\x0E\x9B"
      "c");
  Door door(node);
  ASSERT_TRUE(ReachMenu(door));
  EXPECT_EQ(door.caller.Cells(33, 12, 23), "Quit Back To ?[6nboard?");
  door.Send("E");
  ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
  door.Send("x\r\x1BSH");
  ASSERT_TRUE(door.WaitForText("Read The Current Message"));
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("Press Enter To Continue"));
  EXPECT_TRUE(door.caller.Shows("Owl?[6n??c Blerts.."));
  door.Send(" Q");
  EXPECT_EQ(door.WaitExit(10000), 0);
  for (const std::string& bytes :
       {door.received, TakeFile(node.txt + "/VELK.ANS"), TakeFile(node.txt + "/VELK.ASC")}) {
    EXPECT_EQ(bytes.find("\x1B[6n"), std::string::npos);
    EXPECT_EQ(bytes.find_first_of(std::string("\x0C\x0E\x9B", 3)), std::string::npos);
  }
}

}  // namespace

// A caller's telnet client that sends a compression start the door never
// offered: the bytes after it are still the caller's keys.
#include <sys/socket.h>

#include "platform/line.h"

namespace {

TEST(BadCallerInput, AnUnofferedCompressionStartDoesNotSwallowTheKeys) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::string got;
  {
    Line line;
    LineSetting setting;
    setting.kind = LineKind::Fd;
    setting.telnet = true;
    setting.fd = sv[0];
    char reason[200];
    ASSERT_TRUE(line.Open(setting, 38400, reason, sizeof reason));
    const std::string wire =
        "a\xFF\xFA\x56\xFF\xF0"
        "bc";
    ASSERT_EQ(::write(sv[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    for (int i = 0; i < 100 && got.size() < 3; ++i) {
      while (line.Waiting()) got += static_cast<char>(line.Get());
      ::usleep(1000);
    }
    line.Close();
  }
  ::close(sv[0]);
  ::close(sv[1]);
  EXPECT_EQ(got, "abc");
}

}  // namespace
