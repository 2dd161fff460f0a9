// Bringing up the Linux side: the real terminal behind the local console
// (VELK_CONSOLE), the clock, signals, the exit that gives the terminal back,
// and, for the door, the caller's line (VELK_COM<n>) as the FOSSIL driver.
#pragma once

// For velkdocs: the local console only.
void PlatformStartConsole();
// For velkdoor: the local console and the caller's lines.
void PlatformStartDoor();
