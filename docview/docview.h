// The documentation viewer: the built-in manual in a scrolling window, and its
// closing effects on the local console.
#pragma once

#include <cstdint>

// The manual: 138 rows of 80 cells, each a CP437 character and its attribute,
// laid out as rows of colour text video memory (row k at bytes 160k..160k+159).
// Generated at build time from docview/manual.txt.
constexpr int kDocRows = 138;
constexpr int kDocRowBytes = 160;
constexpr int kDocImageBytes = kDocRows * kDocRowBytes;  // 22080
extern const uint8_t docImage[kDocImageBytes];

// Screen rows 2 to 24 show the image; one row of a page stays in view.
constexpr int kDocVisibleRows = 23;
constexpr int kDocLastTop = kDocRows - kDocVisibleRows;  // 115
constexpr int kDocLineStep = 1;
constexpr int kDocPageStep = 22;

// The image row shown in screen row 2, 0 to 115.
extern int32_t topRow;

// The command line: -1 when the viewer is to run, else the exit code once
// --help or --version has been answered, or a bad command line refused (2).
int DocsCommandLine(int argc, const char* const* argv);

// The program: shows the manual until "q", then says goodbye; exit code 0.
[[noreturn]] void DocsMain();
// Moves the view towards the start (back) or the end (forward) by n rows and
// redraws; nothing at all happens when the view is already at that end.
void ScrollBack(int16_t n);
void ScrollForward(int16_t n);

// The closing effects.
void LocalWipe();
void LocalSparkle(uint8_t colour, uint16_t delayMs, int column, int row);
void ThanksScreen();
