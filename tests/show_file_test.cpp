// DoorShowFile and ShowFileAs: file bytes in; the lines handed to the writers,
// their line ends, the caller's bytes and the local cells out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files_temp_dir.h"
#include "kit_fixture.h"

namespace {

// A line as the writer got it, and whether it was written with a line end.
using Shown = std::pair<std::string, int>;

// A line as the hook saw it, with the session's line count just before it was written. The count
// at the next line minus this one is the number of line ends written after the text.
struct Seen {
  std::string text;
  int16_t lineCountBefore;
};
// Filled by RecordLine, which is a plain function and cannot reach the fixture. It outlives a
// test, so SetUp and Show empty it.
std::vector<Seen> seen;

// Serves as the file-line hook. It runs before the line goes out, so lineCount does not yet
// include the line's own end, and it returns the text as it came.
Text255 RecordLine(const Text255& line) {
  seen.push_back({std::string(line.sv()), SessionState.lineCount});
  return line;
}

// Gives a test its own directory and an open ANSI session on a fake line. Show is the main probe:
// it writes the bytes to a file, displays them and turns the recorded counts into pairs of text
// and line ends, from which Sent rebuilds what the caller must have received.
class ShowFileTest : public KitTest {
 protected:
  TempDir temp;
  // Declared after temp, because members are initialised in order of declaration and this one
  // reads temp.
  const std::string dir = temp.path();

  void SetUp() override {
    KitTest::SetUp();
    ASSERT_FALSE(dir.empty());
    OpenSession(38400, EmuAnsi);
    conAttr = 0x07;
    seen.clear();
  }
  // Binary mode keeps CR and LF as given, and the unnamed stream closes at the end of its
  // statement, so the file is complete when the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Shows bytes as the given type, in the emulation that suits it, and returns
  // each line written with its line-end count.
  std::vector<Shown> Show(const std::string& bytes, uint8_t type) {
    std::string path = Write("SHOWN.TXT", bytes);
    seen.clear();
    line.sent.clear();
    // The emulation must match the type: the ANSI writer in a TTY session writes nothing and sets
    // ErrEmulation.
    SessionState.emulation = type == TypeAvatar ? EmuAvatar : type == TypeAnsi ? EmuAnsi : EmuTty;
    SessionState.hooks.onFileLine = RecordLine;
    ShowFileAs(path.c_str(), type);
    std::vector<Shown> lines;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // The last line has no successor, so the session's present count takes that place. With
      // counts 1 and 2 before two lines and 2 at the end, the lines get 1 and 0 line ends.
      int16_t after = i + 1 < seen.size() ? seen[i + 1].lineCountBefore : SessionState.lineCount;
      lines.emplace_back(seen[i].text, after - seen[i].lineCountBefore);
    }
    return lines;
  }

  // What the caller must have received for these lines.
  static std::string Sent(const std::vector<Shown>& lines) {
    std::string s;
    for (const Shown& l : lines) {
      s += l.first;
      for (int i = 0; i < l.second; ++i) s += "\r\n";
    }
    return s;
  }
};

// n characters x with text put at 1-based position at.
std::string Xs(std::size_t n, std::size_t at = 0, const std::string& text = "") {
  std::string s(n, 'x');
  // Overwrites rather than inserts, so the length stays n as long as the text fits in from that
  // position.
  if (at) s.replace(at - 1, text.size(), text);
  return s;
}
// Both bounds count from 1 and are included: Part(s, 230, 300) has 71 characters.
std::string Part(const std::string& s, std::size_t from, std::size_t to) {
  return s.substr(from - 1, to - from + 1);
}

struct LineRow {
  const char* name;
  std::string bytes;
  uint8_t type;
  std::vector<Shown> lines;
};

void PrintTo(const LineRow& r, std::ostream* os) { *os << r.name; }

const std::string kAnsi300At230 = Xs(300, 230, "\x1b[");
// The second mark is placed by a 0-based offset, so it sits at position 260, past the first 255
// characters; the one at 100 comes too early to count.
const std::string kAnsi300Outside = Xs(300, 100, "\x1b[").replace(259, 2, "\x1b[");
const std::string kAnsi255At210 = Xs(255, 210, "\x1b[");
const std::string kAvatar300At230 = Xs(300, 230, "\x16\x01");

// A line holds at most 255 characters. When it fills up without a line end, ANSI and AVATAR look
// for a command start at positions 200 to 254, cut the line before it and carry the rest into the
// next, so the command stays whole. With ESC [ at 230 the lines have 229 and 71 characters. At 199
// the mark is too early, and at 255 its second byte is already outside, so both split after 255.
// In AVATAR, CR LF right after 16h 08h are the command's position bytes and end no line.
const LineRow kLineRows[] = {
    {"CrLfEndsALine", "ab\r\ncd", TypeText, {{"ab", 1}, {"cd", 0}}},
    {"LfCrEndsALine", "ab\n\rcd", TypeText, {{"ab", 1}, {"cd", 0}}},
    {"CrCrLfKeepsOneCr", "ab\r\r\ncd", TypeText, {{"ab\r", 1}, {"cd", 0}}},
    {"LoneCrAndLfAreText", "a\rb\nc", TypeText, {{"a\rb\nc", 0}}},
    {"FinalLineEnd", "ab\r\n", TypeText, {{"ab", 1}}},
    {"EmptyLines", "\r\n\n\r", TypeAnsi, {{"", 1}, {"", 1}}},
    {"AvatarPositionIsNoLineEnd", "x\x16\x08\r\ny\r\n", TypeAvatar, {{"x\x16\x08\r\ny", 1}}},
    {"SameBytesInAnsiEndTheLine", "x\x16\x08\r\ny\r\n", TypeAnsi, {{"x\x16\x08", 1}, {"y", 1}}},
    {"AnsiSplitBeforeEsc",
     kAnsi300At230,
     TypeAnsi,
     {{Part(kAnsi300At230, 1, 229), 0}, {Part(kAnsi300At230, 230, 300), 0}}},
    {"AnsiNoMarkInTheTail",
     kAnsi300Outside,
     TypeAnsi,
     {{Part(kAnsi300Outside, 1, 255), 0}, {Part(kAnsi300Outside, 256, 300), 0}}},
    {"Ansi255BytesSplitAt210",
     kAnsi255At210,
     TypeAnsi,
     {{Part(kAnsi255At210, 1, 209), 0}, {Part(kAnsi255At210, 210, 255), 0}}},
    {"AnsiMarkAtTheFirstCarriedCharacter",
     Xs(300, 200, "\x1b["),
     TypeAnsi,
     {{Xs(199), 0}, {Part(Xs(300, 200, "\x1b["), 200, 300), 0}}},
    {"AnsiMarkJustBeforeTheTailDoesNotCount",
     Xs(300, 199, "\x1b["),
     TypeAnsi,
     {{Part(Xs(300, 199, "\x1b["), 1, 255), 0}, {Xs(45), 0}}},
    {"AnsiMarkAcrossTheLimitDoesNotCount",
     Xs(300, 255, "\x1b["),
     TypeAnsi,
     {{Part(Xs(300, 255, "\x1b["), 1, 255), 0}, {Part(Xs(300, 255, "\x1b["), 256, 300), 0}}},
    {"TtyNeverMovesTheSplit",
     kAnsi300At230,
     TypeText,
     {{Part(kAnsi300At230, 1, 255), 0}, {Part(kAnsi300At230, 256, 300), 0}}},
    {"AvatarSplitBeforeACommand",
     kAvatar300At230,
     TypeAvatar,
     {{Part(kAvatar300At230, 1, 229), 0}, {Part(kAvatar300At230, 230, 300), 0}}},
    {"AvatarUnknownCommandIsNoMark",
     Xs(300, 230, "\x16\x09"),
     TypeAvatar,
     {{Part(Xs(300, 230, "\x16\x09"), 1, 255), 0}, {Xs(45), 0}}},
    {"AvatarEscIsNoMark",
     kAnsi300At230,
     TypeAvatar,
     {{Part(kAnsi300At230, 1, 255), 0}, {Part(kAnsi300At230, 256, 300), 0}}},
    {"EndedLineIsNeverSplit",
     Xs(253, 210, "\x1b[") + "\r\nz",
     TypeAnsi,
     {{Xs(253, 210, "\x1b["), 1}, {"z", 0}}},
    // The line end falls across the limit: CR ends the full line, LF begins the next.
    {"LineEndAcrossTheLimit", Xs(254) + "\r\ny", TypeText, {{Xs(254) + "\r", 0}, {"\ny", 0}}},
    {"LineEndAcrossTheLimitInTheCarry",
     Xs(254, 230, "\x1b[") + "\r\ny",
     TypeAnsi,
     {{Xs(229), 0}, {Part(Xs(254, 230, "\x1b["), 230, 254), 1}, {"y", 0}}},
};

class ShowFileLineTest : public ShowFileTest, public ::testing::WithParamInterface<LineRow> {};

TEST_P(ShowFileLineTest, LinesAndLineEnds) {
  const LineRow& r = GetParam();
  std::vector<Shown> lines = Show(r.bytes, r.type);
  EXPECT_EQ(SessionState.lastError, ErrNone);
  ASSERT_EQ(lines.size(), r.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].first, r.lines[i].first) << "line " << i;
    EXPECT_EQ(lines[i].second, r.lines[i].second) << "line " << i;
  }
  EXPECT_EQ(line.sent, Sent(lines));
}

INSTANTIATE_TEST_SUITE_P(Rows, ShowFileLineTest, ::testing::ValuesIn(kLineRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ShowFileTest, MissingFileShowsNothing) {
  SessionState.hooks.onFileLine = RecordLine;
  DoorShowFile((dir + "/NOPE.ANS").c_str());
  EXPECT_EQ(SessionState.lastError, ErrFileOpen);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), 1);
}

TEST_F(ShowFileTest, DirectoryShowsNothing) {
  std::filesystem::create_directory(dir + "/SUB");
  DoorShowFile((dir + "/SUB").c_str());
  EXPECT_EQ(SessionState.lastError, ErrFileOpen);
  EXPECT_EQ(line.sent, "");
}

TEST_F(ShowFileTest, EmptyFileWritesOneEmptyLine) {
  SessionState.lineCount = 5;
  // Even with no bytes the hook is called once, with an empty text; no line end follows, so the
  // count stays at 5.
  std::vector<Shown> lines = Show("", TypeAnsi);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], Shown("", 0));
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(SessionState.lineCount, 5);
  EXPECT_EQ(line.sent, "");
}

TEST_F(ShowFileTest, ClosedSessionShowsNothing) {
  std::string path = Write("A.TXT", "hello\r\n");
  SessionState.sessionOpen = false;
  DoorShowFile(path.c_str());
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  EXPECT_EQ(line.sent, "");
}

TEST_F(ShowFileTest, AnsiFileOnBothSidesWithTheDefaultHook) {
  // The bytes go to the caller unchanged while the local screen obeys them: 1;33 gives attribute
  // 0x0E, 3;5 places the text in row 3 from column 5 to 9, and the one CR LF raises the line count
  // from 1 to 2.
  const std::string bytes = "\x1b[2J\x1b[1;33mHello\r\n\x1b[3;5Hthere";
  std::string path = Write("MSG.ANS", bytes);
  SessionState.lineCount = 1;
  DoorShowFile(path.c_str());
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(line.sent, bytes);
  EXPECT_EQ(Cells(1, 1, 5), "Hello");
  EXPECT_TRUE(AttrsAre(1, 1, 5, 0x0E));
  EXPECT_EQ(Cells(5, 3, 5), "there");
  EXPECT_EQ(ConColumn(), 10);  // no line end after the last line
  EXPECT_EQ(SessionState.lineCount, 2);
}

TEST_F(ShowFileTest, AvatarPositionInsideALine) {
  // 16h 08h is followed by row 0Dh and column 0Ah, so X lands in column 10 of row 13, though those
  // two bytes look like a CR LF.
  std::string path = Write("MSG.AVT", std::string("ab\x16\x08\x0d\x0aX\r\n"));
  SessionState.emulation = EmuAvatar;
  DoorShowFile(path.c_str());
  EXPECT_EQ(ConCharAt(10, 13), 'X');
  EXPECT_EQ(line.sent, "ab\x16\x08\x0d\x0aX\r\n");
}

Text255 Blank(const Text255&) { return Text255(); }

TEST_F(ShowFileTest, HookReturningEmptyKeepsOnlyTheLineEnds) {
  std::string path = Write("A.TXT", "ab\r\ncd\r\nef");
  SessionState.hooks.onFileLine = Blank;
  SessionState.lineCount = 1;
  DoorShowFile(path.c_str());
  EXPECT_EQ(line.sent, "\r\n\r\n");
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(ConRow(), 3);
  EXPECT_EQ(SessionState.lineCount, 3);
}

TEST_F(ShowFileTest, SilentAndUnknownTypesWriteNothing) {
  std::string path = Write("A.TXT", "ab\r\ncd");
  // 7 is no known type and behaves like the silent one: no output and no error.
  for (uint8_t type : {uint8_t{TypeSilent}, uint8_t{7}}) {
    seen.clear();
    SessionState.hooks.onFileLine = RecordLine;
    ShowFileAs(path.c_str(), type);
    EXPECT_EQ(SessionState.lastError, ErrNone);
    EXPECT_EQ(seen.size(), 2u);  // the hook still sees every line
  }
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(ConCharAt(1, 1), ' ');
}

TEST_F(ShowFileTest, WriterInTheWrongEmulationLeavesItsCode) {
  std::string path = Write("A.TXT", "ab\r\n");
  SessionState.emulation = EmuTty;
  ShowFileAs(path.c_str(), TypeAnsi);
  EXPECT_EQ(SessionState.lastError, ErrEmulation);
  EXPECT_EQ(line.sent, "");
}

// Clears online while the first line is still on its way to the writer. That line and its end
// still go out; the display stops before the next one.
Text255 HangUpAfterFirst(const Text255& l) {
  SessionState.online = false;
  return l;
}

TEST_F(ShowFileTest, DisplayEndsWhenTheCallerIsGone) {
  std::string path = Write("A.TXT", "one\r\ntwo\r\nthree\r\n");
  SessionState.hooks.onFileLine = HangUpAfterFirst;
  DoorShowFile(path.c_str());
  EXPECT_EQ(line.sent, "one\r\n");
  EXPECT_EQ(SessionState.lastError, ErrNone);
}

Text255 DropCarrierOnce(const Text255& l);
// The hook is a plain function, so the fixture's line is handed to it here. The first call sets
// this to null, and later calls leave the carrier alone.
FakeLine* carrierLine = nullptr;
Text255 DropCarrierOnce(const Text255& l) {
  if (carrierLine) carrierLine->carrier = false;
  carrierLine = nullptr;
  return l;
}

// A hang-up in the middle of a long file ends the display within a few KiB,
// on the local console too: the visit ends as a lost carrier ends it.
TEST_F(ShowFileTest, AHangUpEndsALongDisplayAtOnce) {
  std::string bytes;
  while (bytes.size() < (1u << 20)) bytes += "a long file, line after line of it\r\n";
  std::string path = Write("LONG.TXT", bytes);
  carrierLine = &line;
  SessionState.hooks.onFileLine = DropCarrierOnce;
  bool ended = false;
  // The exit arrives as an ExitCalled exception, which is how the test knows that the visit ended.
  // Of the 1 MiB in the file, less than 64 KiB may have gone out by then.
  try {
    DoorShowFile(path.c_str());
  } catch (const ExitCalled&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_LT(line.sent.size(), 64u * 1024);
}

// A long file is no sync point for nobody: with a console that nobody sees
// it goes out as the line's queue fills, not at every look at the carrier;
// a console that shows is drawn at those looks.
int syncsSeen = 0;
void CountSync() { ++syncsSeen; }

TEST_F(ShowFileTest, ALongFileSyncsAtItsLooksOnlyForAConsoleThatShows) {
  std::string bytes;
  while (bytes.size() < 40u * 1024) bytes += "\x1b[0;1;31ma line of colour art, and more of it\r\n";
  for (bool shows : {false, true}) {
    SCOPED_TRACE(shows ? "shows" : "unseen");
    term.shows = shows;
    ConAttachTerminal(&term);
    AddSyncHandler(CountSync);
    syncsSeen = 0;
    line.sent.clear();
    ShowTextAs(TextView(bytes.data(), bytes.size()), TypeAnsi);
    // Removed at the end of the round, so that the handler is not registered twice in the next
    // one.
    RemoveSyncHandler(CountSync);
    EXPECT_EQ(line.sent.size(), bytes.size());
    // With a console that shows, just over 40 KiB make two syncs; the unseen one gets none, though
    // the same bytes were sent.
    EXPECT_EQ(syncsSeen, shows ? 2 : 0);
  }
}

TEST_F(ShowFileTest, ReadOnlyFileIsShown) {
  std::string path = Write("RO.TXT", "read only\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  DoorShowFile(path.c_str());
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(line.sent, "read only\r\n");
}

std::string shrinkPath;
Text255 ShrinkFile(const Text255& l) {
  // ADD_FAILURE, because this function returns a value and gtest's ASSERT macros need one that
  // returns void. Truncating again at a later line changes nothing.
  if (truncate(shrinkPath.c_str(), 0) != 0) ADD_FAILURE() << "truncate";
  return l;
}

TEST_F(ShowFileTest, FileThatShrinksMidwayIsAFatalReadPastTheEnd) {
  std::string bytes;
  // These lines come to 8890 bytes. The first hook call empties the file when the first block is
  // already in memory, so it is a later read that finds the end too early and exits with code 100.
  for (int i = 0; i < 500; ++i) bytes += "line of text " + std::to_string(i) + "\r\n";
  ASSERT_GT(bytes.size(), 5000u);  // more than one read buffer
  shrinkPath = Write("BIG.TXT", bytes);
  SessionState.hooks.onFileLine = ShrinkFile;
  EXPECT_EXIT_WITH(DoorShowFile(shrinkPath.c_str()), 100);
}

// Random files: every byte reaches exactly one line or one line end, in order;
// a line is cut short of 255 only before a split mark; the caller receives each
// line once.
TEST_F(ShowFileTest, RandomFilesLoseAndRepeatNothing) {
  std::mt19937 rng(20240601);
  // Pieces that matter to line assembly, scattered through runs of plain text.
  const std::string pieces[] = {"\x1b[",
                                "\x1b",
                                "[",
                                "\r\n",
                                "\n\r",
                                "\r",
                                "\n",
                                "\x16\x01\x1e",
                                "\x16\x08\r\n",
                                "\x16\x09",
                                "\x16",
                                "\x19"
                                "a\x03"};
  // Rare pieces let lines fill up to 255 and be split; frequent ones make shorter lines with more
  // line ends.
  const double densities[] = {0.001, 0.01, 0.08};
  int splits = 0, ends = 0;
  for (int round = 0; round < 150; ++round) {
    const uint8_t type = static_cast<uint8_t>(round % 3);
    // The type changes with each round and the density after every third, so nine rounds cover all
    // pairs.
    const double density = densities[(round / 3) % 3];
    std::uniform_int_distribution<int> length(0, 12000);
    std::uniform_real_distribution<double> coin(0, 1);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    const std::size_t target = static_cast<std::size_t>(length(rng));
    std::string bytes;
    while (bytes.size() < target) bytes += coin(rng) < density ? pieces[pick(rng)] : "x";
    SessionState.localOutput = round % 2 == 0;

    std::vector<Shown> lines = Show(bytes, type);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(line.sent, Sent(lines));
    // Walks through the file's bytes: a line's text and, where one was counted, its two line-end
    // bytes move it on. A lost or repeated byte makes a compare fail or leaves pos off the total
    // at the end.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& text = lines[i].first;
      ASSERT_LE(text.size(), 255u);
      ASSERT_EQ(bytes.compare(pos, text.size(), text), 0) << "line " << i << " at " << pos;
      pos += text.size();
      if (lines[i].second) {
        std::string end = bytes.substr(pos, 2);
        ASSERT_TRUE(end == "\r\n" || end == "\n\r") << "line " << i;
        pos += 2;
        ++ends;
      } else if (i + 1 < lines.size() && text.size() < 255) {
        ASSERT_NE(type, TypeText) << "line " << i;
        // Position 200 is the earliest place for a mark, so a line that was split has at least 199
        // characters.
        ASSERT_GE(text.size(), 199u);
        ++splits;
        const std::string mark = bytes.substr(pos, 2);
        ASSERT_EQ(mark.size(), 2u);
        if (type == TypeAnsi)
          EXPECT_EQ(mark, "\x1b[") << "line " << i;
        else
          EXPECT_TRUE(mark[0] == '\x16' && mark[1] >= 1 && mark[1] <= 8) << "line " << i;
      }
    }
    EXPECT_EQ(pos, bytes.size());
  }
  // The files must have exercised both kinds of line break.
  EXPECT_GT(splits, 20);
  EXPECT_GT(ends, 20);
}

// With the default hook a line whose CR LF follows it where it lies goes to the
// caller together with its end; the caller's bytes, the line count and the
// console must be what the line-by-line writers give (a recording hook makes
// every line a copy, which takes that way). From the file in blocks and from
// memory, lines across the read buffer's edge, LF CR, lone CR and LF, splits.
TEST_F(ShowFileTest, LinesWithTheirEndsInPlaceReachTheCallerAsWritten) {
  std::mt19937 rng(20270104);
  // The console as one string: the cursor and the characters of all 25 rows. Colours are not part
  // of it.
  const auto screen = [] {
    std::string s = std::to_string(ConColumn()) + "," + std::to_string(ConRow()) + ":";
    for (int row = 1; row <= 25; ++row) s += Row(row);
    return s;
  };
  const std::string pieces[] = {"\r\n",       "\n\r",  "\r",           "\n",
                                "\x1b[1;31m", "\x1b[", "\x16\x01\x1e", "\x16\x08\r\n"};
  for (int round = 0; round < 36; ++round) {
    const uint8_t type = static_cast<uint8_t>(round % 3);
    std::uniform_int_distribution<int> length(0, 12000);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_real_distribution<double> coin(0, 1);
    const std::size_t target = static_cast<std::size_t>(length(rng));
    std::string bytes;
    while (bytes.size() < target) bytes += coin(rng) < 0.03 ? pieces[pick(rng)] : "x";
    SessionState.localOutput = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round));

    // Count and window go back to the same start before this run and the two below, or their
    // results could not be compared.
    SessionState.lineCount = 1;
    ConClearWindow();
    // Show installs RecordLine, so this run gives the line-by-line result that the two runs below
    // must match.
    Show(bytes, type);
    const std::string expected = line.sent;
    const int16_t lines = SessionState.lineCount;
    const std::string cells = screen();

    SessionState.hooks.onFileLine = PassLine;
    const std::string path = Write("SHOWN.TXT", bytes);
    for (const bool fromMemory : {false, true}) {
      line.sent.clear();
      SessionState.lineCount = 1;
      ConClearWindow();
      if (fromMemory)
        ShowTextAs(TextView(bytes.data(), bytes.size()), type);
      else
        ShowFileAs(path.c_str(), type);
      EXPECT_EQ(SessionState.lastError, ErrNone) << "from memory " << fromMemory;
      EXPECT_EQ(line.sent, expected) << "from memory " << fromMemory;
      EXPECT_EQ(SessionState.lineCount, lines) << "from memory " << fromMemory;
      EXPECT_EQ(screen(), cells) << "from memory " << fromMemory;
    }
  }
}

}  // namespace

// With nobody watching the console, a show leaves what the drawn console
// leaves, ended early or not.
namespace {

// Art of colour runs, cursor moves, saved positions, bells and clears, about
// 40 KiB in lines of varying length.
std::string Art() {
  // The generator's numbers are used directly, without a distribution, so the art is the same with
  // any standard library.
  std::mt19937 rng(7);
  const char* pieces[] = {"\x1b[0;1;31m", "\x1b[36m", "\x1b[5;44m", "\x1b[2C",      "\x1b[A", "\x1b[s",
                          "\x1b[u",       "\x1b[K",   "\x07",       "\xdb\xdb\xb2", "word ",  "\x1b[3;7H"};
  std::string art;
  while (art.size() < 40 * 1024) {
    const int n = static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) art += pieces[rng() % std::size(pieces)];
    art += rng() % 50 == 0 ? "\x1b[2J" : "";
    art += "\r\n";
  }
  return art;
}

}  // namespace

struct UnseenShowRow {
  const char* name;
  uint8_t type;
  std::size_t carrierFor;  // SIZE_MAX: the caller stays
};

class UnseenShowTest : public ShowFileTest, public ::testing::WithParamInterface<UnseenShowRow> {
 protected:
  // What a show leaves behind, gathered for comparison. The defaulted operator takes in all
  // members, so one added later is checked too.
  struct Left {
    std::string sent, cells;
    std::vector<int> state;
    bool ended;
    bool operator==(const Left&) const = default;
  };
  Left Run(bool shows, const std::string& art) {
    const UnseenShowRow& row = GetParam();
    term.shows = shows;
    ConAttachTerminal(&term);
    SessionState.emulation = row.type == TypeAvatar ? EmuAvatar : row.type == TypeAnsi ? EmuAnsi : EmuTty;
    // Opening a session on a line turns the local bell off; it is switched on again so that the
    // BEL bytes in the art can reach the terminal's beep count.
    SessionState.localBell = true;
    line.carrier = true;
    line.carrierFor = row.carrierFor;
    line.sent.clear();
    Left left{};
    try {
      // A lost carrier leaves this call by exception, and what was sent and drawn up to then is
      // still collected below.
      ShowTextAs(TextView(art.data(), art.size()), row.type);
    } catch (const ExitCalled&) {
      left.ended = true;
    }
    left.sent = line.sent;
    left.cells.assign(reinterpret_cast<const char*>(ConCellsInPlace()), kCellBytes);
    const SessionRecord& s = SessionState;
    left.state = {ConScreenColumn(), ConScreenRow(), conAttr,   s.ansiBold,  s.ansiBlink, s.savedX,
                  s.savedY,          s.cursorX,      s.cursorY, s.lineCount, s.lastError, term.beeps};
    return left;
  }
};

TEST_P(UnseenShowTest, LeavesWhatTheDrawnConsoleLeaves) {
  const std::string art = Art();
  const Left drawn = Run(true, art);
  // The second run must start where the first one did, so console, record and session are set up
  // anew and the beep count goes back to 0.
  ConReset();
  DoorInit();
  OpenSession(38400, EmuAnsi);
  term.beeps = 0;
  const Left unseen = Run(false, art);
  EXPECT_TRUE(unseen == drawn);
  // The comparison above has already taken in these two; checked alone, they show which part
  // differs. The screen cells and the ended flag have just the comparison above to compare them.
  EXPECT_EQ(unseen.sent, drawn.sent);
  EXPECT_EQ(unseen.state, drawn.state);
  if (GetParam().carrierFor == SIZE_MAX) {
    EXPECT_FALSE(unseen.ended);
  } else {
    EXPECT_TRUE(unseen.ended);
  }
}

// In the row whose caller leaves midway, both runs must also stop after the same bytes, since sent
// is part of what is compared.
INSTANTIATE_TEST_SUITE_P(Types, UnseenShowTest,
                         ::testing::Values(UnseenShowRow{"Ansi", TypeAnsi, SIZE_MAX},
                                           UnseenShowRow{"AnsiCallerGoneMidway", TypeAnsi, 20000},
                                           UnseenShowRow{"Avatar", TypeAvatar, SIZE_MAX},
                                           UnseenShowRow{"Text", TypeText, SIZE_MAX}),
                         [](const auto& row) { return std::string(row.param.name); });
