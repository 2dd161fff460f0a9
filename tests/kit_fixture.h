// The fixture that resets the world: a fresh SessionState, a reset console, and
// the fake line, terminal and clock attached; exits are caught, not taken.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "runtime/process.h"
#include "doorkit/dos_services.h"
#include "doorkit/doorkit.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_line.h"
#include "fakes/fake_terminal.h"

// Thrown by the test exit handler in place of ending the process.
struct ExitCalled {
  int code;
};

class KitTest : public ::testing::Test {
 protected:
  FakeLine line;
  FakeTerminal term;
  FakeClock clock;

  void SetUp() override;
  void TearDown() override;

  // DoorInit, then a session opened as the arguments say (local by default).
  void OpenSession(int32_t baud = 0, uint8_t emulation = EmuAnsi, uint8_t statusRow = 25,
                   int32_t seconds = 3600);
  // Characters of a screen row (1-based), 80 of them.
  static std::string Row(int row);
  // Characters from column to column + n - 1 on row.
  static std::string Cells(int column, int row, int n);
  // Attributes from column to column + n - 1 on row, all equal to attr.
  static bool AttrsAre(int column, int row, int n, uint8_t attr);
};

// Runs statement, which must end the process; checks the exit code.
#define EXPECT_EXIT_WITH(statement, expected)                           \
  do {                                                                  \
    bool exited_ = false;                                               \
    try {                                                               \
      statement;                                                        \
    } catch (const ExitCalled& e) {                                     \
      exited_ = true;                                                   \
      EXPECT_EQ(e.code, (expected));                                    \
    }                                                                   \
    EXPECT_TRUE(exited_) << "expected the process to end: " #statement; \
  } while (0)
