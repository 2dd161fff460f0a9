// The drop file reader: the twelve lines into their fields, any line end, the
// end mark, short files, the node's own file, and a file that is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_temp_dir.h"
#include "kit_fixture.h"

namespace {

class DropFileTest : public KitTest {
 protected:
  TempDir dir;

  std::vector<std::string> Lines() const {
    return {"THE BIG board", "joe", "SYSOP", "COM2", "19200 BAUD-N-8-1", "unused", "JOHN", "O'NEIL-SMITH",
            "new york, ny",  "1",   "100",   "45"};
  }
  static std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
  }
  void Read(const std::string& contents, const std::string& name = "DORINFO1.DEF") {
    PutFile(dir / name, contents);
    std::string d = dir.path() + "/";
    DoorReadDropFile(TextView(d.data(), d.size()));
  }
};

TEST_F(DropFileTest, TwelveLinesIntoTheirFields) {
  Read(Join(Lines(), "\r\n") + "extra line\r\n");
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(SessionState.bbsName, "The Big Board");
  EXPECT_EQ(SessionState.sysopName, "Joe Sysop");
  EXPECT_EQ(SessionState.comPort, 2);
  EXPECT_EQ(SessionState.baudRate, 19200);
  EXPECT_EQ(SessionState.baudCopy, 19200);
  EXPECT_EQ(SessionState.userName, "John O'Neil-Smith");
  EXPECT_EQ(SessionState.userAlias, "John O'Neil-Smith");
  EXPECT_EQ(SessionState.userCity, "New York, Ny");
  EXPECT_EQ(SessionState.emulation, 1);
  EXPECT_EQ(SessionState.securityLevel, 100);
  EXPECT_EQ(SessionState.secondsLeft, 2700);
}

TEST_F(DropFileTest, EveryLineEndReadsAlike) {
  std::vector<std::string> lines = Lines();
  // CR CR LF is what a text-mode write of CR LF gives.
  for (const char* end : {"\n", "\r", "\r\n", "\r\r\n"}) {
    SessionState = SessionRecord{};
    Read(Join(lines, end));
    EXPECT_EQ(SessionState.bbsName, "The Big Board") << "end " << testing::PrintToString(std::string(end));
    EXPECT_EQ(SessionState.sysopName, "Joe Sysop");
    EXPECT_EQ(SessionState.comPort, 2);
    EXPECT_EQ(SessionState.baudRate, 19200);
    EXPECT_EQ(SessionState.userName, "John O'Neil-Smith");
    EXPECT_EQ(SessionState.userCity, "New York, Ny");
    EXPECT_EQ(SessionState.emulation, 1);
    EXPECT_EQ(SessionState.securityLevel, 100);  // no CR left to make a number 0
    EXPECT_EQ(SessionState.secondsLeft, 2700);
  }
  // LF-only lines with the last line unended, as many editors write them.
  SessionState = SessionRecord{};
  std::string s = Join(lines, "\n");
  s.pop_back();
  Read(s);
  EXPECT_EQ(SessionState.secondsLeft, 2700);
}

TEST_F(DropFileTest, AFileWithAnLfEndsItsLinesThereOnly) {
  // A CR inside a line of an LF file is the line's own; a file without LF ends
  // its lines at every CR, so two CRs make an empty line.
  std::vector<std::string> lines = Lines();
  lines[0] = "THE\rBIG";
  Read(Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.bbsName.sv(), "The?big");  // the CR stays, shown as a control byte is
  EXPECT_EQ(SessionState.secondsLeft, 2700);

  SessionState = SessionRecord{};
  lines = Lines();
  lines[5] = "";
  Read(Join(lines, "\r"));
  EXPECT_EQ(SessionState.userName, "John O'Neil-Smith");
  EXPECT_EQ(SessionState.secondsLeft, 2700);
}

TEST_F(DropFileTest, FieldEdgeCases) {
  struct Row {
    int line;  // 1-based
    std::string value;
    int32_t SessionRecord::*field;
    int32_t expected;
  } rows[] = {
      {4, "COM10", &SessionRecord::comPort, 1},  // only the fourth character counts
      {4, "COM", &SessionRecord::comPort, 0},
      {5, "0 LOCAL", &SessionRecord::baudRate, 0},
      {5, "2400BAUD", &SessionRecord::baudRate, 0},
      {5, "38400", &SessionRecord::baudCopy, 38400},
      {11, "100 ", &SessionRecord::securityLevel, 0},  // a trailing space makes it 0
      {12, "60 ", &SessionRecord::secondsLeft, 0},
      {12, "0", &SessionRecord::secondsLeft, 0},
      {12, "-5", &SessionRecord::secondsLeft, -300},
      {12, "35791394", &SessionRecord::secondsLeft, 2147483640},
      {12, "35791395", &SessionRecord::secondsLeft, 2147483647},  // saturates, never wraps
      {12, "2147483647", &SessionRecord::secondsLeft, 2147483647},
      {12, "-2147483648", &SessionRecord::secondsLeft, -2147483647 - 1},
  };
  for (const Row& row : rows) {
    SessionState = SessionRecord{};
    std::vector<std::string> lines = Lines();
    lines[row.line - 1] = row.value;
    Read(Join(lines, "\r\n"));
    EXPECT_EQ(SessionState.*row.field, row.expected) << "line " << row.line << " \"" << row.value << "\"";
  }

  SessionState = SessionRecord{};
  std::vector<std::string> lines = Lines();
  lines[9] = "-1";
  lines[7] = "";
  Read(Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.emulation, 255);
  EXPECT_EQ(SessionState.userName, "John");  // no trailing space
  EXPECT_EQ(SessionState.userAlias, "John");
}

// A name chosen at sign-up may hold control bytes; each shows as a '?' and
// can start no sequence on a caller's terminal. Letters of code page 437 stay.
TEST_F(DropFileTest, ControlBytesInNamesAreReplaced) {
  struct Row {
    int line;  // 1-based
    std::string value;
    Text35 SessionRecord::*field;
    std::string expected;
  } rows[] = {
      {1, "\x1B[6nEVIL\x0C", &SessionRecord::bbsName, "?[6nevil?"},
      {2, "J\x07O\x0E", &SessionRecord::sysopName, "J?o? Sysop"},
      {7,
       "\x9B"
       "6n",
       &SessionRecord::userName, "?6n O'Neil-Smith"},
      {8, "M\x81LLER\x7F\x0F", &SessionRecord::userAlias, "John M\x81ller??"},
  };
  for (const Row& row : rows) {
    SessionState = SessionRecord{};
    std::vector<std::string> lines = Lines();
    lines[row.line - 1] = row.value;
    Read(Join(lines, "\r\n"));
    EXPECT_EQ((SessionState.*row.field).sv(), row.expected) << "line " << row.line;
  }
  SessionState = SessionRecord{};
  std::vector<std::string> lines = Lines();
  lines[8] = "\x1B]0;TOWN\x01";
  Read(Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.userCity.sv(), "?]0;Town?");
}

TEST_F(DropFileTest, LongLinesAreCut) {
  std::vector<std::string> lines = Lines();
  lines[0] = std::string(300, 'x');
  lines[6] = std::string(30, 'a');
  lines[7] = std::string(30, 'b');
  lines[8] = std::string(40, 'c');
  Read(Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.bbsName.sv(), "X" + std::string(34, 'x'));
  EXPECT_EQ(SessionState.userName.sv(), "A" + std::string(29, 'a') + " Bbbb");
  EXPECT_EQ(SessionState.userCity.sv(), "C" + std::string(29, 'c'));
  EXPECT_EQ(SessionState.secondsLeft, 2700);  // the rest of the long line was skipped
}

// No drop file holds 16 MiB: a first line that long ends the reading (a
// sparse file of gigabytes is not read through), and the rest reads empty.
TEST_F(DropFileTest, NothingPast16MiBIsRead) {
  std::vector<std::string> lines = Lines();
  lines[0] = std::string(16 << 20, 'x');
  Read(Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.bbsName.sv(), "X" + std::string(34, 'x'));
  EXPECT_EQ(SessionState.sysopName, "");
  EXPECT_EQ(SessionState.secondsLeft, 0);
}

TEST_F(DropFileTest, EndMarkAndShortFiles) {
  std::vector<std::string> lines = Lines();
  Read(Join({lines.begin(), lines.begin() + 9}, "\r\n") + "\x1A" + "1\r\n100\r\n45\r\n");
  EXPECT_EQ(SessionState.userCity, "New York, Ny");
  EXPECT_EQ(SessionState.emulation, 0);
  EXPECT_EQ(SessionState.securityLevel, 0);
  EXPECT_EQ(SessionState.secondsLeft, 0);

  SessionState = SessionRecord{};
  SessionState.comPort = 7;
  SessionState.userName = "Before";
  Read("");
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(SessionState.bbsName, "");
  EXPECT_EQ(SessionState.userName, "");
  EXPECT_EQ(SessionState.comPort, 0);
  EXPECT_EQ(SessionState.secondsLeft, 0);
}

TEST_F(DropFileTest, NodeFileAndMissingFile) {
  SessionState.nodeDropFile = true;
  SessionState.nodeNumber = 3;
  Read(Join(Lines(), "\r\n"), "dorinfo3.def");  // found whatever its case
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(SessionState.comPort, 2);

  SessionState = SessionRecord{};
  SessionState.nodeDropFile = true;
  SessionState.nodeNumber = 12;
  SessionState.userName = "Kept";
  SessionState.secondsLeft = 99;
  Read(Join(Lines(), "\r\n"), "DORINFO1.DEF");  // not the node's file
  EXPECT_EQ(SessionState.lastError, ErrFileOpen);
  EXPECT_EQ(SessionState.userName, "Kept");
  EXPECT_EQ(SessionState.secondsLeft, 99);
  EXPECT_EQ(SessionState.comPort, 0);

  PutFile(dir / "DORINFO12.DEF", Join(Lines(), "\n"));
  SessionState.lastError = ErrNone;
  std::string d = dir.path() + "/";
  DoorReadDropFile(TextView(d.data(), d.size()));
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(SessionState.secondsLeft, 2700);
}

}  // namespace
