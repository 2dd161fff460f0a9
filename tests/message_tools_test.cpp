// --show's line for a plain copy larger than any save writes: the size it
// gives is the file's own, also past what a 32-bit long holds (armhf).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/message_tools.h"

namespace {

TEST(PlainCopyTooLarge, GivesTheTrueSizePastTwoGibibytes) {
  const struct {
    int64_t bytes;
    const char* says;
  } rows[] = {
      {4876, "4876"},
      {int64_t{1} << 31, "2147483648"},
      {int64_t{4} << 30, "4294967296"},
      {(int64_t{1} << 40) + 7, "1099511627783"},
  };
  for (const auto& r : rows) {
    char out[600];
    PlainCopyTooLarge("T:\\VELK.ASC (/t/VELK.ASC)", r.bytes, out, sizeof out);
    EXPECT_EQ(std::string(out), std::string("T:\\VELK.ASC (/t/VELK.ASC) is ") + r.says +
                                    " bytes, more than any save writes (4875): not shown; velkdoor --clear "
                                    "takes it down");
  }
}

}  // namespace
