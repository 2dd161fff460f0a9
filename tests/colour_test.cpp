// Colour control: the caller's sequences in ANSI and AVATAR, and what curFore,
// curBack, ansiBlink and the local attribute become.
#include <gtest/gtest.h>

#include <string>

#include "kit_fixture.h"

namespace {

// Checks the colour calls at both ends of a session: the bytes sent to the caller, collected in
// line.sent, and the state left in SessionState and conAttr. All tests but the last open a session
// through Remote with one emulation. Colour state carries over from call to call, so the order of
// calls inside a test decides the bytes expected.
class ColourTest : public KitTest {
 protected:
  void Remote(uint8_t emulation) { OpenSession(2400, emulation); }
  // The bytes one call sends.
  std::string Sends(uint8_t attr) {
    line.sent.clear();
    DoorSetColor(attr);
    return line.sent;
  }
};

// One step of a run of colour calls: what goes out and the state it leaves.
struct Step {
  uint8_t attr;
  const char* sent;
  // curFore carries blink as an added 128, so 0x8E is kept as 14 + 128 = 142 with background 0.
  uint8_t curFore, curBack, conAttr;
  bool blink;
};

TEST_F(ColourTest, AnsiSequenceFromTheStart) {
  Remote(EmuAnsi);
  // The rows run in order on one session, each starting from the state of the row before. 0x1F
  // after 0x0F sends just the background, as the foreground is still 15; 0x0E after 0x8E needs a
  // leading 0, since only a reset ends the blink.
  const Step steps[] = {
      {0x0F, "\x1B[1;37;40m", 15, 0, 0x0F, false},   {0x1F, "\x1B[44m", 15, 1, 0x1F, false},
      {0x8E, "\x1B[1;33;40;5m", 142, 0, 0x8E, true}, {0x0E, "\x1B[0;1;33;40m", 14, 0, 0x0E, false},
      {0x07, "\x1B[0;40m", 7, 0, 0x07, false},       {0x07, "\x1B[40m", 7, 0, 0x07, false},
      {0xCB, "\x1B[1;36;41;5m", 139, 4, 0xCB, true}, {0xCB, "\x1B[0;1;36;41;5m", 139, 4, 0xCB, true},
      {0x70, "\x1B[0;0;30;47m", 0, 7, 0x70, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Sends(s.attr), s.sent) << int{s.attr};
    EXPECT_EQ(SessionState.curFore, s.curFore) << int{s.attr};
    EXPECT_EQ(SessionState.curBack, s.curBack) << int{s.attr};
    EXPECT_EQ(conAttr, s.conAttr) << int{s.attr};
    EXPECT_EQ(SessionState.ansiBlink, s.blink) << int{s.attr};
    EXPECT_EQ(SessionState.lastError, ErrNone);
  }
}

TEST_F(ColourTest, FirstColourWithBlackForegroundSendsNoForeground) {
  // The foreground starts as 0, so black counts as unchanged.
  Remote(EmuAnsi);
  EXPECT_EQ(Sends(0x10), "\x1B[44m");
}

TEST_F(ColourTest, AttributeOneTwentyEightIsNotBlink) {
  Remote(EmuAnsi);
  EXPECT_EQ(Sends(0x80), "\x1B[m");
  EXPECT_EQ(SessionState.curBack, 8);
  EXPECT_EQ(conAttr, 0x80);
  EXPECT_FALSE(SessionState.ansiBlink);
  // Moves the foreground off 0, so that the next 0x80 has to send 30 for black.
  Sends(0x05);
  EXPECT_EQ(Sends(0x80), "\x1B[0;30;m");
  EXPECT_EQ(SessionState.curFore, 0);
}

TEST_F(ColourTest, BackgroundKeepsTheForegroundLastSent) {
  Remote(EmuAnsi);
  DoorSetColor(0x0E);
  line.sent.clear();
  DoorSetBack(1);
  EXPECT_EQ(line.sent, "\x1B[44m");
  EXPECT_EQ(conAttr, 0x1E);
  DoorSetColor(0x8E);
  line.sent.clear();
  DoorSetBack(1);
  // The kept foreground includes its blink: 142 + 1 * 16 = 158, which is 0x9E.
  EXPECT_EQ(conAttr, 0x9E);
  EXPECT_EQ(line.sent, "\x1B[0;1;33;44;5m");
  EXPECT_TRUE(SessionState.ansiBlink);
}

TEST_F(ColourTest, ForegroundAloneSetsABlackBackground) {
  Remote(EmuAnsi);
  DoorSetColor(0x1F);
  line.sent.clear();
  DoorSetFore(12);
  EXPECT_EQ(line.sent, "\x1B[1;31;40m");
  EXPECT_EQ(conAttr, 0x0C);
}

TEST_F(ColourTest, Avatar) {
  Remote(EmuAvatar);
  // The attribute goes out without its top bit, 0x9C as 0x1C, and blink follows as its own
  // command, 0x16 0x02.
  EXPECT_EQ(Sends(0x9C), "\x16\x01\x1C\x16\x02");
  EXPECT_EQ(SessionState.curFore, 0x8C);
  EXPECT_EQ(SessionState.curBack, 1);
  EXPECT_EQ(conAttr, 0x9C);
  EXPECT_TRUE(SessionState.ansiBlink);
  EXPECT_EQ(Sends(0x1F), "\x16\x01\x1F");  // every call sends, changed or not
  EXPECT_EQ(Sends(0x1F), "\x16\x01\x1F");
  EXPECT_FALSE(SessionState.ansiBlink);
  EXPECT_EQ(Sends(0x80), "\x16\x01\x80");
  EXPECT_EQ(SessionState.curBack, 8);
  // The length is given because the attribute byte is itself a NUL, which would end a plain
  // literal.
  EXPECT_EQ(Sends(0x00), std::string("\x16\x01\0", 3));
  EXPECT_EQ(SessionState.lastError, ErrNone);
}

TEST_F(ColourTest, TtySendsNothingAndKeepsTheLocalColourByDefault) {
  Remote(EmuTty);
  for (bool plain : {true, false}) {
    SessionState.ttyLocalPlain = plain;
    // Reset on each pass, or the second would start from the first one's colour.
    conAttr = 0x07;
    EXPECT_EQ(Sends(0x8E), "");
    EXPECT_EQ(SessionState.lastError, ErrEmulation);
    EXPECT_EQ(conAttr, plain ? 0x07 : 0x8E);
    EXPECT_EQ(SessionState.curFore, 0);
    EXPECT_FALSE(SessionState.ansiBlink);
  }
}

TEST_F(ColourTest, OtherEmulationDoesNothing) {
  Remote(3);
  conAttr = 0x07;
  EXPECT_EQ(Sends(0x1F), "");
  EXPECT_EQ(SessionState.lastError, ErrNone);
  EXPECT_EQ(conAttr, 0x07);
}

TEST_F(ColourTest, NothingChangesWithoutASession) {
  DoorInit();
  // With ANSI set by hand, the refusal can come only from the session not being open.
  SessionState.emulation = EmuAnsi;
  DoorSetColor(0x1F);
  EXPECT_EQ(SessionState.lastError, ErrNotOpen);
  EXPECT_EQ(conAttr, 0x07);
  EXPECT_EQ(SessionState.curBack, 0);
}

}  // namespace
