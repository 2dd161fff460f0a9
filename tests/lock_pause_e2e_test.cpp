// Two nodes of one directory saving at once, on the real door: one paused
// (strace delays a system call) while it holds the lock for a rewrite in
// place, the other a node that may write the directory or one that may not.
// The second waits for the lock and saves after the first; nothing is saved
// beside it, and the pair ends whole, from one caller. The users are numeric
// ids of one group with no account (nothing to make or remove); as root only.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

// The directory's owner, who may write it; two other members of its group,
// who may write the files and not the directory.
constexpr uid_t kOwner = 64101, kMember = 64102, kOtherMember = 64103;
constexpr gid_t kGroup = 64100;

bool IdsAreFree() {
  for (uid_t u : {kOwner, kMember, kOtherMember})
    if (::getpwuid(u)) return false;
  return ::getgrgid(kGroup) == nullptr;
}

// In the child: the user a host's door runs as, under a host's umask.
void BecomeMember(uid_t uid) {
  const gid_t groups[] = {kGroup};
  if (::setgroups(1, groups) != 0 || ::setgid(kGroup) != 0 || ::setuid(uid) != 0) ::_exit(125);
  ::umask(077);
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool ReachEditor(Door& door) {
  if (!ReachMenu(door)) return false;
  door.Send("E");
  return door.WaitForText("Press ESC To Save");
}

// The text-files directory its owner's (0755), the pair 0664 in the group,
// and VELK.LCK 0660 in the group when lockFile; the door where all may run it.
bool TheGroupsPair(Node& node, bool lockFile) {
  node.ProgramForEveryone();
  ::chmod(node.dir.path().c_str(), 0755);
  PutFile(node.txt + "/VELK.ANS", "the old message\r\n");
  PutFile(node.txt + "/VELK.ASC", "the old message\r\n");
  if (lockFile) PutFile(node.txt + "/VELK.LCK", "");
  for (const auto& [name, mode] : {std::pair<const char*, mode_t>{"", 0755},
                                   {"/VELK.ANS", 0664},
                                   {"/VELK.ASC", 0664},
                                   {"/VELK.LCK", 0660}}) {
    if (!lockFile && std::string(name) == "/VELK.LCK") continue;
    if (::chown((node.txt + name).c_str(), kOwner, kGroup) != 0) return false;
    ::chmod((node.txt + name).c_str(), mode);
  }
  return true;
}

struct SecondNode {
  const char* name;
  uid_t uid;
};

class PausedSave : public ::testing::TestWithParam<SecondNode> {};

TEST_P(PausedSave, TheOtherNodeWaitsAndThePairEndsFromOneCaller) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the doors as two users of one group";
  if (!IdsAreFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  Node node;
  ASSERT_TRUE(TheGroupsPair(node, true));
  const std::string lock = node.txt + "/VELK.LCK";

  // The first node rewrites in place and stops for 3 s at its first fsync,
  // with the lock held (its record already in the lock file). (The leak
  // check of a sanitizer build cannot run under strace.)
  const std::string program = node.program, host = node.host;
  Door first(node, false, {}, [program, host] {
    BecomeMember(kMember);
    ::clearenv();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"PATH", "/usr/bin:/bin"},
                                      {"VELK_COM1", "fd:3"},
                                      {"VELK_CONSOLE", "none"},
                                      {"RA", host},
                                      {"LANG", "C.UTF-8"},
                                      {"ASAN_OPTIONS", "detect_leaks=0"}})
      ::setenv(name, value.c_str(), 1);
    ::execle("/usr/bin/strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
             "inject=fsync:delay_enter=3000000:when=1", "--", program.c_str(), static_cast<char*>(nullptr),
             environ);
    ::_exit(127);
  });
  const uid_t secondUid = GetParam().uid;
  Door second(node, false, {}, [secondUid] { BecomeMember(secondUid); });
  ASSERT_TRUE(ReachEditor(first)) << first.Stderr();
  ASSERT_TRUE(ReachEditor(second)) << second.Stderr();
  first.Type("from the first");
  second.Type("from the second");
  first.Send("\x1BSN");
  // Paused with the lock: its record stands in the lock file.
  bool recorded = false;
  for (int i = 0; i < 500 && !(recorded = SizeOf(lock) > 0); ++i) ::usleep(10000);
  ASSERT_TRUE(recorded) << first.Stderr();
  second.Send("\x1BSN");
  const bool secondToldEarly = second.WaitForText("Saving Message", 1000);
  // Only while the first still holds the lock does the window show anything.
  EXPECT_FALSE(secondToldEarly && SizeOf(lock) > 0) << "saved beside the paused node";
  EXPECT_TRUE(first.WaitForText("Saving Message", 8000)) << first.Stderr();
  EXPECT_TRUE(second.WaitForText("Saving Message", 12000)) << second.Stderr();
  for (Door* d : {&first, &second}) {
    EXPECT_TRUE(d->WaitForText("Read The Current Message"));
    d->Send("Q");
    EXPECT_EQ(d->WaitExit(10000), 0) << d->Stderr();
  }
  // The second's message, whole, in both files; the record emptied.
  const std::string ans = TakeFile(node.txt + "/VELK.ANS"), asc = TakeFile(node.txt + "/VELK.ASC");
  EXPECT_NE(ans.find("second"), std::string::npos) << ans;
  EXPECT_NE(asc.find("    from the second\r\n"), std::string::npos) << asc;
  EXPECT_EQ(ans.find("first"), std::string::npos) << ans;
  EXPECT_EQ(asc.find("from the first"), std::string::npos) << asc;
  EXPECT_EQ(SizeOf(lock), 0);
  for (const std::string& n : node.dir.Names("host/txt"))
    EXPECT_TRUE(n == "VELK.ANS" || n == "VELK.ASC" || n == "VELK.LCK") << n;
}

// Without VELK.LCK a node that may not write the directory cannot take the
// lock every node meets on, so it saves nothing: told at E, before typing.
// (It used to lock VELK.ANS instead, while a node that may write the
// directory made VELK.LCK and locked that: the two saved at once.) The
// owner's save then makes the lock file, in the group, which the group may
// write as it may write the pair, and the member saves in place after it.
TEST(NoLockFile, ANodeThatMayNotMakeItIsToldAtEAndTheOwnersSaveMakesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the doors as two users of one group";
  if (!IdsAreFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  Node node;
  ASSERT_TRUE(TheGroupsPair(node, false));
  auto save = [&](uid_t uid, const std::string& text, bool refused) {
    Door door(node, false, {}, [uid] { BecomeMember(uid); });
    ASSERT_TRUE(ReachMenu(door)) << door.Stderr();
    door.Send("E");
    if (refused) {
      EXPECT_TRUE(door.WaitForText("Messages Cannot Be Left Here, Tell The Sysop")) << door.Stderr();
    } else {
      ASSERT_TRUE(door.WaitForText("Press ESC To Save"));
      door.Type(text);
      door.Send("\x1BSN");
      EXPECT_TRUE(door.WaitForText("Saving Message")) << door.Stderr();
    }
    EXPECT_TRUE(door.WaitForText("Read The Current Message"));
    door.Send("Q");
    EXPECT_EQ(door.WaitExit(10000), 0) << door.Stderr();
  };
  save(kMember, "", true);
  EXPECT_NE(SizeOf(node.txt + "/VELK.ANS"), 0);
  EXPECT_EQ(SizeOf(node.txt + "/VELK.LCK"), -1);
  save(kOwner, "the owner's", false);
  struct stat lock;
  ASSERT_EQ(::stat((node.txt + "/VELK.LCK").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_gid, kGroup);
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
  save(kMember, "the member's", false);
  EXPECT_NE(TakeFile(node.txt + "/VELK.ASC").find("    the member's\r\n"), std::string::npos);
  EXPECT_NE(TakeFile(node.txt + "/VELK.ANS").find("member"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Nodes, PausedSave,
                         ::testing::Values(SecondNode{"MayWriteTheDirectory", kOwner},
                                           SecondNode{"MayNotWriteTheDirectory", kOtherMember}),
                         [](const ::testing::TestParamInfo<SecondNode>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
