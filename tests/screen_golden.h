// Whole screens against golden files: the 80 x 25 cells of the local console,
// characters and attributes, compared with tests/golden/screens/NAME.screen.
// With VELK_UPDATE_GOLDENS set (scripts/pictures sets it) the comparison writes
// the golden instead, and for the documented screens their characters to
// docs/screens/NAME.txt.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The console's cells now, 2 bytes a cell as ConCellsInPlace gives them.
std::string ConsoleCells();

// The golden form of cells: 25 rows of characters (CP437 as UTF-8), then 25
// rows of foreground digits and 25 of background digits (hex, one a cell).
std::string ScreenText(const std::string& cells);

// Passes when cells are the golden named name; otherwise names each differing
// row with its characters and colours, expected and actual.
enum class Documented : bool { No, Yes };
::testing::AssertionResult ScreenIsGolden(const std::string& name, const std::string& cells,
                                          Documented documented = Documented::No);
