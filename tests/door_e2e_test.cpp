// End to end: the real velkdoor in a temporary node directory, the caller on a
// socket pair, and libvterm showing what the caller's terminal would show.
// Every read has a deadline; the door is always killed and reaped.
#include <pty.h>

#include "e2e_support.h"
#include "pty_program.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(DoorEndToEnd, TitleThenAnyKeyThenTheMenu) {
  Node node;
  Door door(node);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(door.WaitForText("P R E S E N T S"));
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Shows("Message To Next Caller"); }));
  EXPECT_EQ(door.caller.Cells(24, 5, 13), "P R O U D L Y");
  EXPECT_EQ(door.caller.Attr(24, 5), 12);
  EXPECT_EQ(door.caller.Cells(28, 2, 24), "P E L L R O W  W O R K S");
  EXPECT_EQ(door.caller.Char(21, 10), 0xDB);
  EXPECT_EQ(door.caller.Attr(21, 10), 0x7F);
  // The plate ends at column 61; the gap after it is not grey.
  EXPECT_EQ(door.caller.Attr(61, 15), 0x7F);
  EXPECT_EQ(door.caller.Attr(62, 15), 15);
  // The first key only leads to the menu: an R here does not read.
  door.Send("R");
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  ASSERT_TRUE(
      door.WaitFor([&] { return door.caller.CursorRow() == 14 && door.caller.CursorColumn() == 27; }));
  EXPECT_EQ(door.caller.Cells(33, 11, 19), "Enter A New Message");
  EXPECT_EQ(door.caller.Cells(33, 12, 27), "Quit Back To The Test Board");
  EXPECT_EQ(door.caller.Cells(24, 14, 7), "\xC4\xFE   \xFE\xC4");
  EXPECT_EQ(door.caller.Cells(29, 5, 24), "P E L L R O W  W O R K S");
  EXPECT_TRUE(door.Quiet(200));
  EXPECT_FALSE(door.caller.Shows("No Message Waiting"));
}

TEST(DoorEndToEnd, ReadWithoutAMessageShowsTheNoticeThenTheMenu) {
  Node node;
  Door door(node);
  ASSERT_TRUE(ReachMenu(door));
  door.Send("r");  // lower case acts as upper case
  ASSERT_TRUE(door.WaitForText("No Message Waiting"));
  EXPECT_EQ(door.caller.Cells(31, 21, 18), "No Message Waiting");
  EXPECT_EQ(door.caller.Attr(31, 21), 15);
  const auto shown = Clock::now();
  ASSERT_TRUE(door.WaitFor([&] { return !door.caller.Shows("No Message Waiting"); }));
  EXPECT_GE(Clock::now() - shown, std::chrono::milliseconds(900));
  ASSERT_TRUE(door.WaitFor([&] {
    return door.caller.Cells(33, 10, 24) == kMenuR && door.caller.CursorRow() == 14 &&
           door.caller.CursorColumn() == 27;
  }));
}

TEST(DoorEndToEnd, AnIgnoredMenuKeySendsNothing) {
  Node node;
  Door door(node);
  ASSERT_TRUE(ReachMenu(door));
  ASSERT_TRUE(door.Quiet(150));
  door.Send("x7\x1B ");
  EXPECT_TRUE(door.Quiet(400));
  door.Send("R");
  EXPECT_TRUE(door.WaitForText("No Message Waiting"));
}

TEST(DoorEndToEnd, QuitRunsTheClosingEffectsAndEndsWithCodeZero) {
  Node node;
  Door door(node);
  ASSERT_TRUE(ReachMenu(door));
  door.Send("q");
  EXPECT_EQ(door.WaitExit(8000), 0);
  for (int row = 1; row <= 24; ++row) {
    if (row == 12) continue;
    EXPECT_TRUE(door.caller.Cells(1, row, 79) == std::string(79, ' ')) << row << ": " << door.caller.Row(row);
  }
  EXPECT_EQ(door.caller.Cells(1, 12, 40), std::string(40, ' '));
  EXPECT_EQ(door.caller.Char(41, 12), 0xF9);
  EXPECT_EQ(door.caller.Attr(41, 12), 7);
  EXPECT_EQ(door.caller.Cells(42, 12, 39), std::string(39, ' '));
  EXPECT_EQ(door.caller.CursorColumn(), 42);
  EXPECT_EQ(door.caller.CursorRow(), 12);
}

// Nothing reaches the sysop's terminal either: it is left as it was.
TEST(DoorEndToEnd, WithoutADropFileTheDoorEndsSilently) {
  Node node;
  ::unlink((node.node + "/DORINFO1.DEF").c_str());
  Door door(node, /*withConsole=*/true);
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(door.received, "");
  EXPECT_EQ(door.consoleBytes, "");
}

// The line comes out below whatever the sysop's terminal showed: no repaint
// wipes it first.
TEST(DoorEndToEnd, WithoutTheCallerRecordTheDoorSaysSoAndEnds) {
  Node node;
  ::unlink((node.node + "/EXITINFO.BBS").c_str());
  Door door(node, /*withConsole=*/true);
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(door.received, "");
  EXPECT_TRUE(door.console.Shows("System Configures Incorrectly, Cannot Open \"EXITINFO.BBS\""))
      << door.consoleBytes;
  EXPECT_EQ(door.consoleBytes.find('\x1B'), std::string::npos) << door.consoleBytes;
}

TEST(DoorEndToEnd, ACallerWhoHangsUpAtTheMenuEndsTheDoor) {
  Node node;
  Door door(node);
  ASSERT_TRUE(ReachMenu(door));
  const auto t = Clock::now();
  door.HangUp();
  EXPECT_EQ(door.WaitExit(3000), 0);
  EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(1500));
  EXPECT_EQ(node.dir.Names("host/txt").size(), 0u);
}

}  // namespace

namespace {

TEST(DoorEndToEnd, TheLocalConsoleShowsTheCallersPictureAndTheStatusBar) {
  Node node;
  Door door(node, /*withConsole=*/true);
  ASSERT_TRUE(ReachMenu(door));
  ASSERT_TRUE(door.WaitFor([&] {
    for (int row = 1; row <= 23; ++row)
      if (door.console.Row(row) != door.caller.Row(row)) return false;
    return door.console.Shows("Node1");
  })) << door.console.Row(5)
      << "\n"
      << door.caller.Row(5);
  const std::string bar = door.console.Row(25);
  for (const char* part : {"Alex Caller", "Node1", "38400", "Ansi", "KP:", "TL:"})
    EXPECT_NE(bar.find(part), std::string::npos) << part << " in: " << bar;
  EXPECT_TRUE(door.console.Blank(24));
}

}  // namespace

// The message editor and the stored message, through the real program.
namespace {

const std::string kSavePrompt = "[(S)ave -=- (A)bort]";
const std::string kSignPrompt = "Do you wish to use your (N)ame";

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The signature line and the message lines (indent removed) of a plain copy.
struct PlainMessage {
  std::string signature;
  std::vector<std::string> lines;
};
PlainMessage ReadPlain(const std::string& asc) {
  PlainMessage m;
  std::vector<std::string> l = SplitCrLf(asc);
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].size() < 8 || l[i].compare(l[i].size() - 8, 8, "Blerts..") != 0) continue;
    m.signature = l[i];
    for (std::size_t j = i + 2; j < l.size() && !l[j].empty(); ++j)
      m.lines.push_back(l[j].substr(0, 4) == "    " ? l[j].substr(4) : "<not indented>" + l[j]);
    break;
  }
  return m;
}

class DoorEditorEndToEnd : public ::testing::Test {
 protected:
  Node node;
  Door door{node};

  std::string Ans() const { return TakeFile(node.txt + "/VELK.ANS"); }
  std::string Asc() const { return TakeFile(node.txt + "/VELK.ASC"); }

  void SetUp() override {
    ASSERT_TRUE(ReachMenu(door));
    door.Send("e");
    ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
    ASSERT_TRUE(
        door.WaitFor([&] { return door.caller.CursorRow() == 5 && door.caller.CursorColumn() == 8; }));
  }
  // ESC, then the answers to both questions; waits for the menu again.
  void Save(char signature) {
    door.Send("\x1B");
    ASSERT_TRUE(door.WaitForText(kSavePrompt));
    door.Send("s");
    // The question stands whole on row 20, from column 1.
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(1, 20, kSignPrompt.size()) == kSignPrompt; }))
        << door.caller.Row(19) << "\n"
        << door.caller.Row(20);
    EXPECT_TRUE(door.caller.Blank(19));
    door.Send(std::string(1, signature));
    ASSERT_TRUE(door.WaitForText("Saving Message"));
    ASSERT_TRUE(door.WaitFor(
        [&] { return door.caller.Cells(33, 10, 24) == kMenuR && door.caller.CursorRow() == 14; }));
  }
};

// The main walk-through on the caller's terminal of old and on one of today,
// which neither homes on a clear nor stays put on a backspace at column 1.
class DoorWalkThrough : public DoorEditorEndToEnd, public ::testing::WithParamInterface<ScreenKind> {
 protected:
  void SetUp() override {
    door.caller.SetKind(GetParam());
    DoorEditorEndToEnd::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Terminals, DoorWalkThrough,
                         ::testing::Values(ScreenKind::AnsiSys, ScreenKind::Ecma48),
                         [](const ::testing::TestParamInfo<ScreenKind>& i) {
                           return i.param == ScreenKind::AnsiSys ? std::string("AnsiSys")
                                                                 : std::string("Ecma48");
                         });

TEST_P(DoorWalkThrough, ThreeLinesSavedUnderTheRealNameThenRead) {
  door.Type("Hello Next Caller!\r");
  door.Type("Ab[ x_y {~} 42% \xE9t\xE9\r");
  door.Type("See you on the board.");
  EXPECT_EQ(door.caller.Cells(1, 5, 25), "[1]\xC4\xC4> Hello Next Caller!");
  EXPECT_EQ(door.caller.Cells(1, 7, 28), "[3]\xC4\xC4> See you on the board.");
  Save('N');
  const std::string golden = TakeFile(std::string(VELK_SOURCE_DIR) + "/tests/golden/VELK.ANS");
  const std::string goldenAsc = TakeFile(std::string(VELK_SOURCE_DIR) + "/tests/golden/VELK.ASC");
  ASSERT_FALSE(golden.empty());
  auto named = [](std::string s) {
    std::size_t at = s.find("Joe Caller ");
    if (at != std::string::npos) s.replace(at, 11, "Alex Caller ");
    return s;
  };
  EXPECT_EQ(Ans(), named(golden));
  EXPECT_EQ(Asc(), named(goldenAsc));

  // R shows it; the cursor waits at column 56 of its last row, 56-59 blank.
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("Press Enter To Continue"));
  int last = 0;
  ASSERT_TRUE(door.WaitFor([&] {
    for (int r = 1; r <= 24; ++r)
      if (door.caller.Row(r).find("Press Enter To Continue") != std::string::npos) last = r;
    return last > 0 && door.caller.CursorRow() == last && door.caller.CursorColumn() == 56;
  }));
  EXPECT_EQ(door.caller.Cells(56, last, 4), "    ");
  EXPECT_TRUE(door.caller.Shows("Alex Caller Blerts.."));
  EXPECT_TRUE(door.caller.Shows("    See you on the board."));
  door.Send(" ");
  ASSERT_TRUE(
      door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR && door.caller.CursorRow() == 14; }));
  // The menu's first rows after a shown message: the message's normal colour.
  EXPECT_EQ(door.caller.Attr(1, 1), 7);
  EXPECT_EQ(door.caller.BackspacesAtColumnOne(), 0);
}

struct WrapCase {
  const char* name;
  std::string typed;                // after E; ESC and S, H follow
  std::vector<std::string> stored;  // the message lines of the plain copy
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class DoorWrapEndToEnd : public DoorEditorEndToEnd, public ::testing::WithParamInterface<WrapCase> {};

const std::string kNineSpaced =
    "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ";  // 60: last space at 67

INSTANTIATE_TEST_SUITE_P(
    Wraps, DoorWrapEndToEnd,
    ::testing::Values(
        // 65 letters fill columns 8-72; the 66th starts the next line, no word carried.
        WrapCase{"SixtySixLetters", std::string(66, 'm'), {std::string(65, 'm'), "m"}},
        // A key with the cursor at 73 carries the word after the last space (column 67).
        WrapCase{"WordCarried", kNineSpaced + "wxyzwQ", {kNineSpaced.substr(0, 59), "wxyzwQ"}},
        // A space at column 72 with a wrap point carries the word and the space.
        WrapCase{"SpaceWithWrapPoint", kNineSpaced + "wxyz z", {kNineSpaced.substr(0, 59), "wxyz z"}},
        // A space at column 72 without one breaks where it stands: the space goes down.
        WrapCase{"SpaceWithoutWrapPoint", std::string(64, 'k') + " z", {std::string(64, 'k'), " z"}}),
    [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

TEST_P(DoorWrapEndToEnd, StoredAsTheEditorBrokeTheLines) {
  door.Type(GetParam().typed);
  EXPECT_EQ(door.caller.CursorRow(), 6);
  Save('h');
  PlainMessage m = ReadPlain(Asc());
  EXPECT_EQ(m.signature, "Night Owl Blerts..");
  EXPECT_EQ(m.lines, GetParam().stored);
}

TEST_F(DoorEditorEndToEnd, TenLinesByEnterGoStraightToSaveOrAbort) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 10; ++i) {
    lines.push_back("line " + std::to_string(i));
    door.Type(lines.back() + "\r");
  }
  ASSERT_TRUE(door.WaitForText(kSavePrompt));
  EXPECT_EQ(door.caller.Cells(30, 20, 20), kSavePrompt);
  EXPECT_EQ(door.caller.Cells(1, 14, 14), "[10]\xC4> line 10");
  door.Send("S");
  ASSERT_TRUE(door.WaitForText(kSignPrompt));
  door.Send("n");
  ASSERT_TRUE(door.WaitForText("Saving Message"));
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  PlainMessage m = ReadPlain(Asc());
  EXPECT_EQ(m.signature, "Alex Caller Blerts..");
  EXPECT_EQ(m.lines, lines);
}

// A paste of 15 lines in one write, as a terminal sends a paste: the tenth
// line ends the typing, and the other five lines (the "a" of "a line" was
// Abort) answer neither question nor the menu. The caller's own S and N,
// typed after, save the ten lines.
TEST_F(DoorEditorEndToEnd, APastePastTheTenthLineAnswersNothing) {
  std::vector<std::string> lines;
  std::string paste;
  for (int i = 1; i <= 15; ++i) {
    const std::string l = "a line of the paste, number " + std::to_string(i);
    if (i <= 10) lines.push_back(l);
    paste += l + "\r";
  }
  door.Send(paste + "\x1Bsa");
  ASSERT_TRUE(door.WaitForText(kSavePrompt));
  EXPECT_TRUE(door.Quiet(300));
  EXPECT_EQ(door.caller.Cells(30, 20, 20), kSavePrompt);
  door.Send("S");
  ASSERT_TRUE(door.WaitForText(kSignPrompt));
  door.Send("n");
  ASSERT_TRUE(door.WaitForText("Saving Message"));
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  PlainMessage m = ReadPlain(Asc());
  EXPECT_EQ(m.signature, "Alex Caller Blerts..");
  EXPECT_EQ(m.lines, lines);
}

TEST_F(DoorEditorEndToEnd, EscapeAtOnceThenSaveAnonymousStoresTheFrameOnly) {
  // Keys other than the offered letters are ignored at both questions.
  door.Send("\x1B");
  ASSERT_TRUE(door.WaitForText(kSavePrompt));
  door.Send("xq");
  EXPECT_TRUE(door.Quiet(300));
  door.Send("S");
  ASSERT_TRUE(door.WaitForText(kSignPrompt));
  door.Send("zs");
  EXPECT_TRUE(door.Quiet(300));
  door.Send("A");
  ASSERT_TRUE(door.WaitForText("Saving Message"));
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  PlainMessage m = ReadPlain(Asc());
  EXPECT_EQ(m.signature, "A Secret Admirer Blerts..");
  EXPECT_TRUE(m.lines.empty());
  EXPECT_NE(Asc().find("Press Enter To Continue"), std::string::npos);
}

TEST_F(DoorEditorEndToEnd, AbortLeavesTheStoredFilesAlone) {
  PutFile(node.txt + "/VELK.ANS", "old colour\r\n");
  PutFile(node.txt + "/VELK.ASC", "old plain\r\n");
  door.Type("not to be kept\r");
  door.Send("\x1B");
  ASSERT_TRUE(door.WaitForText(kSavePrompt));
  door.Send("a");
  ASSERT_TRUE(door.WaitForText("Aborting Message"));
  EXPECT_EQ(door.caller.Cells(30, 20, 17), " Aborting Message");
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  EXPECT_EQ(Ans(), "old colour\r\n");
  EXPECT_EQ(Asc(), "old plain\r\n");
}

// Keys as PuTTY, xterm and telnet send them: DEL for Backspace, ESC [ and
// ESC O sequences for the cursor and function keys, each in one write.
TEST_F(DoorEditorEndToEnd, BackspaceAndCursorKeysAsTerminalsSendThem) {
  door.Type("Helo");
  door.Type("\x7F");
  door.Type("lo");
  for (const char* key : {"\x1B[D", "\x1B[C", "\x1BOA", "\x1B[3~", "\x1B[1;5D", "\x1BOP"}) door.Send(key);
  EXPECT_TRUE(door.Quiet(300));
  EXPECT_FALSE(door.caller.Shows(kSavePrompt));
  door.Type(" there");
  EXPECT_EQ(door.caller.Cells(1, 5, 18), "[1]\xC4\xC4> Hello there");
  Save('N');
  EXPECT_EQ(ReadPlain(Asc()).lines, std::vector<std::string>{"Hello there"});
  EXPECT_EQ(Ans().find('\x7F'), std::string::npos);
}

TEST_F(DoorEditorEndToEnd, ACallerWhoHangsUpInTheEditorLosesOnlyTheDraft) {
  PutFile(node.txt + "/VELK.ANS", "old colour\r\n");
  door.Type("half a tho");
  const auto t = Clock::now();
  door.HangUp();
  EXPECT_EQ(door.WaitExit(3000), 0);
  EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(1500));
  EXPECT_EQ(Ans(), "old colour\r\n");
  EXPECT_FALSE(PathExists(node.txt + "/VELK.ASC"));
}

}  // namespace

namespace {

TEST(DoorEndToEnd, LocalExtendedKeysActAsTheirSecondCode) {
  Node node;
  Door door(node, /*withConsole=*/true);
  ASSERT_TRUE(ReachMenu(door));
  door.ConsoleSend("\x1B[2~");  // Ins, scan code 52h: "R"
  ASSERT_TRUE(door.WaitForText("No Message Waiting"));
  ASSERT_TRUE(door.WaitFor([&] { return !door.caller.Shows("No Message Waiting"); }));
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  door.ConsoleSend("\x1B[19;5~");  // Ctrl-F8, scan code 65h: "e"
  ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
  door.Send("\x1B");
  ASSERT_TRUE(door.WaitForText(kSavePrompt));
  door.Send("a");
  ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
  door.ConsoleSend("\x1B[6~");  // PgDn, scan code 51h: "Q"
  EXPECT_EQ(door.WaitExit(8000), 0);
  EXPECT_EQ(door.caller.Char(41, 12), 0xF9);
}

}  // namespace

namespace {

// The caller's line is standard input and output of a pty that is the door's
// controlling terminal (as a host makes it with forkpty, or by running the
// door under script), VELK_CONSOLE unset. Reads until the menu is shown and
// a second and a half have passed without a byte; then hangs up.
struct OnItsControllingTerminal {
  Screen caller{ScreenKind::AnsiSys};
  std::string received;
  bool sawStatusBar = false;
  bool menu = false;

  OnItsControllingTerminal(const Node& node, bool viaScript, const char* console) {
    const std::string program = std::string(VELK_BUILD_DIR) + "/velkdoor";
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "VELK_COM1=stdio", "RA=" + node.host, "TERM=xterm",
                                    "LANG=C.UTF-8"};
    if (console) env.push_back(std::string("VELK_CONSOLE=") + console);
    PtyProgram pty({.argv = viaScript ? std::vector<std::string>{"/usr/bin/script", "-qefc",
                                                                 RunnerShellCommand(program), "/dev/null"}
                                      : std::vector<std::string>{program},
                    .throughRunner = !viaScript,
                    .env = env,
                    .dir = node.node});
    if (!pty.started()) return;
    bool answered = false;
    auto quietSince = E2eClock::now();
    pty.onOutput = [&](const char* bytes, std::size_t n) {
      received.append(bytes, n);
      caller.Feed(bytes, n);
      quietSince = E2eClock::now();
    };
    pty.ReadUntil(
        [&] {
          sawStatusBar = sawStatusBar || caller.Shows("KP:") || caller.Shows("TL:");
          if (!answered && caller.Shows("P R O U D L Y")) {
            pty.Send(" ");
            answered = !pty.SendFailed();
            quietSince = E2eClock::now();
          }
          menu = menu || caller.Cells(33, 10, 24) == kMenuR;
          return menu && E2eClock::now() - quietSince > std::chrono::milliseconds(1500);
        },
        10000);
    pty.CloseMaster();  // the caller hangs up
    // The door ends on the hang-up; script, which does not pass a hang-up on,
    // is told to end and ends its door first. Killing it outright would orphan
    // the door's process group while the door exits: a sanitizer's exit-time
    // check then never finishes, and the door is left behind, spinning.
    pty.Finish(0, viaScript ? SIGTERM : SIGKILL);
  }
};

// One node, two callers on a CP437 stdio line, as a host that converts only the
// door's output hands them over: a UTF-8 terminal's keys (one write, or cut in
// two) are stored as the CP437 characters they are, one CP437 lacks as "?",
// and a CP437 terminal's own bytes, a lone lead byte included, stay what they
// are.
TEST(DoorEndToEnd, UnicodeKeysOnACp437LineAreStoredAsCp437) {
  Node node;
  auto visit = [&](const std::function<void(Door&)>& type) {
    Door door(node, false, {"VELK_COM1=stdio"}, [] {
      ::dup2(3, 0);
      ::dup2(3, 1);
    });
    ASSERT_TRUE(ReachMenu(door));
    door.Send("e");
    ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
    type(door);
    door.Send("\x1B");
    ASSERT_TRUE(door.WaitForText(kSavePrompt));
    door.Send("s");
    ASSERT_TRUE(door.WaitForText(kSignPrompt));
    door.Send("h");
    ASSERT_TRUE(door.WaitForText("Saving Message"));
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.Cells(33, 10, 24) == kMenuR; }));
    door.Send("q");
    EXPECT_EQ(door.WaitExit(15000), 0);
  };
  auto stored = [&] { return ReadPlain(TakeFile(node.txt + "/VELK.ASC")).lines; };

  visit([](Door& door) {
    door.Send("Caf\xC3\xA9 \xE2\x95\x91 ");
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.CursorColumn() == 15; }));
    door.Send("\xC3");  // the rest comes in another segment
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    door.Send("\xA9t\xC3\xA9");
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.CursorColumn() == 18; }));
  });
  EXPECT_EQ(stored(), std::vector<std::string>{"Caf\x82 \xBA \x82t\x82"});

  visit([](Door& door) {
    door.Type("Caf\x82 \xE0x \xE0");  // the last one alone: it waits, then is typed
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.CursorColumn() == 17; }));
  });
  EXPECT_EQ(stored(), std::vector<std::string>{"Caf\x82 \xE0x \xE0"});

  // A character CP437 lacks is one key: one "?" echoed and stored, erased by
  // one Backspace.
  visit([](Door& door) {
    door.Send(
        "a\xE2\x82\xAC"
        "b\xE2\x82\xAC");
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.CursorColumn() == 12; }));
    EXPECT_EQ(door.caller.Cells(8, 5, 4), "a?b?");
    door.Send("\x7F\x7F");
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.CursorColumn() == 10; }));
    door.Send("c");
    ASSERT_TRUE(door.WaitFor([&] { return door.caller.CursorColumn() == 11; }));
  });
  EXPECT_EQ(stored(), std::vector<std::string>{"a?c"});
}

// velkdoor --logon on a host's hand-over: the stored message as the reader
// shows it, one key, back to the host; no title, no menu, and nothing on a
// console even where one is named. A plain terminal gets the plain copy
// without the 01h mark; with no message nothing is sent at all.
TEST(DoorEndToEnd, LogonShowsTheStoredMessageAndGoesBack) {
  const std::string golden = std::string(VELK_SOURCE_DIR) + "/tests/golden/";
  for (const char* emulation : {"1", "0"}) {
    SCOPED_TRACE(emulation);
    const bool plain = emulation[0] == '0';
    Node node;
    PutFile(node.txt + "/VELK.ANS", TakeFile(golden + "VELK.ANS"));
    PutFile(node.txt + "/VELK.ASC", TakeFile(golden + "VELK.ASC"));
    const std::string drop = node.node + "/DOOR32.SYS";
    PutFile(drop,
            std::string("2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nAlex Caller\r\nNight Owl\r\n100\r\n60\r\n") +
                emulation + "\r\n1\r\n");
    Door door(node, true, {"VELK_COM1"}, {}, {"--logon", drop});
    ASSERT_TRUE(door.WaitForText("Press Enter To Continue"));
    EXPECT_TRUE(door.caller.Shows("Joe Caller Blerts.."));
    if (plain) {
      EXPECT_TRUE(door.Quiet(300));
      EXPECT_EQ(door.received.find('\x1B'), std::string::npos);
      EXPECT_EQ(door.received.find('\x01'), std::string::npos);
      std::string asc = TakeFile(golden + "VELK.ASC");
      EXPECT_EQ(door.received, asc.substr(0, asc.rfind('\x01')));
    } else {
      int last = 0;
      ASSERT_TRUE(door.WaitFor([&] {
        for (int r = 1; r <= 24; ++r)
          if (door.caller.Row(r).find("Press Enter To Continue") != std::string::npos) last = r;
        return last > 0 && door.caller.CursorRow() == last && door.caller.CursorColumn() == 56;
      }));
    }
    EXPECT_TRUE(door.Quiet(200));  // it waits for the caller
    door.Send("\r");
    EXPECT_EQ(door.WaitExit(), 0);
    EXPECT_FALSE(door.caller.Shows("P R O U D L Y"));
    EXPECT_FALSE(door.caller.Shows(kMenuR));
    EXPECT_EQ(door.consoleBytes, "");
  }
  Node node;
  Door door(node, false, {}, {}, {"--logon"});
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_EQ(door.received, "");
}

class DoorOnItsControllingTerminal : public ::testing::TestWithParam<bool> {};

TEST_P(DoorOnItsControllingTerminal, IsNeverTheConsole) {
  SKIP_UNDER_RUNNER_WITHOUT_CONTROLLING_TERMINAL();
  const bool viaScript = GetParam();
  Node node;
  OnItsControllingTerminal unset(node, viaScript, nullptr);
  EXPECT_TRUE(unset.menu) << unset.received;
  EXPECT_FALSE(unset.sawStatusBar);
  // Byte for byte what the door sends with no console at all.
  OnItsControllingTerminal none(node, viaScript, "none");
  EXPECT_TRUE(none.menu);
  EXPECT_EQ(unset.received, none.received);
}

INSTANTIATE_TEST_SUITE_P(Hosts, DoorOnItsControllingTerminal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? "UnderScript" : "Forkpty";
                         });

}  // namespace
