// The door on WWIV's drop files, end to end: a caller WWIV gives no time is
// held to that limit, on both drop files and on the node's temp directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"
#include "wwiv_drop_files.h"

namespace {

TEST(WwivVisit, NoTimeLeftEndsAtTheFirstKeyWaitNotAnHourLater) {
  for (const char* named : {"door.sys", "door32.sys", ""}) {
    SCOPED_TRACE(*named ? named : "the temp directory");
    Node node;
    for (const char* f : {"/DORINFO1.DEF", "/EXITINFO.BBS"}) ::unlink((node.node + f).c_str());
    PutFile(node.node + "/door.sys", WwivDoorSys("0", "0"));
    PutFile(node.node + "/door32.sys", WwivDoor32("0"));
    Door door(node, false, {"RA", "VELK_TEXTDIR=" + node.txt}, {}, {"-n", "2", node.node + "/" + named});
    ASSERT_TRUE(door.WaitForText("P R O U D L Y")) << door.Stderr();
    EXPECT_TRUE(door.WaitForText("Daily time limit has been exceeded!")) << door.Stderr();
    EXPECT_EQ(door.WaitExit(5000), 0);
    EXPECT_EQ(door.received.find("R   Read The Current Message"), std::string::npos);
  }
}

}  // namespace
