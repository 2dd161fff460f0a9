// The drop files WWIV 5 writes into a node's temp directory, side by side, as
// fixtures: LF ends, the time in seconds on DOOR32.SYS line 9 and in both
// DOOR.SYS lines 18 and 19, comm type 0 with the caller's socket on line 2. A
// caller with under two minutes gets 0 in each.
#pragma once

#include <string>
#include <vector>

inline std::string WwivLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

inline std::string WwivDoor32(const std::string& seconds) {
  return WwivLines(
      {"0", "4", "38400", "WWIV 5.9.0", "1", "Alex Caller", "NIGHT HAWK", "50", seconds, "1", "2"});
}

inline std::string WwivDoorSys(const std::string& seconds, const std::string& minutes) {
  return WwivLines({"COM1",
                    "38400",
                    "8",
                    "2",
                    "38400",
                    "Y",
                    "N",
                    "N",
                    "N",
                    "Alex Caller",
                    "Testville, NY",
                    "555-555-5555",
                    "Alex Caller",
                    "X",
                    "50",
                    "3",
                    "01/04/27",
                    seconds,
                    minutes,
                    "GR",
                    "25",
                    "N",
                    "1,2,3",
                    "0",
                    "12/31/99",
                    "1",
                    "Y",
                    "0",
                    "0",
                    "0",
                    "0",
                    "01/01/80",
                    "/srv/wwiv/data/",
                    "/srv/wwiv/gfiles/",
                    "Pat Sysop",
                    "NIGHT HAWK",
                    "00:01",
                    "Y",
                    "N",
                    "N",
                    "7",
                    "0",
                    "01/04/27",
                    "21:04:00",
                    "00:01",
                    "99",
                    "0",
                    "0",
                    "0",
                    "",
                    "0",
                    "0"});
}
