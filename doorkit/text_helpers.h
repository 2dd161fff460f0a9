// Text operations on bounded text and signed 32-bit numbers.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

// The text repeated count times; 0 or less gives the empty text.
Text255 RepeatStr(int32_t count, TextView text);
// The text followed by spaces up to width characters; a longer text is kept whole.
Text255 PadRight(TextView text, int32_t width);
Text255 UpperStr(TextView text);
Text255 LowerStr(TextView text);
// Lower case, then each letter that starts the text or follows a separator raised.
Text255 ProperCase(TextView text);
Text255 IntToStr(int32_t n);
// Leading spaces, an optional sign, then decimal digits or "$" and hex digits;
// anything else, or a value outside the signed 32-bit range, gives 0.
int32_t StrToInt(TextView text);
// IntToStr with a "0" in front of a one-character result.
Text255 TwoDigits(int32_t n);

// Whether a byte would act on a terminal instead of showing: the C0 controls
// 00h-1Fh, DEL (7Fh) and 9Bh, which an 8-bit terminal takes as CSI, the start
// of a sequence it answers (in code page 437 it is a cent sign). The other
// bytes from 80h up are code page 437 letters and signs and stay.
bool IsControlByte(uint8_t c);
// The text with each such byte replaced by '?', so that it shows as text on
// every terminal and can start no sequence there.
Text255 ReplaceControlBytes(TextView text);
