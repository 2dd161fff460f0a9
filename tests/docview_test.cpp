// The documentation viewer: the built-in image, the scroll arithmetic, the keys,
// the screen it draws, and its closing effects, on the fake terminal and clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/utility.h"
#include "docview/docview.h"
#include "kit_fixture.h"
#include "pty_program.h"
#include "program_runner.h"
#include "screen_golden.h"

namespace {

// What the terminal was shown at one sync point.
struct Frame {
  std::vector<uint8_t> cells;
  int column = 0, row = 0;  // screen position of the cursor
  int64_t ms = 0;           // the fake clock when it was drawn
  uint8_t Char(int c, int r) const { return cells[static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2)]; }
  uint8_t Attr(int c, int r) const { return cells[static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2 + 1)]; }
};

// A fake terminal that keeps every frame drawn, and what the viewer showed each
// time it read a key (the effect of the key before is then complete).
class RecordingTerminal : public FakeTerminal {
 public:
  const FakeClock* clock = nullptr;
  std::vector<Frame> frames;
  struct AtKey {
    int32_t topRow;
    std::vector<uint8_t> cells;
    ConWindowRect window;
    uint8_t attr;
    uint8_t cursorStart;
  };
  std::vector<AtKey> atKeys;

  void Draw(const uint8_t* cells, int column, int row) override {
    frames.push_back(
        {std::vector<uint8_t>(cells, cells + kCellBytes), column, row, clock ? clock->nowMs : 0});
  }
  int ReadKey() override {
    atKeys.push_back({topRow, std::vector<uint8_t>(ConCellsInPlace(), ConCellsInPlace() + kCellBytes),
                      ConWindow(), conAttr, cursorStart});
    return FakeTerminal::ReadKey();
  }
};

class DocviewTest : public KitTest {
 protected:
  RecordingTerminal rec;

  void SetUp() override {
    KitTest::SetUp();
    rec.clock = &clock;
    ConAttachTerminal(&rec);
    ResetRandom();
    topRow = 0;
    // A viewer that would wait for a key that never comes fails fast.
    clock.maxWaits = 20;
  }

  static bool ShowsImageFrom(const uint8_t* cells, int32_t top) {
    return std::memcmp(cells + 160, docImage + 160 * top, 3680) == 0;
  }
  // Fills the image rows of the screen with a marker, so a redraw shows.
  static void MarkImageRows() { std::memset(ConCellsInPlace() + 160, 0xEE, 3680); }
  static bool Marked() {
    for (int i = 160; i < 160 + 3680; ++i)
      if (ConCellsInPlace()[i] != 0xEE) return false;
    return true;
  }
  static std::string Text(const uint8_t* cells, int row, int column, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(cells[((row - 1) * 80 + column - 1 + i) * 2]));
    return s;
  }
  static std::string ImageText(int row, int column, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(docImage[row * 160 + (column - 1 + i) * 2]));
    return s;
  }
};

TEST_F(DocviewTest, ImageIs138RowsOf80CellsRowKAt160K) {
  static_assert(sizeof docImage == 22080);
  // Row k is bytes 160k..160k+159: the rule under the banner is one row of 80
  // double lines, and its neighbours are not.
  int ruleRow = -1;
  for (int r = 0; r < kDocRows && ruleRow < 0; ++r) {
    bool all = true;
    for (int c = 0; c < 80; ++c) all = all && docImage[r * 160 + c * 2] == 0xCD;
    if (all) ruleRow = r;
  }
  ASSERT_GT(ruleRow, 0);
  EXPECT_NE(docImage[(ruleRow - 1) * 160 + 79 * 2], 0xCD);
  EXPECT_NE(docImage[(ruleRow + 1) * 160], 0xCD);
  EXPECT_EQ(docImage[ruleRow * 160 + 1], 0x04);  // red
  // The banner's block letters are light red; the last row carries the maker.
  bool lightRedBlock = false;
  for (int i = 0; i < 6 * 160; i += 2) lightRedBlock |= docImage[i] == 0xDB && docImage[i + 1] == 0x0C;
  EXPECT_TRUE(lightRedBlock);
  std::string last = ImageText(kDocRows - 1, 1, 80);
  EXPECT_NE(last.find("Pellrow Software"), std::string::npos);
  // No control characters: every cell shows a glyph or a space.
  for (int i = 0; i < kDocImageBytes; i += 2) ASSERT_GE(docImage[i], 0x20) << "cell byte " << i;
}

TEST_F(DocviewTest, ManualCoversWhatASysopNeeds) {
  std::string all;
  for (int r = 0; r < kDocRows; ++r) all += ImageText(r, 1, 80) + "\n";
  for (const char* topic :
       {"DORINFO1.DEF", "EXITINFO.BBS", "Config.RA", "VELK.ANS", "VELK.ASC", "VELK_COM<n>", "telnet:fd:N",
        "listen:[ADDR:]PORT", "connect:[HOST:]PORT", "/dev/ttyS<n-1>", "utf8:", "VELK_CONSOLE", "VELK_DRIVE_",
        "EXIT CODES", "TROUBLESHOOTING", "101", "103"})
    EXPECT_NE(all.find(topic), std::string::npos) << topic;
  // How a host starts the door: the drop files, the command line and the sysop's modes.
  for (const char* topic :
       {"DOOR32.SYS", "DOOR.SYS", "DORINFOx.DEF", "DROPFILE-OR-DIR", "-t TEXTDIR", "--help", "--version",
        "--check", "--show", "--clear", "VELK_TEXTDIR", "VELK_LOG", "docs/HOSTS.md", "man velkdoor"})
    EXPECT_NE(all.find(topic), std::string::npos) << topic;
  // Where the package puts the guides, the logon entry, and where a host that
  // keeps no output leaves --check's report and a stop's reason.
  for (const char* topic : {"/usr/share/doc/velkdoor", "--logon", "velkdoor-check.txt", "velkdoor-stops.log"})
    EXPECT_NE(all.find(topic), std::string::npos) << topic;
}

TEST_F(DocviewTest, ScrollArithmetic) {
  struct Case {
    int32_t start;
    bool forward;
    int16_t n;
    int32_t expected;
    bool redraws;
  } cases[] = {
      {0, false, 1, 0, false},    {0, false, 22, 0, false},  // nothing at the top, not even a redraw
      {10, false, 22, 0, true},   {22, false, 22, 0, true},   {10, false, 1, 9, true},
      {115, false, 1, 114, true}, {115, true, 1, 115, false}, {115, true, 22, 115, false},
      {114, true, 1, 115, true},  {100, true, 22, 115, true}, {93, true, 22, 115, true},
      {92, true, 22, 114, true},  {0, true, 1, 1, true},      {0, true, 22, 22, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.forward ? "forward " : "back ") << c.n << " from " << c.start);
    ConReset();
    ConCellsInPlace()[0] = 'T';
    ConCellsInPlace()[24 * 160] = 'K';
    topRow = c.start;
    MarkImageRows();
    if (c.forward)
      ScrollForward(c.n);
    else
      ScrollBack(c.n);
    EXPECT_EQ(topRow, c.expected);
    EXPECT_EQ(!Marked(), c.redraws);
    if (c.redraws) {
      EXPECT_TRUE(ShowsImageFrom(ConCellsInPlace(), c.expected));
    }
    EXPECT_EQ(ConCellsInPlace()[0], 'T');         // row 1 untouched
    EXPECT_EQ(ConCellsInPlace()[24 * 160], 'K');  // row 25 untouched
    EXPECT_EQ(ConColumn(), 1);                    // the copy moves no cursor
    EXPECT_EQ(ConRow(), 1);
  }
}

TEST_F(DocviewTest, SixPageDownsFromTheStart) {
  std::vector<int32_t> seen;
  for (int i = 0; i < 6; ++i) {
    ScrollForward(kDocPageStep);
    seen.push_back(topRow);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{22, 44, 66, 88, 110, 115}));
  EXPECT_TRUE(ShowsImageFrom(ConCellsInPlace(), 115));
}

TEST_F(DocviewTest, StartScreenTitleKeyHelpAndImage) {
  rec.keys = {'q'};
  conAttr = 0x4E;  // whatever the colour was before
  EXPECT_EXIT_WITH(DocsMain(), 0);
  ASSERT_EQ(rec.atKeys.size(), 1u);
  const auto& s = rec.atKeys[0];
  const uint8_t* cells = s.cells.data();
  EXPECT_EQ(Text(cells, 1, 1, 7), "      P");
  std::string title = Text(cells, 1, 1, 80);
  EXPECT_NE(title.find("Pellrow-VELK Sysop Manual v1.0"), std::string::npos);
  EXPECT_EQ(title.substr(51, 22), "\xC4\xFE Pellrow Software \xFE\xC4");
  EXPECT_EQ(title.substr(73), std::string(7, ' '));
  EXPECT_EQ(Text(cells, 25, 1, 80),
            std::string(18, ' ') + "Keys: Up, Down, Page Up, Page Down, (Q)uit" + std::string(20, ' '));
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(cells[c * 2 + 1], 0x1F) << "title column " << c + 1;
    EXPECT_EQ(cells[24 * 160 + c * 2 + 1], 0x1F) << "key help column " << c + 1;
  }
  EXPECT_TRUE(ShowsImageFrom(cells, 0));
  EXPECT_EQ(s.topRow, 0);
  EXPECT_EQ(s.window.left, 1);
  EXPECT_EQ(s.window.top, 2);
  EXPECT_EQ(s.window.right, 80);
  EXPECT_EQ(s.window.bottom, 24);
  EXPECT_EQ(s.attr, 0x0F);
  EXPECT_EQ(s.cursorStart, 0x26);  // hidden while viewing
  // At the end the cursor is shown again, scan lines 5 to 6.
  EXPECT_EQ(rec.cursorStart, 0x05);
  EXPECT_EQ(rec.cursorEnd, 0x06);
}

// The viewer's screen as it starts and after a page down, cell by cell.
TEST_F(DocviewTest, GoldenStartAndNextPage) {
  rec.keys = {kExtendedKey + 0x51, 'q'};
  EXPECT_EXIT_WITH(DocsMain(), 0);
  ASSERT_EQ(rec.atKeys.size(), 2u);
  auto cells = [&](std::size_t k) {
    return std::string(rec.atKeys[k].cells.begin(), rec.atKeys[k].cells.end());
  };
  EXPECT_TRUE(ScreenIsGolden("viewer", cells(0), Documented::Yes));
  EXPECT_TRUE(ScreenIsGolden("viewer-page-down", cells(1)));
}

// The thanks line typed, before the rule collapses.
TEST_F(DocviewTest, GoldenThanksScreen) {
  conAttr = 0x0F;
  ThanksScreen();
  ASSERT_GT(rec.frames.size(), 57u);
  const Frame& typed = rec.frames[57];
  EXPECT_TRUE(
      ScreenIsGolden("viewer-thanks", std::string(typed.cells.begin(), typed.cells.end()), Documented::Yes));
}

TEST_F(DocviewTest, KeysScrollQuitOrDoNothing) {
  const int ext = kExtendedKey;
  struct Case {
    const char* name;
    std::vector<int> keys;         // the last one must end the viewer
    std::vector<int32_t> topRows;  // topRow as each key is read
  } cases[] = {
      {"arrows", {ext + 0x50, ext + 0x50, ext + 0x48, 'q'}, {0, 1, 2, 1}},
      {"pages", {ext + 0x51, ext + 0x51, ext + 0x49, 'q'}, {0, 22, 44, 22}},
      {"upper-case Q pages down", {'Q', 'Q', 'q'}, {0, 22, 44}},
      {"P H I as Down Up Page Up", {'P', 'P', 'H', 'Q', 'I', 'q'}, {0, 1, 2, 1, 23, 1}},
      {"other keys do nothing", {'p', 'h', 'x', ext + 0x47, ext + 0x10, 0x1B, 'q'}, {0, 0, 0, 0, 0, 0, 0}},
      {"Alt-F10 quits", {ext + 0x71}, {0}},
      {"Up at the top redraws nothing", {ext + 0x48, ext + 0x49, 'q'}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConReset();
    rec.atKeys.clear();
    rec.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EXIT_WITH(DocsMain(), 0);
    std::vector<int32_t> seen;
    for (const auto& k : rec.atKeys) seen.push_back(k.topRow);
    EXPECT_EQ(seen, c.topRows);
    for (std::size_t i = 0; i < rec.atKeys.size(); ++i)
      EXPECT_TRUE(ShowsImageFrom(rec.atKeys[i].cells.data(), rec.atKeys[i].topRow)) << "at key " << i;
  }
}

TEST_F(DocviewTest, EndToEndOnTheFakeTerminal) {
  rec.keys = {kExtendedKey + 0x51, 'q'};
  EXPECT_EXIT_WITH(DocsMain(), 0);
  // The last frame: a blank screen but for the dot, the cursor at 69,24, shown.
  const Frame& last = rec.frames.back();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      if (r == 12 && c == 41) continue;
      ASSERT_EQ(last.Char(c, r), ' ') << c << "," << r;
    }
  EXPECT_EQ(last.Char(41, 12), 0xF9);
  EXPECT_EQ(last.Attr(41, 12), 0x07);
  EXPECT_EQ(last.column, 69);
  EXPECT_EQ(last.row, 24);
  EXPECT_EQ(ConWindow().top, 1);
  EXPECT_EQ(ConWindow().bottom, 25);
  EXPECT_EQ(rec.cursorStart, 0x05);
  EXPECT_EQ(rec.cursorEnd, 0x06);
}

TEST_F(DocviewTest, LocalWipeClearsAllRowsFromBothEndsInward) {
  for (int i = 0; i < kCellBytes; i += 2) {
    ConCellsInPlace()[i] = 'X';
    ConCellsInPlace()[i + 1] = 0x4E;
  }
  conAttr = 0x0F;
  LocalWipe();
  ASSERT_EQ(rec.frames.size(), 13u);  // one delay a step
  for (int step = 1; step <= 13; ++step) {
    const Frame& f = rec.frames[static_cast<std::size_t>(step - 1)];
    for (int r = 1; r <= 25; ++r) {
      bool cleared = r <= step || r >= 26 - step;
      EXPECT_EQ(f.Char(1, r), cleared ? ' ' : 'X') << "step " << step << " row " << r;
      EXPECT_EQ(f.Char(80, r), cleared ? ' ' : 'X') << "step " << step << " row " << r;
    }
  }
  for (int i = 0; i < kCellBytes; i += 2) {
    ASSERT_EQ(ConCellsInPlace()[i], ' ');
    ASSERT_EQ(ConCellsInPlace()[i + 1], 0x0F);
  }
  // 13 delays of 20 to 49 ms, the same on every run.
  std::vector<int64_t> delays;
  for (std::size_t i = 1; i < rec.frames.size(); ++i)
    delays.push_back(rec.frames[i].ms - rec.frames[i - 1].ms);
  delays.push_back(clock.nowMs - rec.frames.back().ms);
  for (int64_t d : delays) {
    EXPECT_GE(d, 20);
    EXPECT_LE(d, 49);
  }
  ResetRandom();
  rec.frames.clear();
  int64_t start = clock.nowMs;
  LocalWipe();
  std::vector<int64_t> again;
  for (std::size_t i = 1; i < rec.frames.size(); ++i)
    again.push_back(rec.frames[i].ms - rec.frames[i - 1].ms);
  again.push_back(clock.nowMs - rec.frames.back().ms);
  EXPECT_EQ(again, delays);
  EXPECT_EQ(rec.frames[0].ms, start);
}

TEST_F(DocviewTest, ThanksScreenTypesRulesCollapsesAndTwinkles) {
  conAttr = 0x0F;
  for (int i = 0; i < kCellBytes; i += 2) ConCellsInPlace()[i] = 'X';
  ThanksScreen();
  // Frames: 57 typing delays (27 letters twice, 3 spaces once), the 1000 ms
  // pause, 40 collapse steps, 7 twinkles, the last 500 ms.
  ASSERT_EQ(rec.frames.size(), 57u + 1 + 40 + 7 + 1);
  auto durationOf = [&](std::size_t i) {
    int64_t end = i + 1 < rec.frames.size() ? rec.frames[i + 1].ms : clock.nowMs;
    return end - rec.frames[i].ms;
  };

  const Frame& typed = rec.frames[57];
  EXPECT_EQ(durationOf(57), 1000);
  const std::string thanks = "Thanks For Using Pellrow-VELK!";
  std::string row12;
  for (int c = 26; c < 56; ++c) row12.push_back(static_cast<char>(typed.Char(c, 12)));
  EXPECT_EQ(row12, thanks);
  for (int c = 26; c < 56; ++c)
    EXPECT_EQ(typed.Attr(c, 12), thanks[static_cast<std::size_t>(c - 26)] == ' ' ? 0x87 : 0x0F) << c;
  EXPECT_EQ(typed.Char(25, 12), ' ');  // the screen was cleared first
  EXPECT_EQ(typed.Char(1, 1), ' ');
  EXPECT_EQ(typed.column, 56);

  // After the first collapse step: the rule over 2..76 in white, both ends gone.
  const Frame& rule = rec.frames[58];
  EXPECT_EQ(durationOf(58), 15);
  EXPECT_EQ(rule.Char(1, 12), ' ');
  EXPECT_EQ(rule.Attr(1, 12), 0x08);
  for (int c = 2; c <= 76; ++c) {
    EXPECT_EQ(rule.Char(c, 12), 0xC4) << c;
    EXPECT_EQ(rule.Attr(c, 12), 0x0F) << c;
  }
  EXPECT_EQ(rule.Char(80, 12), ' ');
  EXPECT_EQ(rule.Attr(80, 12), 0x08);  // flashed over, then blanked in dark grey
  // After step k the columns 1..k and 81-k..80 are blank.
  const Frame& mid = rec.frames[58 + 19];
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(mid.Char(c, 12), (c <= 20 || c >= 61) ? ' ' : 0xC4) << c;

  // The twinkle at 41,12, where the cursor stood after the collapse.
  const uint8_t colours[] = {8, 7, 15, 15, 7, 8, 7};
  const int64_t delays[] = {80, 80, 80, 40, 40, 40, 40};
  for (std::size_t k = 0; k < 7; ++k) {
    const Frame& f = rec.frames[98 + k];
    EXPECT_EQ(f.Char(41, 12), 0xF9) << k;
    EXPECT_EQ(f.Attr(41, 12), colours[k]) << k;
    EXPECT_EQ(f.column, 42) << k;
    EXPECT_EQ(durationOf(98 + k), delays[k]) << k;
  }
  EXPECT_EQ(durationOf(105), 500);
  for (int c = 1; c <= 80; ++c)
    if (c != 41) {
      EXPECT_EQ(ConCharAt(c, 12), ' ') << c;
    }
  EXPECT_EQ(ConColumn(), 69);
  EXPECT_EQ(ConRow(), 24);
}

TEST_F(DocviewTest, LocalSparkleLeavesTheBulletInTheTextColourOnly) {
  conAttr = 0x1F;
  LocalSparkle(12, 33, 5, 6);
  EXPECT_EQ(ConCharAt(5, 6), 0xF9);
  EXPECT_EQ(ConAttrAt(5, 6), 0x1C);  // the background stays
  ASSERT_EQ(rec.frames.size(), 1u);
  EXPECT_EQ(rec.frames[0].Char(5, 6), 0xF9);
  EXPECT_EQ(clock.sleptMs, 33);
  EXPECT_EQ(ConColumn(), 6);
}

// The build step that makes the image from the marked-up manual.
class DocImageBuildStep : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("velk_docimage_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs the generator on source; returns its exit status, its messages in *err.
  int Run(const std::string& source, std::string* err) {
    std::ofstream(dir / "manual.txt", std::ios::binary) << source;
    std::string cmd = RunnerShellCommand(std::string(VELK_BUILD_DIR) + "/make_docimage") + " " +
                      (dir / "manual.txt").string() + " " + (dir / "out.cpp").string() + " 2>" +
                      (dir / "err.txt").string();
    int status = std::system(cmd.c_str());
    std::ifstream e(dir / "err.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    *err = ss.str();
    return status;
  }
  // The bytes of the generated table.
  std::vector<int> Table() {
    std::ifstream in(dir / "out.cpp");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> bytes;
    for (std::size_t i = text.find('{'); (i = text.find("0x", i)) != std::string::npos; i += 2)
      bytes.push_back(std::stoi(text.substr(i + 2, 2), nullptr, 16));
    return bytes;
  }
  static std::string Rows(int n, const std::string& row = "") {
    std::string s;
    for (int i = 0; i < n; ++i) s += row + "\n";
    return s;
  }
};

TEST_F(DocImageBuildStep, MarkupBecomesCellsAndEveryRowIs80Wide) {
  std::string err;
  std::string source =
      "%% a comment makes no row\n"
      "{1E}A{rep 3 ─}{{B{fill ░}\n"
      "  ██ é\r\n" +
      Rows(136, "x");
  ASSERT_EQ(Run(source, &err), 0) << err;
  std::vector<int> t = Table();
  ASSERT_EQ(t.size(), 22080u);
  std::vector<int> row0 = {'A', 0x1E, 0xC4, 0x1E, 0xC4, 0x1E, 0xC4, 0x1E, '{', 0x1E, 'B', 0x1E, 0xB0, 0x1E};
  EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 14), row0);
  EXPECT_EQ(t[158], 0xB0);  // filled to column 80
  EXPECT_EQ(t[159], 0x1E);
  // The next row starts white on black again; CR LF line ends are fine.
  std::vector<int> row1 = {' ', 0x0F, ' ', 0x0F, 0xDB, 0x0F, 0xDB, 0x0F, ' ', 0x0F, 0x82, 0x0F, ' ', 0x0F};
  EXPECT_EQ(std::vector<int>(t.begin() + 160, t.begin() + 174), row1);
  EXPECT_EQ(t[160 * 137], 'x');
}

TEST_F(DocImageBuildStep, AnythingButExactly138By80FailsTheBuild) {
  struct Case {
    const char* name;
    std::string source;
    const char* message;
  } cases[] = {
      {"137 rows", Rows(137), "137 rows"},
      {"139 rows", Rows(139), "more than 138 rows"},
      {"81 cells", std::string(81, 'x') + "\n" + Rows(137), "wider than 80"},
      {"repeats past 80", "{rep 50 x}{rep 31 x}\n" + Rows(137), "wider than 80"},
      {"no CP437 glyph", "\xE2\x82\xAC\n" + Rows(137), "U+20AC"},
      {"a tab", "\tx\n" + Rows(137), "tab"},
      {"unknown tag", "{bold}\n" + Rows(137), "unknown tag"},
      {"unclosed tag", "{0F\n" + Rows(137), "without its"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "out.cpp");
    std::string err;
    EXPECT_NE(Run(c.source, &err), 0);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));  // no table left behind
  }
}

// The real velkdocs on a pseudo-terminal, its screen read by libvterm.
class VelkdocsOnPty : public ::testing::Test {
 protected:
  std::unique_ptr<PtyProgram> pty;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string raw;  // every byte the program wrote
  bool cursorVisible = true;
  bool exited = false;
  int status = 0;

  // The screen as it stood when the cursor first reached 69,24 with the dot
  // shown at 41,12 (the last frame; what a terminal does when given back may
  // follow in the same read).
  std::vector<std::string> endFrame;

  static int OnMoveCursor(VTermPos pos, VTermPos, int, void* user) {
    auto* self = static_cast<VelkdocsOnPty*>(user);
    if (self->endFrame.empty() && pos.row == 23 && pos.col == 68 && self->CharAt(11, 40) == 0x2219) {
      for (int r = 0; r < 25; ++r) self->endFrame.push_back(self->RowText(r));
    }
    return 1;
  }
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VelkdocsOnPty*>(user)->cursorVisible = val->boolean;
    return 1;
  }
  static void OnOutput(const char* s, size_t len, void* user) {
    // Keys and answers to the program's queries go back to it.
    static_cast<VelkdocsOnPty*>(user)->pty->Send(std::string(s, len));
  }

  void SetUp() override {
    std::string program = std::string(VELK_BUILD_DIR) + "/velkdocs";
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << "velkdocs is not built";
    vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, OnOutput, this);
    screen = vterm_obtain_screen(vt);
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = OnTermProp;
    callbacks.movecursor = OnMoveCursor;
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);

    pty = std::make_unique<PtyProgram>(
        PtyProgram::Start{.argv = {program}, .keepEnvironment = true, .inChild = [] {
                            ::setenv("TERM", "xterm-256color", 1);
                            ::setenv("LC_ALL", "C.UTF-8", 1);
                            ::unsetenv("VELK_CONSOLE");
                            ::unsetenv("NO_COLOR");
                          }});
    ASSERT_TRUE(pty->started()) << "no pty for velkdocs";
    pty->onOutput = [this](const char* bytes, std::size_t n) {
      raw.append(bytes, n);
      vterm_input_write(vt, bytes, n);
      vterm_screen_flush_damage(screen);
    };
  }

  void TearDown() override {
    if (pty) pty->Finish(0);
    if (vt) vterm_free(vt);
  }

  // Feeds the program's output to the terminal until done() holds, the program
  // has ended and its output is drained, or ms pass.
  bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pty->ReadUntil(done, 50);
      exited = exited || pty->Ended(&status);
      if (exited && pty->Closed()) break;
      if (pty->Closed()) ::usleep(10000);  // only its end is left
    }
    return done();
  }

  uint32_t CharAt(int row, int col) {  // 0-based
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    return cell.chars[0] ? cell.chars[0] : ' ';
  }
  std::string RowText(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) {
      uint32_t ch = CharAt(row, c);
      s.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    }
    return s;
  }
  // Screen row 2 and on show image rows from top on (plain characters compared).
  bool ShowsImage(int top) {
    for (int r = 0; r < 23; ++r)
      for (int c = 0; c < 80; ++c) {
        uint8_t ch = docImage[(top + r) * 160 + c * 2];
        if (ch < 0x80 && CharAt(r + 1, c) != ch) return false;
      }
    return true;
  }
  void Key(VTermKey key) { vterm_keyboard_key(vt, key, VTERM_MOD_NONE); }
  void Char(char c) { vterm_keyboard_unichar(vt, static_cast<uint32_t>(c), VTERM_MOD_NONE); }
};

TEST_F(VelkdocsOnPty, ReadScrollQuitAndSayGoodbye) {
  bool started =
      PumpUntil([&] { return RowText(0).find("Pellrow-VELK Sysop Manual") != std::string::npos; }, 10000);
  // A pty that velkdocs does not take for a terminal is the very fault to catch.
  ASSERT_TRUE(started) << (raw.find("no terminal to show the manual on") != std::string::npos
                               ? "velkdocs saw no terminal on the pty"
                               : "no title row")
                       << "; the program wrote: " << raw.substr(0, 400);
  ASSERT_TRUE(PumpUntil([&] { return ShowsImage(0); }, 3000));
  EXPECT_EQ(RowText(24),
            std::string(18, ' ') + "Keys: Up, Down, Page Up, Page Down, (Q)uit" + std::string(20, ' '));
  EXPECT_FALSE(cursorVisible);

  struct Step {
    std::function<void()> press;
    int top;
  } steps[] = {
      {[&] { Key(VTERM_KEY_DOWN); }, 1}, {[&] { Key(VTERM_KEY_PAGEDOWN); }, 23}, {[&] { Char('Q'); }, 45},
      {[&] { Key(VTERM_KEY_UP); }, 44},  {[&] { Key(VTERM_KEY_PAGEUP); }, 22},
  };
  for (const Step& s : steps) {
    s.press();
    EXPECT_TRUE(PumpUntil([&] { return ShowsImage(s.top); }, 3000)) << "top row " << s.top;
  }

  Char('q');
  EXPECT_TRUE(
      PumpUntil([&] { return RowText(11).substr(25, 30) == "Thanks For Using Pellrow-VELK!"; }, 10000));
  // The dot twinkles where the rule vanished; the cursor ends at 69,24, shown.
  PumpUntil([&] { return exited; }, 15000);
  ASSERT_TRUE(exited) << "velkdocs did not end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_FALSE(endFrame.empty()) << "the cursor never stood at 69,24 beside the dot at 41,12";
  for (int r = 0; r < 25; ++r) {
    std::string blank(80, ' ');
    if (r == 11) blank[40] = '?';  // the dot, U+2219
    EXPECT_EQ(endFrame[static_cast<std::size_t>(r)], blank) << "row " << r + 1;
  }
  EXPECT_TRUE(cursorVisible);
}

}  // namespace

namespace {

// Alt-F10 at the local terminal (scan code 71h) ends the viewer as q does.
TEST_F(VelkdocsOnPty, AltF10Ends) {
  ASSERT_TRUE(
      PumpUntil([&] { return RowText(0).find("Pellrow-VELK Sysop Manual") != std::string::npos; }, 10000))
      << raw.substr(0, 400);
  vterm_keyboard_key(vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), VTERM_MOD_ALT);
  EXPECT_TRUE(
      PumpUntil([&] { return RowText(11).substr(25, 30) == "Thanks For Using Pellrow-VELK!"; }, 10000));
}

}  // namespace
