// How a look at one part of a node's setting came out (velkdoor --check): the
// door's checks and the platform's probes answer alike.
#pragma once

enum CheckResult : int {
  kCheckOk = 0,       // it can be used
  kCheckNote = 1,     // worth a word, but no visit fails for it
  kCheckProblem = 2,  // a visit would not work
};
