// What a host can hand the door by mistake: drop files that are empty, binary,
// full of NULs, with lines of megabytes, LF-only, missing lines, a COM line of
// three characters, huge and negative numbers. Each reads to the defaults and
// values the reader's rules give, within every field's capacity, and never
// runs past the data.
#include <gtest/gtest.h>

#include <cstdint>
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
  const char* bbsName;
  const char* userName;
  int comPort;
  int32_t baud;
  int emulation;
  int32_t security;
  int32_t seconds;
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
      {"empty", "", "", "", 0, 0, 0, 0, 0},
      {"only line ends", "\r\n\r\n\r\n", "", "", 0, 0, 0, 0, 0},
      {"missing lines after COM", Join({"BOARD", "ann", "op", "COM3"}, "\r\n"), "Board", "", 3, 0, 0, 0, 0},
      {"LF only", Join(Sound(), "\n"), "Board", "Bob Jones", 2, 38400, 1, 10, 1800},
      {"megabyte first line", Join(longFirst, "\r\n"), bigBoard.c_str(), "Bob Jones", 2,
       38400, 1, 10, 1800},
      {"megabyte name, LF only", Join(longName, "\n"), "Board",
       longUser.c_str(), 2, 38400, 1, 10, 1800},
      {"a NUL inside a line", Join(nuls, "\r\n"), nullptr, "Bob Jones", 2, 38400, 1, 10, 1800},
      {"a COM line of three characters", Join(threeChars, "\r\n"), "Board", "Bob Jones", 0, 38400, 1, 10, 1800},
      {"huge numbers", Join(huge, "\r\n"), "Board", "Bob Jones", 2, 0, 0, INT32_MAX, INT32_MAX},
      {"negative numbers", Join(negative, "\r\n"), "Board", "Bob Jones", 2, -2400, 255, INT32_MIN, INT32_MIN},
      {"hexadecimal minutes", Join(hex, "\r\n"), "Board", "Bob Jones", 2, 38400, 1, 10, INT32_MAX},
      {"the end mark at the start", "\x1A" + Join(Sound(), "\r\n"), "", "", 0, 0, 0, 0, 0},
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
  EXPECT_EQ(Bytes(SessionState.bbsName), std::string("Bo\0rd", 5));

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
  }
}

}  // namespace
