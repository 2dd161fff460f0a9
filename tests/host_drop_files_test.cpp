// DOOR32.SYS and DOOR.SYS into the session record: each field's edge cases as
// rows, the line ends, short files, what the line driver is told, and which
// drop file a directory search finds.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "files_temp_dir.h"
#include "kit_fixture.h"
#include "wwiv_drop_files.h"

namespace {

// A good DOOR32.SYS, from which the tests change one line at a time. Index n is line n + 1 of the
// file: comm type, handle, speed, software, then at 5 to 10 the name, alias, security level, time
// left in minutes, emulation and node.
std::vector<std::string> Door32Lines() {
  return {"2", "5", "57600", "Test BBS 3.20", "7", "Alex Caller", "Night Hawk", "100", "45", "1", "3"};
}

// A good DOOR.SYS in the 52-line form. Lines no test looks at stay empty, which also shows that
// empty lines keep their place in the count.
std::vector<std::string> DoorSysLines() {
  std::vector<std::string> l(52, "");
  l[0] = "COM2:";
  l[1] = "19200";
  l[3] = "4";
  l[9] = "Alex Caller";
  l[10] = "Testville";
  l[14] = "100";
  // Seconds here and minutes on the next line give the same time, 45 * 60 = 2700, so spoiling
  // either one must leave 2700.
  l[17] = "2700";
  l[18] = "45";
  l[19] = "GR";
  l[34] = "Pat Sysop";
  l[35] = "Door Hawk";
  return l;
}

// Puts the end after the last line too, so the text never stops in the middle of a line.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// Gives each test a directory of its own and a session just started. Tests with several cases call
// Fresh before each one, or values from the case before would pass for values just read.
class HostDropFilesTest : public KitTest {
 protected:
  // googletest makes a new fixture object for each test, so the directory is new each time and
  // goes with the object.
  TempDir dir;

  // The base fixture is set up first, as DoorInit runs on top of it.
  void SetUp() override {
    KitTest::SetUp();
    DoorInit();
  }
  // Read, then handed over, as a visit does.
  void Read(const std::string& name, const std::string& contents) {
    // PutFile closes its stream on return, so the contents are on disk before the reader opens the
    // file.
    PutFile(dir / name, contents);
    const std::string path = dir / name;
    // The path is kept in a named string, so the pointer given to TextView stays good for the
    // whole call.
    DoorReadDropFileAt(TextView(path.c_str()));
    DoorHandOver();
  }
  // Starts the session over within a test and forgets the hand-overs recorded so far, so that a
  // later size of 1 counts one read. The files in dir and line.remoteLocal are not touched; a test
  // that changes those must put them right itself.
  void Fresh() {
    DoorInit();
    line.handovers.clear();
  }
};

TEST_F(HostDropFilesTest, Door32IntoItsFieldsWithEveryLineEnd) {
  // "\r\r\n" has to count as one line end. Taken as two, it would put an empty line after each
  // field and shift the rest.
  for (const char* end : {"\r\n", "\n", "\r", "\r\r\n"}) {
    // PrintToString shows the line end as escapes; raw, it would break up the failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    Fresh();
    Read("DOOR32.SYS", Join(Door32Lines(), end));
    const SessionRecord& s = SessionState;
    EXPECT_EQ(s.lastError, ErrNone);
    EXPECT_EQ(s.dropFileKind, DropDoor32);
    // DOOR32.SYS carries no port number, so the port is 1.
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.baudRate, 57600);
    EXPECT_EQ(s.baudCopy, 57600);
    EXPECT_EQ(s.userName, "Alex Caller");
    EXPECT_EQ(s.userAlias, "Night Hawk");
    EXPECT_EQ(s.securityLevel, 100);
    EXPECT_EQ(s.secondsLeft, 2700);
    EXPECT_EQ(s.emulation, EmuAnsi);
    EXPECT_EQ(s.nodeNumber, 3);
    EXPECT_EQ(s.bbsName, "The BBS");  // line 4 names the software, not the board
    // Stops the test when nothing was recorded, since the next line reads the first element.
    ASSERT_EQ(line.handovers.size(), 1u);
    // The record reads: port counted from 0, comm type, handle, named line or "-" for none. Port 1
    // shows as 0.
    EXPECT_EQ(line.handovers[0], "0 2 5 -");
  }
}

TEST_F(HostDropFilesTest, Door32FieldEdgeCases) {
  // One bad or unusual line in a good file, and the one field it must change. Time left shows the
  // limits: 35791395 minutes would be 2147483700 seconds, above the largest int32_t, so it stops
  // at 2147483647, while 99999999999 does not even fit as a number and falls back to an hour.
  struct Row {
    int line;  // 1-based
    std::string value;
    // A pointer to the member, so one table can check different fields of the record.
    int32_t SessionRecord::*field;
    int32_t expected;
  } rows[] = {
      {3, "0", &SessionRecord::baudRate, 38400},  // a caller's line without a speed
      {3, "fast", &SessionRecord::baudRate, 38400},
      {3, "-300", &SessionRecord::baudRate, 38400},
      {3, " 2400 ", &SessionRecord::baudRate, 2400},
      {1, "0", &SessionRecord::baudRate, 0},  // local: no line, no speed
      {1, "7", &SessionRecord::baudRate, 0},  // not a comm type: local
      {1, "1", &SessionRecord::baudRate, 57600},
      {8, "x", &SessionRecord::securityLevel, 0},
      {8, "-20", &SessionRecord::securityLevel, -20},
      {9, "0", &SessionRecord::secondsLeft, 0},    // the host's limit: no time left
      {9, "", &SessionRecord::secondsLeft, 3600},  // no time that makes sense: an hour
      {9, "-5", &SessionRecord::secondsLeft, 3600},
      {9, "45 mins", &SessionRecord::secondsLeft, 3600},
      {9, "99999999999", &SessionRecord::secondsLeft, 3600},
      {9, "35791395", &SessionRecord::secondsLeft, 2147483647},  // saturates
      {9, "1", &SessionRecord::secondsLeft, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("line " + std::to_string(row.line) + " \"" + row.value + "\"");
    Fresh();
    // A new copy for each row, so the change of one row does not reach the next.
    std::vector<std::string> lines = Door32Lines();
    lines[row.line - 1] = row.value;
    Read("DOOR32.SYS", Join(lines, "\n"));
    EXPECT_EQ(SessionState.*row.field, row.expected);
  }

  // A second table, because a member pointer carries the field's type and these fields are bytes.
  // Node 256 does not fit a byte and gives 1 instead of wrapping to 0; an emulation that is
  // unknown or missing gives ANSI.
  struct ByteRow {
    int line;
    std::string value;
    uint8_t SessionRecord::*field;
    uint8_t expected;
  } byteRows[] = {
      {10, "0", &SessionRecord::emulation, EmuTty},  {10, "2", &SessionRecord::emulation, EmuAvatar},
      {10, "3", &SessionRecord::emulation, EmuAnsi}, {10, "9", &SessionRecord::emulation, EmuAnsi},
      {10, "", &SessionRecord::emulation, EmuAnsi},  {11, "12", &SessionRecord::nodeNumber, 12},
      {11, "0", &SessionRecord::nodeNumber, 1},      {11, "256", &SessionRecord::nodeNumber, 1},
      {11, "two", &SessionRecord::nodeNumber, 1},
  };
  for (const ByteRow& row : byteRows) {
    SCOPED_TRACE("line " + std::to_string(row.line) + " \"" + row.value + "\"");
    Fresh();
    std::vector<std::string> lines = Door32Lines();
    lines[row.line - 1] = row.value;
    Read("DOOR32.SYS", Join(lines, "\n"));
    EXPECT_EQ(SessionState.*row.field, row.expected);
  }

  // What the driver is told when type or handle is odd. An unknown type 9 is told as 0 with its
  // handle 4 kept, a handle that is no number becomes -1, and handle 0 stays 0, as it is a real
  // descriptor.
  struct HandoverRow {
    std::string type, handle, told;
  } handovers[] = {
      {"2", "-1", "0 2 -1 -"}, {"2", "junk", "0 2 -1 -"}, {"1", "0", "0 1 0 -"},
      {"9", "4", "0 0 4 -"},   {"0", "-1", "0 0 -1 -"},
  };
  for (const HandoverRow& row : handovers) {
    SCOPED_TRACE(row.type + " " + row.handle);
    Fresh();
    std::vector<std::string> lines = Door32Lines();
    lines[0] = row.type;
    lines[1] = row.handle;
    Read("DOOR32.SYS", Join(lines, "\n"));
    ASSERT_EQ(line.handovers.size(), 1u);
    EXPECT_EQ(line.handovers[0], row.told);
  }
}

// WWIV writes the time left in seconds where other hosts write minutes. 15120 seconds are 252
// minutes; read as minutes they would come out as 907200 seconds.
TEST_F(HostDropFilesTest, WwivsDropFilesGiveTheCallersRealTime) {
  struct Row {
    const char* name;
    std::string door32, doorSys;
    int32_t seconds;
  } rows[] = {
      {"253 minutes on line (WWIV gives one less)", WwivDoor32("15120"), WwivDoorSys("15120", "252"), 15120},
      {"under two minutes: none left", WwivDoor32("0"), WwivDoorSys("0", "0"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    Read("door32.sys", row.door32);
    EXPECT_EQ(SessionState.secondsLeft, row.seconds);
    EXPECT_EQ(SessionState.userAlias, "NIGHT HAWK");
    EXPECT_EQ(SessionState.nodeNumber, 2);
    // Started over between the two forms, so the values checked next come from door.sys and not
    // from the door32.sys read just before.
    Fresh();
    Read("door.sys", row.doorSys);
    EXPECT_EQ(SessionState.secondsLeft, row.seconds);
    EXPECT_EQ(SessionState.userAlias, "NIGHT HAWK");

    // The node's temp directory: the two written within the same instant, both
    // roads give the same time.
    TempDir temp;
    // No times are set on these two files, so which one counts as newer is left to the file
    // system.
    PutFile(temp / "door.sys", row.doorSys);
    PutFile(temp / "door32.sys", row.door32);
    Fresh();
    Text255 found;
    DoorReadHostDropFile(TextView(temp.path().c_str()), 0, false, &found);
    // Either form may have been chosen, so the test asks only that one was, and then that the time
    // is right whichever it is.
    EXPECT_NE(SessionState.dropFileKind, DropNone);
    EXPECT_EQ(SessionState.secondsLeft, row.seconds);
  }
}

// Line 9 is in seconds only where line 4 names a host known to write it so
// (its first word, any case); every other host's is in minutes.
TEST_F(HostDropFilesTest, Door32SecondsOnlyForTheHostsThatWriteThem) {
  // The first word decides as a whole: "wwiv" and "  WWIV 5.7.2" mean seconds, but "WWIVnet 1.0"
  // is a different word, so its 45 is minutes and gives 2700. A time that is no number gives an
  // hour for WWIV too.
  struct Row {
    std::string software, left;
    int32_t seconds;
  } rows[] = {
      {"WWIV 5.9.0", "15120", 15120}, {"wwiv", "90", 90},          {"  WWIV 5.7.2", "61", 61},
      {"WWIV 5.9.0", "0", 0},         {"WWIV 5.9.0", "x", 3600},   {"WWIVnet 1.0", "45", 2700},
      {"Mystic 1.12", "45", 2700},    {"Synchronet 3.20", "0", 0}, {"", "45", 2700},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.software + "\" " + row.left);
    Fresh();
    std::vector<std::string> lines = Door32Lines();
    lines[3] = row.software;
    lines[8] = row.left;
    Read("DOOR32.SYS", Join(lines, "\n"));
    EXPECT_EQ(SessionState.secondsLeft, row.seconds);
  }
}

// A name holds 35 characters and a city 30. Longer input is cut, not refused, and an alias that is
// missing or empty takes the user's name.
TEST_F(HostDropFilesTest, NamesAtTheirCapacityAndTheAliasFallback) {
  const std::string n35(35, 'n'), a36(36, 'a');
  std::vector<std::string> lines = Door32Lines();
  // One character over: the 36th, an x, must be gone. Were the cut one too late, the x would show.
  lines[5] = n35 + "x";
  lines[6] = a36;
  Read("DOOR32.SYS", Join(lines, "\n"));
  EXPECT_EQ(SessionState.userName.sv(), n35);
  EXPECT_EQ(SessionState.userAlias.sv(), a36.substr(0, 35));

  Fresh();
  lines[5] = "mcDonald o'HARA";  // as the host has it: no proper case
  lines[6] = "";
  Read("DOOR32.SYS", Join(lines, "\n"));
  EXPECT_EQ(SessionState.userName, "mcDonald o'HARA");
  EXPECT_EQ(SessionState.userAlias, "mcDonald o'HARA");

  Fresh();
  std::vector<std::string> sys = DoorSysLines();
  // Far over the limit, to show that the line's length does not matter. The alias, copied from the
  // name, comes out at the same 35.
  sys[9] = std::string(300, 'r');
  sys[10] = std::string(31, 'c');
  sys.resize(31);  // the 31-line form has no alias
  Read("DOOR.SYS", Join(sys, "\r\n"));
  EXPECT_EQ(SessionState.userName.sv(), std::string(35, 'r'));
  EXPECT_EQ(SessionState.userAlias.sv(), std::string(35, 'r'));
  EXPECT_EQ(SessionState.userCity.sv(), std::string(30, 'c'));
  EXPECT_EQ(SessionState.sysopName, "SysOp");
}

// Names with control bytes, from either form: each shows as a '?' and starts no
// sequence on a caller's terminal.
TEST_F(HostDropFilesTest, ControlBytesInNamesAreReplaced) {
  // The control byte alone is replaced and the text after it stays: ESC [6n becomes ?[6n, which a
  // terminal prints as plain characters. 0x7F and 0x9B count as control bytes too.
  struct Row {
    const char* file;
    int line;  // 1-based
    // Some of the values below are written as several literals because a hex escape runs on
    // through following hex digits: \x07 directly before "ex" would take in the e.
    std::string value;
    Text35 SessionRecord::*field;
    std::string expected;
  } rows[] = {
      {"DOOR32.SYS", 6,
       "Al\x07"
       "ex\x9B"
       "c",
       &SessionRecord::userName, "Al?ex?c"},
      {"DOOR32.SYS", 7, "\x1B[6nHawk\x7F", &SessionRecord::userAlias, "?[6nHawk?"},
      {"DOOR.SYS", 10,
       "\x0E"
       "Alex",
       &SessionRecord::userName, "?Alex"},
      {"DOOR.SYS", 35, "Pat\x1B]0;x\x07", &SessionRecord::sysopName, "Pat?]0;x?"},
      {"DOOR.SYS", 36, "\x0CHawk", &SessionRecord::userAlias, "?Hawk"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " line " + std::to_string(row.line));
    Fresh();
    // The row's file name picks the matching set of lines, since the same line number means
    // different fields in the two forms.
    std::vector<std::string> lines = std::string(row.file) == "DOOR32.SYS" ? Door32Lines() : DoorSysLines();
    lines[row.line - 1] = row.value;
    Read(row.file, Join(lines, "\r\n"));
    // The parentheses are needed: a plain member call binds tighter than .*, so without them sv()
    // would be applied to the member pointer.
    EXPECT_EQ((SessionState.*row.field).sv(), row.expected);
  }
  Fresh();
  std::vector<std::string> lines = DoorSysLines();
  // The city is checked apart from the table, whose member pointer takes 35-character fields.
  lines[10] = "Test\x1B[2Jville";
  Read("DOOR.SYS", Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.userCity.sv(), "Test?[2Jville");
}

TEST_F(HostDropFilesTest, DoorSysIntoItsFieldsAndItsEdgeCases) {
  // This form has many empty lines, so with "\r" alone two in a row are two line ends, while
  // "\r\r\n" is still one. A reader that joined them in both cases would lose its place here.
  for (const char* end : {"\r\n", "\n", "\r", "\r\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    Fresh();
    Read("door.sys", Join(DoorSysLines(), end));
    const SessionRecord& s = SessionState;
    EXPECT_EQ(s.lastError, ErrNone);
    EXPECT_EQ(s.dropFileKind, DropDoorSys);
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.nodeNumber, 4);
    EXPECT_EQ(s.userName, "Alex Caller");
    EXPECT_EQ(s.userAlias, "Door Hawk");
    EXPECT_EQ(s.userCity, "Testville");
    EXPECT_EQ(s.securityLevel, 100);
    EXPECT_EQ(s.secondsLeft, 2700);
    EXPECT_EQ(s.emulation, EmuAnsi);
    EXPECT_EQ(s.sysopName, "Pat Sysop");
    ASSERT_EQ(line.handovers.size(), 1u);
    // COM2 is told as port 1, counted from 0. The comm type is 1 and the handle -1, as DOOR.SYS
    // has no handle.
    EXPECT_EQ(line.handovers[0], "1 1 -1 -");
  }

  // COM0: and names without a port number are local, with speed 0; COM0: leaves the port at 1. For
  // the time, 15360 seconds win over 45 minutes, but 0 seconds beside 45 minutes give the minutes,
  // 2700.
  struct Row {
    int line;
    std::string value;
    int32_t SessionRecord::*field;
    int32_t expected;
  } rows[] = {
      {1, "COM0:", &SessionRecord::baudRate, 0},  // local
      {1, "COM0:", &SessionRecord::comPort, 1},
      {1, "COM1", &SessionRecord::comPort, 1},  // no colon, as some hosts write it
      {1, "com3:", &SessionRecord::comPort, 3},
      {1, "COM12:", &SessionRecord::comPort, 12},
      {1, "LOCAL", &SessionRecord::baudRate, 0},
      {1, "COMX:", &SessionRecord::baudRate, 0},
      {2, "38400 BAUD", &SessionRecord::baudRate, 38400},
      {2, "", &SessionRecord::baudRate, 38400},
      {18, "junk", &SessionRecord::secondsLeft, 2700},  // the minutes then
      {18, "0", &SessionRecord::secondsLeft, 2700},
      {18, "15360", &SessionRecord::secondsLeft, 15360},
      {19, "x", &SessionRecord::secondsLeft, 2700},  // the seconds win
      {19, "0", &SessionRecord::secondsLeft, 2700},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("line " + std::to_string(row.line) + " \"" + row.value + "\"");
    Fresh();
    std::vector<std::string> lines = DoorSysLines();
    lines[row.line - 1] = row.value;
    Read("DOOR.SYS", Join(lines, "\r\n"));
    EXPECT_EQ(SessionState.*row.field, row.expected);
  }

  // Both time lines present: 0 in both is the host's limit; a missing one
  // beside a 0 leaves the 0.
  struct TimeRow {
    const char *seconds, *minutes;
    int32_t expected;
  } times[] = {
      {"0", "0", 0}, {"", "0", 0}, {"0", "", 0}, {"junk", "0", 0}, {"-1", "-1", 3600}, {"", "", 3600},
  };
  for (const TimeRow& row : times) {
    SCOPED_TRACE(std::string(row.seconds) + " / " + row.minutes);
    Fresh();
    std::vector<std::string> lines = DoorSysLines();
    lines[17] = row.seconds;
    lines[18] = row.minutes;
    Read("DOOR.SYS", Join(lines, "\r\n"));
    EXPECT_EQ(SessionState.secondsLeft, row.expected);
  }

  Fresh();
  std::vector<std::string> lines = DoorSysLines();
  // With both time lines empty the default applies, and "ng" in lower case is taken as plain text.
  lines[17] = lines[18] = "";
  lines[19] = "ng";
  Read("DOOR.SYS", Join(lines, "\r\n"));
  EXPECT_EQ(SessionState.secondsLeft, 3600);
  EXPECT_EQ(SessionState.emulation, EmuTty);

  // A short file: what is there is read, the rest takes its defaults.
  Fresh();
  // Two lines only: the speed is read from the second, and the missing fields must not be an
  // error.
  Read("DOOR.SYS", "COM1:\r\n9600\r\n");
  EXPECT_EQ(SessionState.baudRate, 9600);
  EXPECT_EQ(SessionState.userName, "");
  EXPECT_EQ(SessionState.secondsLeft, 3600);
  Fresh();
  // An empty file that exists is still a drop file: no error, and a local session of an hour.
  Read("DOOR32.SYS", "");
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(SessionState.baudRate, 0);  // comm type missing: local
  EXPECT_EQ(SessionState.secondsLeft, 3600);
}

TEST_F(HostDropFilesTest, ALocalCallerOnATerminalAndANamedLineAreCalls) {
  std::vector<std::string> lines = Door32Lines();
  lines[0] = "0";
  lines[2] = "0";
  // With this set, comm type 0 counts as a call, so the speed of 0 becomes 38400. In the edge
  // cases above, without it, the same type gives speed 0.
  line.remoteLocal = true;
  Read("DOOR32.SYS", Join(lines, "\n"));
  EXPECT_EQ(SessionState.baudRate, 38400);
  // Put back by hand, as Fresh leaves it alone; the next case must get its speed from the named
  // line.
  line.remoteLocal = false;

  Fresh();
  // Set after Fresh and before the read. The DORINFO case below counts on Fresh to clear it, since
  // it expects nothing to be handed over.
  SessionState.lineArgument = "connect:127.0.0.1:4000";
  Read("DOOR32.SYS", Join(lines, "\n"));
  EXPECT_EQ(SessionState.baudRate, 38400);
  ASSERT_EQ(line.handovers.size(), 1u);
  // The drop file's type 0 and handle 5 are told beside the named line, and the driver gets both.
  EXPECT_EQ(line.handovers[0], "0 0 5 connect:127.0.0.1:4000");

  // DORINFOx.DEF tells the driver only of a named line; its speed still rules.
  Fresh();
  Read("DORINFO1.DEF", "B\r\nS\r\nO\r\nCOM2\r\n0 BAUD\r\n\r\nA\r\nB\r\nC\r\n1\r\n5\r\n60\r\n");
  EXPECT_TRUE(line.handovers.empty());
  Fresh();
  SessionState.lineArgument = "stdio";
  Read("DORINFO1.DEF", "B\r\nS\r\nO\r\nCOM2\r\n0 BAUD\r\n\r\nA\r\nB\r\nC\r\n1\r\n5\r\n60\r\n");
  // Speed 0 in DORINFO1.DEF stays 0 even with a line named, where DOOR32.SYS above came out at
  // 38400.
  EXPECT_EQ(SessionState.baudRate, 0);
  ASSERT_EQ(line.handovers.size(), 1u);
  // COM2 is port 1 counted from 0; this form has neither comm type nor handle, so both are -1.
  EXPECT_EQ(line.handovers[0], "1 -1 -1 stdio");
}

// With equal file times the order of names decides: DOOR32.SYS, DOOR.SYS, then DORINFO, unless
// dorinfoFirst turns that round.
TEST_F(HostDropFilesTest, WhichDropFileTheSearchFinds) {
  const std::string door32 = Join(Door32Lines(), "\n"), doorSys = Join(DoorSysLines(), "\n");
  const std::string dorinfo = "B\r\nS\r\nO\r\nCOM1\r\n2400\r\n\r\nDORI\r\nNFO\r\nC\r\n1\r\n5\r\n60\r\n";
  struct Row {
    const char* name;
    std::vector<std::string> files;
    // Picks the one character in DORINFOx.DEF: 1 to 9 as they are, 10 as 0, then letters from 11
    // as A to 36 as Z. Beyond that, or when the node's own file is absent, DORINFO1.DEF is read.
    int node;
    bool dorinfoFirst;
    uint8_t kind;
    const char* read;  // the base name read; "" for none
  } rows[] = {
      {"both: DOOR32.SYS first", {"DOOR.SYS", "door32.sys"}, 0, false, DropDoor32, "door32.sys"},
      {"DOOR.SYS before DORINFO", {"DORINFO1.DEF", "Door.Sys"}, 0, false, DropDoorSys, "Door.Sys"},
      {"as before: DORINFO1.DEF first", {"DORINFO1.DEF", "DOOR32.SYS"}, 0, true, DropDorinfo, "DORINFO1.DEF"},
      {"as before without DORINFO", {"DOOR.SYS"}, 0, true, DropDoorSys, "DOOR.SYS"},
      {"node 2", {"DORINFO1.DEF", "DORINFO2.DEF"}, 2, false, DropDorinfo, "DORINFO2.DEF"},
      {"node 10 is 0", {"DORINFO1.DEF", "DORINFO0.DEF"}, 10, false, DropDorinfo, "DORINFO0.DEF"},
      {"node 11 is A", {"dorinfoa.def"}, 11, false, DropDorinfo, "dorinfoa.def"},
      {"node 36 is Z", {"DORINFOZ.DEF", "DORINFO1.DEF"}, 36, false, DropDorinfo, "DORINFOZ.DEF"},
      {"node 37 has no name of its own", {"DORINFO1.DEF"}, 37, false, DropDorinfo, "DORINFO1.DEF"},
      {"the node's own file, else DORINFO1.DEF", {"DORINFO1.DEF"}, 3, false, DropDorinfo, "DORINFO1.DEF"},
      {"nothing", {"CHAIN.TXT"}, 1, false, DropNone, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A directory for each row, as a file left from an earlier row could win the search.
    TempDir nodeDir;
    for (const std::string& f : row.files) {
      // The rows mix the case of the names on purpose, so the contents are chosen by the name in
      // capitals.
      const std::string upper = [&] {
        std::string u = f;
        // Through unsigned char, as toupper is undefined for a negative value other than EOF.
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
      }();
      PutFile(nodeDir / f, upper == "DOOR32.SYS" ? door32 : upper == "DOOR.SYS" ? doorSys : dorinfo);
      // All written in the same second: the order of the names decides.
      const timeval same[2] = {{1700000000, 0}, {1700000000, 0}};
      ASSERT_EQ(::utimes((nodeDir / f).c_str(), same), 0);
    }
    Fresh();
    Text255 found;
    DoorReadHostDropFile(TextView(nodeDir.path().c_str()), row.node, row.dorinfoFirst, &found);
    EXPECT_EQ(SessionState.dropFileKind, row.kind);
    EXPECT_EQ(SessionState.lastError, row.kind == DropNone ? ErrFileOpen : ErrNone);
    // The directory comes back with a slash at its end, even in the row where no drop file is
    // found.
    EXPECT_EQ(found.sv(), nodeDir.path() + "/");
    if (row.kind != DropNone) {
      // The path keeps the name as it is on disk, such as Door.Sys, and not the form the search
      // asked for.
      EXPECT_EQ(SessionState.dropFilePath.sv(), nodeDir / row.read);
    }
  }
}

// Calls the two steps itself, since the fixture's Read does both and would hide which of them
// tells the driver.
TEST_F(HostDropFilesTest, ReadingHandsNothingOverUntilTheHandOver) {
  for (const char* name : {"DOOR32.SYS", "DOOR.SYS"}) {
    SCOPED_TRACE(name);
    Fresh();
    const std::string path = dir / name;
    PutFile(path, std::string(name) == "DOOR.SYS" ? Join(DoorSysLines(), "\r\n") : Join(Door32Lines(), "\n"));
    DoorReadDropFileAt(TextView(path.c_str()));
    EXPECT_TRUE(line.handovers.empty());
    DoorHandOver();
    EXPECT_EQ(line.handovers.size(), 1u);
  }
}

TEST_F(HostDropFilesTest, InADirectoryTheDropFileWrittenLastIsRead) {
  // A host rewrites only its own kind: what lies beside it is older.
  struct Row {
    const char* name;
    // Ages of 5 seconds and two hours lie far enough apart that the time the test itself takes
    // cannot change the order.
    std::vector<std::pair<std::string, int>> files;  // name, written this many seconds ago
    bool dorinfoFirst;
    const char* read;
  } rows[] = {
      {"DOOR.SYS newer than DOOR32.SYS", {{"DOOR32.SYS", 7200}, {"DOOR.SYS", 5}}, false, "DOOR.SYS"},
      {"DOOR32.SYS newer", {{"DOOR32.SYS", 5}, {"DOOR.SYS", 7200}}, false, "DOOR32.SYS"},
      {"DORINFO1.DEF newer than DOOR32.SYS",
       {{"DOOR32.SYS", 600}, {"DORINFO1.DEF", 0}},
       false,
       "DORINFO1.DEF"},
      {"as before: DORINFO1.DEF first, however old",
       {{"DORINFO1.DEF", 7200}, {"DOOR32.SYS", 0}},
       true,
       "DORINFO1.DEF"},
      {"as before without DORINFO1.DEF: the newer",
       {{"DOOR32.SYS", 7200}, {"DOOR.SYS", 0}},
       true,
       "DOOR.SYS"},
  };
  const std::string dorinfo = "B\r\nS\r\nO\r\nCOM1\r\n2400\r\n\r\nDORI\r\nNFO\r\nC\r\n1\r\n5\r\n60\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir nodeDir;
    for (const auto& [name, ago] : row.files) {
      const std::string path = nodeDir / name;
      // Contents that fit the name, so the file chosen can also be read as its kind.
      PutFile(path, name == "DOOR32.SYS" ? Join(Door32Lines(), "\n")
                    : name == "DOOR.SYS" ? Join(DoorSysLines(), "\n")
                                         : dorinfo);
      timeval times[2];
      ::gettimeofday(&times[0], nullptr);
      // Moves the file's time back by its age. Access and modification time are set alike, as
      // utimes takes both.
      times[0].tv_sec -= ago;
      times[1] = times[0];
      ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    Fresh();
    Text255 found;
    DoorReadHostDropFile(TextView(nodeDir.path().c_str()), 0, row.dorinfoFirst, &found);
    EXPECT_EQ(SessionState.dropFilePath.sv(), nodeDir / row.read);

    // The second half asks the finder alone and wants the same answer as the reader gave, so what
    // is reported and what is read cannot drift apart.
    DropFileSeen seen[kMaxDropFilesSeen];
    int chosen = -1;
    const char* why = "";
    // Searches the directory the reader handed back. The count is 2 because the finder lists both
    // files of a row, the one passed over as well.
    ASSERT_EQ(DoorFindDropFiles(TextView(found.c_str()), 0, row.dorinfoFirst, seen, &chosen, &why), 2);
    // Checked before it is used as an index; -1 would mean that nothing was chosen.
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(seen[chosen].path.sv(), nodeDir / row.read);
    EXPECT_NE(std::string(why), "");
  }
}

TEST_F(HostDropFilesTest, ANamedDropFileAndItsDirectory) {
  PutFile(dir / "door32.sys", Join(Door32Lines(), "\n"));
  PutFile(dir / "DOOR.SYS", Join(DoorSysLines(), "\n"));
  Text255 nodeDir;
  const std::string named = dir / "DOOR.SYS";
  // A path to a file is read as named: DOOR.SYS is taken although door32.sys, which comes first at
  // equal times, lies beside it.
  DoorReadHostDropFile(TextView(named.c_str()), 0, false, &nodeDir);
  EXPECT_EQ(SessionState.dropFileKind, DropDoorSys);
  // The directory is worked out from the named file, so the caller gets it in the same form as
  // after a search.
  EXPECT_EQ(nodeDir.sv(), dir.path() + "/");

  // Any case, and a name the door does not read.
  Fresh();
  // On disk the file is door32.sys, so on a file system that minds case an exact open would fail.
  const std::string upper = dir / "DOOR32.SYS";
  DoorReadHostDropFile(TextView(upper.c_str()), 0, false, &nodeDir);
  EXPECT_EQ(SessionState.dropFileKind, DropDoor32);
  Fresh();
  // The file exists, so the error comes from its name. There is no turning to the good drop files
  // in the same directory either: the kind stays DropNone.
  PutFile(dir / "chain.txt", "x\n");
  const std::string chain = dir / "chain.txt";
  DoorReadHostDropFile(TextView(chain.c_str()), 0, false, &nodeDir);
  EXPECT_EQ(SessionState.lastError, ErrFileOpen);
  EXPECT_EQ(SessionState.dropFileKind, DropNone);
}

}  // namespace
