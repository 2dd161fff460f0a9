// The door's command line: each row is argv after the program name and what it reads as.
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the command line parser over a table of argument lists and compares the outcome with each
// row. Parse puts a program name in front of a row's arguments and calls ParseCommandLine; the
// first test then checks success, the error text and, for rows that succeed, the fields. The
// second test parses into a CommandLine already filled with other values. Rows are filled by
// position, so a new member must go in the same place in every row.
struct Row {
  const char* name;
  std::vector<const char*> args;
  RunMode mode;
  int node;
  const char* line;
  const char* dropPath;
  const char* textDir;
  bool ok;
};

// Returns the parsed fields and reports success through ok, which must not be null. The argument
// pointers refer to string literals, so they stay valid after the local argv is gone.
CommandLine Parse(const std::vector<const char*>& args, bool* ok) {
  // ParseCommandLine expects argv as main gets it, so a row's first argument must land at index 1.
  std::vector<const char*> argv{"velkdoor"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandLine cl;
  *ok = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &cl);
  return cl;
}

// Rows with ok false have only the failure and its message checked; their other columns are not
// compared. Node numbers are tried on both sides of each limit: 65535 is read and 65536 refused,
// as is 0, although 0 is also what the node reads as when none is given. Repeating the same mode
// is accepted, while two different modes fail, and so does a second node, line or path.
const Row kRows[] = {
    {"nothing", {}, RunMode::Visit, 0, "", "", "", true},
    {"drop file only", {"/bbs/node2/DOOR32.SYS"}, RunMode::Visit, 0, "", "/bbs/node2/DOOR32.SYS", "", true},
    {"all three short",
     {"-n", "2", "-l", "connect:127.0.0.1:4000", "-t", "/srv/texts", "/d"},
     RunMode::Visit,
     2,
     "connect:127.0.0.1:4000",
     "/d",
     "/srv/texts",
     true},
    {"attached short values", {"-n10", "-lstdio", "-t/x"}, RunMode::Visit, 10, "stdio", "", "/x", true},
    {"long with equals",
     {"--node=36", "--line=telnet:fd:3", "--textdir=/t"},
     RunMode::Visit,
     36,
     "telnet:fd:3",
     "",
     "/t",
     true},
    {"long with space",
     {"--node", "7", "--line", "fd:5", "--textdir", "/t"},
     RunMode::Visit,
     7,
     "fd:5",
     "",
     "/t",
     true},
    {"path before options", {"/d", "-n", "3"}, RunMode::Visit, 3, "", "/d", "", true},
    {"double dash ends options", {"--", "-n"}, RunMode::Visit, 0, "", "-n", "", true},
    {"lone dash is a path", {"-"}, RunMode::Visit, 0, "", "-", "", true},
    {"highest node", {"-n", "65535"}, RunMode::Visit, 65535, "", "", "", true},
    {"help short", {"-h"}, RunMode::Help, 0, "", "", "", true},
    {"help long", {"--help"}, RunMode::Help, 0, "", "", "", true},
    {"version", {"--version"}, RunMode::Version, 0, "", "", "", true},
    {"check with host arguments",
     {"--check", "-n", "2", "/bbs/node2"},
     RunMode::Check,
     2,
     "",
     "/bbs/node2",
     "",
     true},
    {"show", {"--show", "-t", "/t"}, RunMode::Show, 0, "", "", "/t", true},
    {"logon with host arguments",
     {"--logon", "-l", "stdio", "-t", "/t", "/bbs/node1/door32.sys"},
     RunMode::Logon,
     0,
     "stdio",
     "/bbs/node1/door32.sys",
     "/t",
     true},
    {"logon and another mode", {"--logon", "--check"}, RunMode::Logon, 0, "", "", "", false},
    {"clear", {"/t", "--clear"}, RunMode::Clear, 0, "", "/t", "", true},
    {"same mode twice", {"--check", "--check"}, RunMode::Check, 0, "", "", "", true},
    {"two modes", {"--check", "--show"}, RunMode::Check, 0, "", "", "", false},
    {"help and version", {"-h", "--version"}, RunMode::Help, 0, "", "", "", false},
    {"node zero", {"-n", "0"}, RunMode::Visit, 0, "", "", "", false},
    {"node too high", {"-n", "65536"}, RunMode::Visit, 0, "", "", "", false},
    {"node negative", {"-n", "-2"}, RunMode::Visit, 0, "", "", "", false},
    {"node not a number", {"--node=two"}, RunMode::Visit, 0, "", "", "", false},
    {"node with junk", {"-n", "2x"}, RunMode::Visit, 0, "", "", "", false},
    {"node empty", {"--node="}, RunMode::Visit, 0, "", "", "", false},
    {"node missing its value", {"-n"}, RunMode::Visit, 0, "", "", "", false},
    {"node twice", {"-n", "1", "-n", "2"}, RunMode::Visit, 1, "", "", "", false},
    {"line empty", {"--line="}, RunMode::Visit, 0, "", "", "", false},
    {"line missing its value", {"-l"}, RunMode::Visit, 0, "", "", "", false},
    {"line twice", {"-l", "stdio", "-l", "fd:3"}, RunMode::Visit, 0, "stdio", "", "", false},
    {"textdir missing its value", {"--textdir"}, RunMode::Visit, 0, "", "", "", false},
    {"two paths", {"/a", "/b"}, RunMode::Visit, 0, "", "/a", "", false},
    {"empty path", {""}, RunMode::Visit, 0, "", "", "", false},
    {"unknown short", {"-x"}, RunMode::Visit, 0, "", "", "", false},
    {"unknown long", {"--nodes=2"}, RunMode::Visit, 0, "", "", "", false},
    {"help with junk", {"-hx"}, RunMode::Visit, 0, "", "", "", false},
};

TEST(CommandLineTest, EachFormReadsAsItsRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Starts false, so a row passes as good only if the parser reports it.
    bool ok = false;
    const CommandLine cl = Parse(row.args, &ok);
    EXPECT_EQ(ok, row.ok);
    // Success and an empty error must go together: a good row leaves no message, and a bad one
    // must give some.
    EXPECT_EQ(cl.error.empty(), row.ok) << cl.error;
    // After a failure the fields may hold whatever was read before the bad argument, so they are
    // not compared.
    if (!row.ok) continue;
    EXPECT_EQ(static_cast<int>(cl.mode), static_cast<int>(row.mode));
    EXPECT_EQ(cl.node, row.node);
    EXPECT_EQ(cl.line, row.line);
    EXPECT_EQ(cl.dropPath, row.dropPath);
    EXPECT_EQ(cl.textDir, row.textDir);
  }
}

// Parsing must start by resetting the caller's CommandLine. Neither -n nor -l is among the
// arguments, so a node still 9 or a line still "stale" would show that an earlier value had leaked
// through.
TEST(CommandLineTest, ABadRunLeavesNoStaleFields) {
  CommandLine cl;
  cl.node = 9;
  cl.line = "stale";
  const char* argv[] = {"velkdoor", "/d"};
  // The count of 2 includes the program name; argv has no closing null here, so it must match the
  // array exactly.
  ASSERT_TRUE(ParseCommandLine(2, argv, &cl));
  EXPECT_EQ(cl.node, 0);
  EXPECT_EQ(cl.line, "");
}

}  // namespace
