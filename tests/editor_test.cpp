// The message editor: the caller's keys in, the echo, the screen, the committed
// lines and the saved message out.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_record.h"
#include "kit_fixture.h"

namespace {

const std::string kEsc = "\x1B";
const std::string kBar = "\xC4";

// The prompt of line n as it stands on the screen.
std::string Prompt(int n) { return "[" + std::to_string(n) + "]" + (n < 10 ? kBar + kBar : kBar) + "> "; }

// n copies of the letter for word i ("aaaa", "bbbb", ...).
std::string Word(int i, int n = 10) { return std::string(n, static_cast<char>('a' + i)); }

// Five ten-letter words, each followed by a space: 55 characters, the last
// space at column 62, the cursor at column 63.
std::string FiveWords() {
  std::string s;
  for (int i = 0; i < 5; ++i) s += Word(i) + " ";
  return s;
}

// Nine short lines, each ended with Enter.
std::string NineLines() {
  std::string s;
  for (int i = 1; i <= 9; ++i) s += "line" + std::to_string(i) + "\r";
  return s;
}
std::vector<std::string> NineLinesText() {
  std::vector<std::string> v;
  for (int i = 1; i <= 9; ++i) v.push_back("line" + std::to_string(i));
  return v;
}
std::vector<std::string> Plus(std::vector<std::string> v, std::initializer_list<std::string> more) {
  v.insert(v.end(), more);
  return v;
}

// The caller's bytes without escape sequences: what the caller reads.
std::string Plain(const std::string& sent) {
  std::string out;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && !(sent[i] >= 0x40 && sent[i] <= 0x7E)) ++i;
      continue;
    }
    out.push_back(sent[i]);
  }
  return out;
}

// The caller's bytes without colour settings: cursor and erase sequences stay.
std::string WithoutColours(const std::string& sent) {
  std::string out;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < sent.size() && !(sent[j] >= 0x40 && sent[j] <= 0x7E)) ++j;
      if (j < sent.size() && sent[j] == 'm') {
        i = j;
        continue;
      }
    }
    out.push_back(sent[i]);
  }
  return out;
}

class EditorTest : public KitTest {
 protected:
  std::filesystem::path dir;
  // The screen as it stood when the editor began its one-second wait.
  std::vector<std::string> shot;
  std::vector<std::vector<uint8_t>> shotAttr;
  int64_t sleptAtOpen = 0;

  void SetUp() override {
    KitTest::SetUp();
    char tmpl[] = "/tmp/velk-editor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    DoorState.textFilesDir = (dir.string() + "/").c_str();
    OpenSession(2400);
    sleptAtOpen = clock.sleptMs;
    SessionState.userAlias = "Nightowl";
    SnapshotAtFirstSleep();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    KitTest::TearDown();
  }

  // With every key typed ahead the clock stands still until the editor's
  // one-second wait, so an event a millisecond on fires inside it.
  void SnapshotAtFirstSleep() {
    clock.At(clock.nowMs + 1, [this] {
      shot.clear();
      shotAttr.clear();
      for (int r = 1; r <= 25; ++r) {
        shot.push_back(Row(r));
        shotAttr.emplace_back();
        for (int c = 1; c <= 80; ++c) shotAttr.back().push_back(ConAttrAt(c, r));
      }
    });
  }

  // The editor's own waits, from here on (opening the session waits too).
  int64_t SleptSinceOpen() const { return clock.sleptMs - sleptAtOpen; }

  void Edit(const std::string& keys) {
    line.Type(keys);
    EditMessage();
  }
  // keys typed ahead; later typed once the editor has waited a moment (what
  // waits when the line limit ends the typing answers nothing).
  void Edit(const std::string& keys, const std::string& later) {
    clock.At(clock.nowMs + 200, [this, later] { line.Type(later); });
    Edit(keys);
  }

  // The committed entries, oldest first, empty ones left out: the message.
  static std::vector<std::string> Lines() {
    std::vector<std::string> v;
    for (int i = 11; i >= 1; --i)
      if (!DoorState.messageLines[i].empty()) v.emplace_back(DoorState.messageLines[i].sv());
    return v;
  }

  bool Saved() const { return std::filesystem::exists(dir / "VELK.ASC"); }
  // Lines of the plain copy.
  std::vector<std::string> SavedFile() const {
    std::ifstream in(dir / "VELK.ASC", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str(), cur;
    std::vector<std::string> v;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') {
        v.push_back(cur);
        cur.clear();
        ++i;
      } else {
        cur.push_back(all[i]);
      }
    }
    return v;
  }
  std::string SavedSignature() const {
    auto v = SavedFile();
    return v.size() > 4 ? v[4] : "";
  }
  // The message lines of the plain copy, without their indent.
  std::vector<std::string> SavedLines() const {
    auto v = SavedFile();
    std::vector<std::string> out;
    for (std::size_t i = 6; i < v.size() && !v[i].empty(); ++i) out.push_back(v[i].substr(4));
    return out;
  }
};

// --- the screen: help line, prompts, questions, and the menu after them.

TEST_F(EditorTest, HelpLineAndPrompts) {
  Edit("hi\r" + kEsc + "a");
  ASSERT_EQ(shot.size(), 25u);
  EXPECT_EQ(shot[0] + shot[1].substr(0, 34),
            "Press ESC To Save, Blank lines only possible with a space on them, ie to get a  blank line, "
            "press SPACE then ENTER");
  EXPECT_EQ(shot[2], std::string(80, ' '));
  EXPECT_EQ(shot[3], std::string(80, ' '));
  EXPECT_EQ(shot[4].substr(0, 9), Prompt(1) + "hi");
  EXPECT_EQ(shot[5].substr(0, 7), Prompt(2));
  EXPECT_EQ(shot[19].substr(29, 20), " Aborting Message   ");
  // The caller reads the same, with the prompt of line 1 after two line ends.
  const std::string plain = Plain(line.sent);
  EXPECT_NE(plain.find("then ENTER\r\n\r\n\r\n" + Prompt(1) + "hi\r\n" + Prompt(2)), std::string::npos);
}

TEST_F(EditorTest, PromptColours) {
  // "[" 12, the number 7, "]" 12, the bars 3, "> " 11.
  const uint8_t want[7] = {12, 7, 12, 3, 3, 11, 11};
  line.sent.clear();
  DoorState.lineNumber = 0;
  ConGoto(1, 5);
  NextLinePrompt();
  for (int c = 0; c < 7; ++c) EXPECT_EQ(ConAttrAt(c + 1, 6), want[c]) << "column " << c + 1;
  EXPECT_EQ(conAttr, 4);
  DoorState.lineNumber = 9;
  NextLinePrompt();
  EXPECT_EQ(Cells(1, 7, 7), Prompt(10));
  EXPECT_EQ(ConColumn(), 8);
  DoorState.lineNumber = 10;
  line.sent.clear();
  NextLinePrompt();
  EXPECT_EQ(DoorState.lineNumber, 11);
  EXPECT_EQ(line.sent, "");  // no new line, no prompt
}

TEST_F(EditorTest, SaveQuestionsAndTheirBytes) {
  Edit("hi" + kEsc + "sn");
  const std::string sent = WithoutColours(line.sent);
  // From column 50 the 49 cells that are there are erased: no backspace is
  // sent at column 1.
  const std::string bs49(49, '\b');
  const std::string question = "\x1B[20;30H[(S)ave -=- (A)bort]" + bs49 + std::string(49, ' ') + bs49 +
                               "Do you wish to use your (N)ame, (H)andle, or remain (A)nnonymous [N/H/A]? "
                               "\x1B[20;1H\x1B[K\x1B[20;30H   Saving Message";
  EXPECT_NE(sent.find(question), std::string::npos) << sent;
  EXPECT_EQ(shot[19], std::string(29, ' ') + "   Saving Message" + std::string(34, ' '));
  EXPECT_EQ(SleptSinceOpen(), 1000);
}

TEST_F(EditorTest, AbortBytesAndFilesLeftAlone) {
  Edit("hello" + kEsc + "A");
  const std::string bs20(20, '\b');
  EXPECT_NE(WithoutColours(line.sent).find("[(S)ave -=- (A)bort]" + bs20 + std::string(20, ' ') + bs20 +
                                           " Aborting Message"),
            std::string::npos);
  EXPECT_FALSE(Saved());
  EXPECT_EQ(SleptSinceOpen(), 1000);
}

TEST_F(EditorTest, EchoAndHelpLineColouredByClass) {
  Edit("Ab1[ x" + kEsc + "a");
  // Typed keys through the menu text writer; a space in the typing colour.
  const uint8_t want[6] = {3, 15, 4, 13, 15, 15};
  EXPECT_EQ(shot[4].substr(7, 6), "Ab1[ x");
  for (int c = 0; c < 6; ++c) EXPECT_EQ(shotAttr[4][7 + c], want[c]) << "column " << 8 + c;
  // "Press": P cyan, the small letters white, the space red.
  EXPECT_EQ(shotAttr[0][0], 3);
  EXPECT_EQ(shotAttr[0][1], 15);
  EXPECT_EQ(shotAttr[0][5], 4);
}

TEST_F(EditorTest, MenuRedrawnAfterwards) {
  Edit("hi" + kEsc + "a");
  EXPECT_EQ(Cells(24, 10, 7), "\xC4\xFE R \xFE\xC4");
  EXPECT_EQ(ConAttrAt(1, 1), 15);  // the star rows in white
  EXPECT_EQ(ConColumn(), 27);
  EXPECT_EQ(ConRow(), 14);
}

// --- typing: the wrap cases, the line limit, backspace, control characters.

struct TypingCase {
  const char* name;
  std::string keys;  // up to the end of the typing; "sa" follows
  std::vector<std::string> lines;
  bool checkScreen = true;  // each line stands after its prompt, the rest of the row blank
};
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypingTest : public EditorTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, CommitsTheLinesAndShowsThem) {
  const TypingCase& c = GetParam();
  std::string keys = c.keys;
  // The line limit itself ends the typing, and what waits then is dropped;
  // otherwise ESC does, and the answers typed ahead count.
  if (c.lines.size() < 10)
    Edit(keys + kEsc + "sa");
  else
    Edit(keys, "sa");
  EXPECT_EQ(Lines(), c.lines);
  ASSERT_EQ(shot.size(), 25u);
  if (!c.checkScreen) return;
  for (std::size_t k = 1; k <= c.lines.size() && k <= 10; ++k) {
    std::string text = Prompt(static_cast<int>(k)) + c.lines[k - 1];
    text.resize(80, ' ');
    EXPECT_EQ(shot[3 + k], text) << "row " << 4 + k;
  }
  // The word a wrap carries from the tenth line stands under it, at the text
  // column, as the eleventh line it is stored as.
  if (c.lines.size() == 11) {
    std::string text = std::string(7, ' ') + c.lines[10];
    text.resize(80, ' ');
    EXPECT_EQ(shot[14], text) << "row 15";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Editor, TypingTest,
    ::testing::Values(
        TypingCase{"SixtySixLettersWithoutASpace", std::string(65, 'x') + "y", {std::string(65, 'x'), "y"}},
        TypingCase{
            "WordCarriedAtColumn73", FiveWords() + Word(5) + "k", {FiveWords().substr(0, 54), Word(5) + "k"}},
        TypingCase{"SpaceAtColumn72CarriesTheWord",
                   FiveWords() + Word(5, 9) + " g",
                   {FiveWords().substr(0, 54), Word(5, 9) + " g"}},
        TypingCase{"SpaceAtColumn73CarriesTheWord",
                   FiveWords() + Word(5) + " g",
                   {FiveWords().substr(0, 54), Word(5) + " g"}},
        TypingCase{
            "SpaceAtColumn72WithoutWrapPoint", std::string(64, 'x') + " g", {std::string(64, 'x'), " g"}},
        TypingCase{"SpaceBeforeColumn20IsNoWrapPoint",
                   "ab " + std::string(61, 'x') + " g",
                   {"ab " + std::string(61, 'x'), " g"}},
        // The carried word's space, at column 28, is the next wrap point.
        TypingCase{"WrapAfterACarriedWord",
                   FiveWords().substr(0, 44) + Word(4, 20) + " " + Word(6, 44) + "z",
                   {FiveWords().substr(0, 43), Word(4, 20), Word(6, 44) + "z"}},
        TypingCase{"BackspaceAtFirstColumnDoesNothing", "\b\bab\bc", {"ac"}},
        TypingCase{"BackspaceNeverReturnsToAnEarlierLine", "one\r\b\b\btwo", {"one", "two"}},
        // 12 letters, a space, two backspaces, 54 x and a y: 54 x's are kept,
        // not 55, for the wrap point went with the space.
        TypingCase{"BackspaceOverTheWrapPoint",
                   std::string(12, 'L') + " \b\b" + std::string(54, 'x') + "y",
                   {std::string(11, 'L') + std::string(54, 'x'), "y"}},
        // Control characters and the 8-bit CSI type nothing, wherever they come.
        TypingCase{"ControlCharactersTypeNothing",
                   "a\x01\x1A\x07\x0A\x0C\x0E\x0F\x05\x09\x9B"
                   "6nz",
                   {"a6nz"}},
        TypingCase{"ControlCharactersDoNotWrap", std::string(65, 'x') + "\x01\x0C", {std::string(65, 'x')}},
        // DEL is a backspace, as terminals send it today.
        TypingCase{"DelErases",
                   "abc\x7F\x7F"
                   "d",
                   {"ad"}},
        TypingCase{"DelAtTheFirstColumnDoesNothing",
                   "\x7F"
                   "ab\r\x7F"
                   "c",
                   {"ab", "c"}},
        TypingCase{"BlankLineNeedsASpace", "one\r\r \rtwo", {"one", " ", "two"}, false},
        TypingCase{"TenLinesByEnter", NineLines() + "line10\r", Plus(NineLinesText(), {"line10"})},
        // The tenth line filled to column 72: Enter still ends the typing.
        TypingCase{"FullTenthLineThenEnter", NineLines() + std::string(65, 'x') + "\r",
                   Plus(NineLinesText(), {std::string(65, 'x')})},
        TypingCase{"TenthLineWrappedByACharacter", NineLines() + FiveWords() + Word(5) + "k",
                   Plus(NineLinesText(), {FiveWords().substr(0, 54), Word(5) + "k"})},
        TypingCase{"TenthLineWrappedByASpaceWithoutWrapPoint", NineLines() + std::string(64, 'x') + " ",
                   Plus(NineLinesText(), {std::string(64, 'x'), " "})},
        TypingCase{"TenthLineWrappedByASpaceAtColumn73", NineLines() + FiveWords() + Word(5) + " ",
                   Plus(NineLinesText(), {FiveWords().substr(0, 54), Word(5) + " "})}),
    [](const ::testing::TestParamInfo<TypingCase>& p) { return p.param.name; });

TEST_F(EditorTest, TenLinesLeaveAnEmptyEntryAndSaveTenLines) {
  Edit(NineLines() + "line10\r", "sh");
  EXPECT_EQ(DoorState.messageLines[1], "");
  EXPECT_EQ(DoorState.messageLines[2], "line10");
  EXPECT_EQ(DoorState.messageLines[11], "line1");
  EXPECT_EQ(SavedLines(), Plus(NineLinesText(), {"line10"}));
  EXPECT_EQ(SavedSignature(), "Nightowl Blerts..");
}

// A paste that runs past the tenth line: the rest of it, on its way when the
// limit ended the typing, answers neither question (the "a" of a word was
// Abort, and the caller's ten lines were lost) nor the menu. A paste that
// comes a byte at a time, as over a modem, is dropped as well; keys typed
// after a pause answer as ever.
struct PasteCase {
  const char* name;
  bool callersLine;  // else the local keyboard
  int gapMs;         // 0: all of it waiting at once; else the paste's rest a byte at a time
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PasteTest : public EditorTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, WhatComesPastTheTenthLineAnswersNothing) {
  const PasteCase& c = GetParam();
  std::string paste, rest;
  for (int i = 1; i <= 15; ++i)
    (i <= 10 ? paste : rest) += "a line of the paste, number " + std::to_string(i) + "\r";
  rest += kEsc + "sa";  // even an answer in the paste answers nothing
  auto type = [this, &c](const std::string& keys) {
    if (c.callersLine) {
      line.Type(keys);
    } else {
      for (char k : keys) term.keys.push_back(static_cast<uint8_t>(k));
    }
  };
  if (c.gapMs == 0) {
    type(paste + rest);
  } else {
    type(paste);
    for (std::size_t i = 0; i < rest.size(); ++i)
      clock.At(clock.nowMs + static_cast<int64_t>(i + 1) * c.gapMs,
               [&type, k = rest.substr(i, 1)] { type(k); });
  }
  const int64_t pasteEnds = clock.nowMs + static_cast<int64_t>(rest.size()) * c.gapMs;
  clock.At(pasteEnds + 500, [&type] { type("sh"); });
  EditMessage();
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("a line of the paste, number " + std::to_string(i));
  EXPECT_EQ(SavedLines(), ten);
  EXPECT_EQ(SavedSignature(), "Nightowl Blerts..");
  EXPECT_TRUE(line.input.empty());
  EXPECT_TRUE(term.keys.empty());
  // Each byte of the paste's rest ends one wait, and the pause after it is
  // one wait of the whole gap (a wake-up that brought no byte waits the rest
  // of it): no sleeps in small steps, only the editor's closing second.
  const auto gaps = std::count(clock.inputWaitsMs.begin(), clock.inputWaitsMs.end(), 50);
  EXPECT_EQ(gaps, c.gapMs == 0 ? 1 : static_cast<long>(rest.size()) + 1);
  EXPECT_EQ(SleptSinceOpen(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Editor, PasteTest,
                         ::testing::Values(PasteCase{"AllWaitingOnTheLine", true, 0},
                                           PasteCase{"AByteEvery4msOnTheLine", true, 4},
                                           PasteCase{"AByteEvery33msOnTheLine", true, 33},
                                           PasteCase{"AllWaitingAtTheKeyboard", false, 0}),
                         [](const ::testing::TestParamInfo<PasteCase>& p) { return p.param.name; });

TEST_F(EditorTest, EchoOfTypedKeys) {
  // A control character echoes nothing; DEL erases as a backspace does.
  Edit("a\x01\x1B[Cb\x7F\bc" + kEsc + "a");
  EXPECT_NE(Plain(line.sent).find(Prompt(1) + "ab\b \b\b \bc"), std::string::npos);
}

TEST_F(EditorTest, EscWithNothingTypedSavesTheFrameOnly) {
  Edit(kEsc + "SA");
  EXPECT_EQ(DoorState.messageLines[1], "");  // the empty line at the cursor is an empty entry
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(SavedSignature(), "A Secret Admirer Blerts..");
  EXPECT_TRUE(SavedLines().empty());
}

struct AnswerCase {
  const char* name;
  std::string answers;
  bool saved;
  std::string signature;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerTest : public EditorTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, OnlyTheOfferedLettersAnswer) {
  Edit("msg" + kEsc + GetParam().answers);
  EXPECT_EQ(Saved(), GetParam().saved);
  if (GetParam().saved) {
    EXPECT_EQ(SavedSignature(), GetParam().signature);
    EXPECT_EQ(SavedLines(), std::vector<std::string>{"msg"});
  }
}

INSTANTIATE_TEST_SUITE_P(Editor, AnswerTest,
                         ::testing::Values(AnswerCase{"NameLower", "sn", true, "Joe Caller Blerts.."},
                                           AnswerCase{"HandleUpper", "SH", true, "Nightowl Blerts.."},
                                           AnswerCase{"Anonymous", "sa", true, "A Secret Admirer Blerts.."},
                                           AnswerCase{"OtherKeysIgnored",
                                                      "xq\r \x01Z" + kEsc + "s" + "xs\rz" + kEsc + "N", true,
                                                      "Joe Caller Blerts.."},
                                           AnswerCase{"AbortLower", "na", false, ""}),
                         [](const ::testing::TestParamInfo<AnswerCase>& p) { return p.param.name; });

TEST_F(EditorTest, AnswersAreNotEchoed) {
  Edit("msg" + kEsc + "xs" + "qh");
  const std::string plain = Plain(line.sent);
  const std::string question = "[N/H/A]? ";
  const std::size_t at = plain.find(question);
  ASSERT_NE(at, std::string::npos);
  const std::size_t s = plain.find("[(S)ave -=- (A)bort]");
  EXPECT_EQ(plain.substr(s + 20, 50), std::string(49, '\b') + " ");
  EXPECT_EQ(plain.substr(at + question.size(), 3), "   ");  // "   Saving Message" follows at once
}

// --- the mends.

// Characters that would not move the local cursor as a drawn character does
// (BEL beeps, LF goes down a row) type nothing, so the wraps after them break
// the lines where the caller sees them, and the erase at each wrap ends.
class CarriedWordTest : public EditorTest, public ::testing::WithParamInterface<char> {};

TEST_P(CarriedWordTest, EraseLoopsEnd) {
  const std::string odd(15, GetParam());
  // Space at column 20; then 15 odd characters and 51 b's up to column 72; a
  // space there carries the 66-character word; 13 c's reach column 73.
  Edit(std::string(12, 'a') + " " + odd + std::string(51, 'b') + " " + std::string(13, 'c') + "d" + kEsc +
       "sa");
  ASSERT_GE(Lines().size(), 3u);
  EXPECT_EQ(Lines().back(), std::string(13, 'c') + "d");
  EXPECT_EQ(Lines()[1].substr(Lines()[1].size() - 51), std::string(51, 'b'));
  for (const std::string& l : Lines()) EXPECT_EQ(l.find(GetParam()), std::string::npos) << l;
  EXPECT_TRUE(Saved());
}

INSTANTIATE_TEST_SUITE_P(Editor, CarriedWordTest, ::testing::Values('\x07', '\x0A'),
                         [](const ::testing::TestParamInfo<char>& p) {
                           return p.param == '\x07' ? std::string("Bell") : std::string("LineFeed");
                         });

TEST_F(EditorTest, EscAfterTheMinuteWarningKeepsTheLine) {
  SessionState.secondsLeft = 65;
  line.Type("hello");
  // The warning comes while the editor waits; then the caller presses ESC.
  clock.At(clock.nowMs + 10000, [this] { line.Type(kEsc + "sn"); });
  EditMessage();
  EXPECT_TRUE(SessionState.minuteWarned);
  EXPECT_NE(Plain(line.sent).find("hello\x07\x07\r\n* You have less then 1 minute left online!\r\n"),
            std::string::npos);
  EXPECT_EQ(Lines(), std::vector<std::string>{"hello"});
  EXPECT_EQ(SavedLines(), std::vector<std::string>{"hello"});
}

TEST_F(EditorTest, EscAtColumnOneWithNothingTypedStoresNothing) {
  SessionState.secondsLeft = 65;
  line.Type("hi\r");
  clock.At(clock.nowMs + 10000, [this] { line.Type(kEsc + "sn"); });
  EditMessage();
  EXPECT_EQ(Lines(), std::vector<std::string>{"hi"});
  EXPECT_EQ(DoorState.messageLines[1], "hi");  // no empty entry after the warning
}

// A caller's cursor or function key sends ESC and its sequence at once; the
// sequence answers neither question.
struct SequenceCase {
  const char* name;
  std::string typed;  // all at once
  std::string later;  // typed a second later
  std::string signature;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SequenceTest : public EditorTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, CursorKeysAnswerNothing) {
  line.Type(GetParam().typed);
  clock.At(clock.nowMs + 1000, [this] { line.Type(GetParam().later); });
  EditMessage();
  ASSERT_TRUE(Saved());
  EXPECT_EQ(SavedSignature(), GetParam().signature);
  EXPECT_EQ(SavedLines(), std::vector<std::string>{"hi"});
}

INSTANTIATE_TEST_SUITE_P(
    Editor, SequenceTest,
    ::testing::Values(
        // While typing, Up, Ctrl-Right, F1 (ESC O P), Delete and Shift-F3 (ESC O 2 R)
        // are dropped whole and the typing goes on; a lone ESC ends it.
        SequenceCase{"KeysWhileTyping", "h\x1B[A\x1B[1;5C\x1BOPi\x1B[3~\x1BO2R", "\x1Bsn",
                     "Joe Caller Blerts.."},
        // A byte that breaks off a sequence is a key of its own: here the ESC
        // that ends the typing.
        SequenceCase{"BrokenSequenceThenEsc", "hi\x1B[2\x1B", "sn", "Joe Caller Blerts.."},
        // At the Save/Abort question: Up, F4 (ESC O S), Ctrl-Up.
        SequenceCase{"KeysAtSaveAbort", "hi\x1B", "\x1B[A\x1BOS\x1B[1;5Asn", "Joe Caller Blerts.."},
        // At the sign-off question: Home (ESC [ H), Up, F1 (ESC O P).
        SequenceCase{"KeysAtSignOff", "hi\x1Bs", "\x1B[H\x1B[A\x1BOPn", "Joe Caller Blerts.."},
        // Typed ahead at once after a plain ESC, a letter still answers.
        SequenceCase{"TypeAheadAfterEsc", "hi\x1Bsh", "", "Nightowl Blerts.."}),
    [](const ::testing::TestParamInfo<SequenceCase>& p) { return p.param.name; });

// A sequence that comes in pieces, as a modem sends it a byte at a time or
// TCP splits it: each piece's time after the one before, and its bytes.
struct PiecesCase {
  const char* name;
  std::vector<std::pair<int, std::string>> pieces;
  bool saved;
  std::vector<std::string> lines;
};
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class PiecesTest : public EditorTest, public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(PiecesTest, ASequenceInPiecesIsStillOneKey) {
  int64_t at = clock.nowMs;
  for (const auto& [after, bytes] : GetParam().pieces) {
    at += after;
    clock.At(at, [this, text = bytes] { line.Type(text); });
  }
  EditMessage();
  EXPECT_EQ(Saved(), GetParam().saved);
  if (GetParam().saved) {
    EXPECT_EQ(SavedLines(), GetParam().lines);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Editor, PiecesTest,
    ::testing::Values(
        // Up at 2400 bps while typing: ESC, "[" and "A" 4 ms apart.
        PiecesCase{"UpByteByByte",
                   {{1000, "hi\x1B"}, {4, "["}, {4, "A"}, {1000, "x\x1B"}, {1000, "sn"}},
                   true,
                   {"hix"}},
        // Up at the Save/Abort question at 300 bps: 33 ms a byte; it must not
        // answer Abort.
        PiecesCase{"UpAtSaveAbortAt300Bps",
                   {{1000, "hi\x1B"}, {1000, "\x1B"}, {33, "["}, {33, "A"}, {1000, "sn"}},
                   true,
                   {"hi"}},
        // Delete split after its parameter: ESC [ 3, then ~.
        PiecesCase{
            "DeleteSplitInItsParameters", {{1000, "hi\x1B[3"}, {20, "~"}, {1000, "\x1Bsn"}}, true, {"hi"}},
        // A lone ESC, and an A a while later: the ESC ended the typing and A
        // answers Abort.
        PiecesCase{"EscThenALaterAborts", {{1000, "hi\x1B"}, {200, "A"}}, false, {}}),
    [](const ::testing::TestParamInfo<PiecesCase>& p) { return p.param.name; });

TEST_F(EditorTest, CursorKeyAtSaveAbortThenAbort) {
  line.Type("hi\x1B");
  clock.At(clock.nowMs + 1000, [this] { line.Type("\x1B[A"); });
  clock.At(clock.nowMs + 2000, [this] { line.Type("a"); });
  EditMessage();
  EXPECT_FALSE(Saved());
  EXPECT_NE(Plain(line.sent).find(" Aborting Message"), std::string::npos);
}

// --- local keys and the end of the visit.

TEST_F(EditorTest, LocalExtendedKeysTypeNothingButAnswerAsTheirSecondCode) {
  // Left, Right, Del and Up (scan codes K, M, S, H) type nothing; at the
  // Save/Abort question Del is an S and chooses Save; then N.
  term.keys = {kExtendedKey + 0x4B,
               kExtendedKey + 0x4D,
               'o',
               kExtendedKey + 0x53,
               kExtendedKey + 0x48,
               'k',
               0x1B,
               kExtendedKey + 0x53,
               'n'};
  EditMessage();
  EXPECT_EQ(Lines(), std::vector<std::string>{"ok"});
  EXPECT_EQ(SavedSignature(), "Joe Caller Blerts..");
}

TEST_F(EditorTest, CarrierLostWhileTypingStoresNothing) {
  line.Type("half a mess");
  clock.At(clock.nowMs + 5000, [this] { line.carrier = false; });
  EXPECT_EXIT_WITH(EditMessage(), 0);
  EXPECT_FALSE(Saved());
}

TEST_F(EditorTest, EachEditStartsEmpty) {
  Edit("first\rsecond" + kEsc + "sa");
  shot.clear();
  SnapshotAtFirstSleep();
  Edit("third" + kEsc + "sa");
  EXPECT_EQ(Lines(), std::vector<std::string>{"third"});
  EXPECT_EQ(DoorState.lineNumber, 1);
}

}  // namespace
