// Scan codes of the PC keyboard: an extended key reaches a program as 0, then
// one of these. The local terminal's decoder makes them, and the programs name
// the keys they act on by them.
#pragma once

#include <cstdint>

enum ScanCode : uint8_t {
  kScanShiftTab = 0x0F,
  kScanF1 = 0x3B,  // F1-F10: 3Bh-44h
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPgUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPgDn = 0x51,
  kScanIns = 0x52,
  kScanDel = 0x53,
  kScanShiftF1 = 0x54,  // Shift-F1-F10: 54h-5Dh
  kScanCtrlF1 = 0x5E,   // Ctrl-F1-F10: 5Eh-67h
  kScanAltF1 = 0x68,    // Alt-F1-F10: 68h-71h
  kScanCtrlLeft = 0x73,
  kScanCtrlRight = 0x74,
  kScanCtrlEnd = 0x75,
  kScanCtrlPgDn = 0x76,
  kScanCtrlHome = 0x77,
  kScanCtrlPgUp = 0x84,
  kScanF11 = 0x85,
  kScanF12 = 0x86,
  kScanShiftF11 = 0x87,
  kScanShiftF12 = 0x88,
  kScanCtrlF11 = 0x89,
  kScanCtrlF12 = 0x8A,
  kScanAltF11 = 0x8B,
  kScanAltF12 = 0x8C,
  kScanCtrlUp = 0x8D,
  kScanCtrlDown = 0x91,
  kScanCtrlIns = 0x92,
  kScanCtrlDel = 0x93,
  kScanAltHome = 0x97,
  kScanAltUp = 0x98,
  kScanAltPgUp = 0x99,
  kScanAltLeft = 0x9B,
  kScanAltRight = 0x9D,
  kScanAltEnd = 0x9F,
  kScanAltDown = 0xA0,
  kScanAltPgDn = 0xA1,
  kScanAltIns = 0xA2,
  kScanAltDel = 0xA3,
};

// Function key n (1-10) without and with a modifier.
constexpr uint8_t ScanF(int n) { return static_cast<uint8_t>(kScanF1 + n - 1); }
constexpr uint8_t ScanShiftF(int n) { return static_cast<uint8_t>(kScanShiftF1 + n - 1); }
constexpr uint8_t ScanCtrlF(int n) { return static_cast<uint8_t>(kScanCtrlF1 + n - 1); }
constexpr uint8_t ScanAltF(int n) { return static_cast<uint8_t>(kScanAltF1 + n - 1); }
