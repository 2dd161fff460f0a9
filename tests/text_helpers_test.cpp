/*
 * Pins down the edge cases of the bounded texts and the helpers built on them. Text that exceeds
 * its capacity is cut without an error, and a number that can't be parsed comes back as 0. Results
 * go through S, which copies the whole view into a std::string so that gtest can compare and print
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "doorkit/text_helpers.h"

namespace {

std::string S(const Text255& t) { return std::string(t.sv()); }

TEST(BoundedText, AssignmentAndConcatenationCutToCapacity) {
  Text35 name = "A name that is much longer than thirty-five characters";
  EXPECT_EQ(name.size(), 35u);
  EXPECT_EQ(std::string(name.sv()), "A name that is much longer than thi");
  Text255 long1 = RepeatStr(200, "x");
  // 200 + 200 characters are cut to 255.
  Text255 joined = long1 + long1;
  EXPECT_EQ(joined.size(), 255u);
  BoundedText<5> small = "ab";
  small += "cdefg";
  EXPECT_EQ(std::string(small.sv()), "abcde");
  // The explicit length of 3 takes the NUL in as an ordinary character.
  Text255 withNul(TextView("a\0b", 3));
  EXPECT_EQ(withNul.size(), 3u);
  EXPECT_EQ(withNul[1], 0);
}

TEST(TextHelpers, RepeatAndPad) {
  EXPECT_EQ(S(RepeatStr(3, "ab")), "ababab");
  EXPECT_EQ(S(RepeatStr(0, "ab")), "");
  EXPECT_EQ(S(RepeatStr(-4, "ab")), "");
  EXPECT_EQ(S(PadRight("ab", 5)), "ab   ");
  // Padding never shortens: a text already wider than the field stays whole.
  EXPECT_EQ(S(PadRight("abcdef", 3)), "abcdef");
}

TEST(TextHelpers, UpperAndLowerTouchOnlyAsciiLetters) {
  // The punctuation borders the letter ranges: @ and [ enclose A to Z, ` and { enclose a to z.
  EXPECT_EQ(S(UpperStr("abc xyz {`@[}")), "ABC XYZ {`@[}");
  EXPECT_EQ(S(LowerStr("ABC XYZ \x80\x9A")), "abc xyz \x80\x9A");
}

TEST(TextHelpers, ProperCaseSeparators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"o'brien", "O'Brien"},        // apostrophe (27h) separates
      {"mary-jane", "Mary-Jane"},    // 2Dh
      {"a/b", "A/B"},                // 2Fh, the last of the first range
      {"4th street", "4th Street"},  // a digit does not separate
      {"x:y@z", "X:Y@Z"},            // 3Ah and 40h
      {"a[b`c", "A[B`C"},            // 5Bh and 60h
      {"a{b}c", "A{B}C"},            // 7Bh and 7Dh
      {"a~b", "A~b"},                // the tilde does not
      {"a\x7F"
       "b",
       "A\x7F"
       "b"},             // nor DEL
      {"a\tb", "A\tb"},  // nor a control character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(S(ProperCase(c.in)), c.out) << c.in;
}

TEST(TextHelpers, IntToStrAndTwoDigits) {
  EXPECT_EQ(S(IntToStr(0)), "0");
  EXPECT_EQ(S(IntToStr(-42)), "-42");
  // The minimum has no positive counterpart in 32 bits, so negating it first would overflow.
  EXPECT_EQ(S(IntToStr(INT32_MIN)), "-2147483648");
  EXPECT_EQ(S(IntToStr(INT32_MAX)), "2147483647");
  EXPECT_EQ(S(TwoDigits(5)), "05");
  // The minus sign counts towards the two characters, so no zero is added.
  EXPECT_EQ(S(TwoDigits(-5)), "-5");
  EXPECT_EQ(S(TwoDigits(123)), "123");
  EXPECT_EQ(S(TwoDigits(0)), "00");
}

// A result of 0 can mean zero or failure, so a caller can't tell "0" from "12a". Values beyond 32
// bits give 0 instead of wrapping, in hex too: $80000000 is not INT32_MIN.
TEST(TextHelpers, StrToInt) {
  struct Case {
    const char* in;
    int32_t out;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"42", 42},
      {"  42", 42},
      {"42 ", 0},  // a trailing space makes the number 0
      {"+7", 7},
      {"-7", -7},
      {"+", 0},
      {"-", 0},
      {"$FF", 255},
      {"$ff", 255},
      {"$", 0},
      {"$G", 0},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 0},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", 0},
      {"99999999999999999999", 0},
      {"12a", 0},
      {"1 2", 0},
      {"0042", 42},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
