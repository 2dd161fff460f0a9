// The door's command line: each row is argv after the program name and what it reads as.
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the door's command line parser against a table: each row holds the arguments and the
// fields they should give, and one test runs every row through a helper that puts a program name
// in front and parses into a fresh result. A row states just what differs from the defaults here,
// and for an accepted row those defaults are compared too, so an option that disturbs an unrelated
// field fails. Rows are written with designated initializers, which must follow the order of these
// members. A second test parses into a result that already holds values, which the table cannot
// cover.
struct Row {
  const char* name;
  std::vector<const char*> args;
  RunMode mode = RunMode::Visit;
  int node = 0;
  const char* line = "";
  const char* dropPath = "";
  const char* textDir = "";
  // Also decides how much of the row is checked: with false, the expected fields above are not
  // compared.
  bool ok = true;
};

// Gives the parser what main would get: for {"-n", "3"} the count passed is 3 and the options
// start at index 1. The array ends without a null pointer, so the count alone marks its end.
CommandLine Parse(const std::vector<const char*>& args, bool* ok) {
  std::vector<const char*> argv{"velkdoor"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandLine cl;
  *ok = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &cl);
  return cl;
}

// The rows cover accepted forms and refusals, with both sides of a limit where there is one: node
// 65535 is read, while 0 and 65536 are refused. A mode, node or line given in a refused row shows
// the first value but is not compared.
const Row kRows[] = {
    {.name = "nothing", .args = {}, .ok = true},
    {.name = "drop file only",
     .args = {"/bbs/node2/DOOR32.SYS"},
     .dropPath = "/bbs/node2/DOOR32.SYS",
     .ok = true},
    {.name = "all three short",
     .args = {"-n", "2", "-l", "connect:127.0.0.1:4000", "-t", "/srv/texts", "/d"},
     .node = 2,
     .line = "connect:127.0.0.1:4000",
     .dropPath = "/d",
     .textDir = "/srv/texts",
     .ok = true},
    {.name = "attached short values",
     .args = {"-n10", "-lstdio", "-t/x"},
     .node = 10,
     .line = "stdio",
     .textDir = "/x",
     .ok = true},
    {.name = "long with equals",
     .args = {"--node=36", "--line=telnet:fd:3", "--textdir=/t"},
     .node = 36,
     .line = "telnet:fd:3",
     .textDir = "/t",
     .ok = true},
    {.name = "long with space",
     .args = {"--node", "7", "--line", "fd:5", "--textdir", "/t"},
     .node = 7,
     .line = "fd:5",
     .textDir = "/t",
     .ok = true},
    {.name = "path before options", .args = {"/d", "-n", "3"}, .node = 3, .dropPath = "/d", .ok = true},
    {.name = "double dash ends options", .args = {"--", "-n"}, .dropPath = "-n", .ok = true},
    {.name = "lone dash is a path", .args = {"-"}, .dropPath = "-", .ok = true},
    {.name = "highest node", .args = {"-n", "65535"}, .node = 65535, .ok = true},
    {.name = "help short", .args = {"-h"}, .mode = RunMode::Help, .ok = true},
    {.name = "help long", .args = {"--help"}, .mode = RunMode::Help, .ok = true},
    {.name = "version", .args = {"--version"}, .mode = RunMode::Version, .ok = true},
    {.name = "check with host arguments",
     .args = {"--check", "-n", "2", "/bbs/node2"},
     .mode = RunMode::Check,
     .node = 2,
     .dropPath = "/bbs/node2",
     .ok = true},
    {.name = "show", .args = {"--show", "-t", "/t"}, .mode = RunMode::Show, .textDir = "/t", .ok = true},
    {.name = "logon with host arguments",
     .args = {"--logon", "-l", "stdio", "-t", "/t", "/bbs/node1/door32.sys"},
     .mode = RunMode::Logon,
     .line = "stdio",
     .dropPath = "/bbs/node1/door32.sys",
     .textDir = "/t",
     .ok = true},
    {.name = "logon and another mode", .args = {"--logon", "--check"}, .mode = RunMode::Logon, .ok = false},
    {.name = "clear", .args = {"/t", "--clear"}, .mode = RunMode::Clear, .dropPath = "/t", .ok = true},
    {.name = "same mode twice", .args = {"--check", "--check"}, .mode = RunMode::Check, .ok = true},
    {.name = "two modes", .args = {"--check", "--show"}, .mode = RunMode::Check, .ok = false},
    {.name = "help and version", .args = {"-h", "--version"}, .mode = RunMode::Help, .ok = false},
    {.name = "node zero", .args = {"-n", "0"}, .ok = false},
    {.name = "node too high", .args = {"-n", "65536"}, .ok = false},
    {.name = "node negative", .args = {"-n", "-2"}, .ok = false},
    {.name = "node not a number", .args = {"--node=two"}, .ok = false},
    {.name = "node with junk", .args = {"-n", "2x"}, .ok = false},
    {.name = "node empty", .args = {"--node="}, .ok = false},
    {.name = "node missing its value", .args = {"-n"}, .ok = false},
    {.name = "node twice", .args = {"-n", "1", "-n", "2"}, .node = 1, .ok = false},
    {.name = "line empty", .args = {"--line="}, .ok = false},
    {.name = "line missing its value", .args = {"-l"}, .ok = false},
    {.name = "line twice", .args = {"-l", "stdio", "-l", "fd:3"}, .line = "stdio", .ok = false},
    {.name = "textdir missing its value", .args = {"--textdir"}, .ok = false},
    {.name = "two paths", .args = {"/a", "/b"}, .dropPath = "/a", .ok = false},
    {.name = "empty path", .args = {""}, .ok = false},
    {.name = "unknown short", .args = {"-x"}, .ok = false},
    {.name = "unknown long", .args = {"--nodes=2"}, .ok = false},
    {.name = "help with junk", .args = {"-hx"}, .ok = false},
};

TEST(CommandLineTest, EachFormReadsAsItsRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Starts as false so that an accepted row passes only if the parser reports success.
    bool ok = false;
    const CommandLine cl = Parse(row.args, &ok);
    EXPECT_EQ(ok, row.ok);
    // An error text must be there exactly when the parse fails; if an accepted row leaves one, it
    // is printed.
    EXPECT_EQ(cl.error.empty(), row.ok) << cl.error;
    // After a refusal just the result and the error text count. "node twice" lists node 1, yet
    // nothing here holds the parser to it.
    if (!row.ok) continue;
    // Compared as integers, so a mismatch prints as numbers.
    EXPECT_EQ(static_cast<int>(cl.mode), static_cast<int>(row.mode));
    EXPECT_EQ(cl.node, row.node);
    EXPECT_EQ(cl.line, row.line);
    EXPECT_EQ(cl.dropPath, row.dropPath);
    EXPECT_EQ(cl.textDir, row.textDir);
  }
}

// Parsing into a used result must put back the defaults for options that are not given, so a
// caller may reuse the same object.
TEST(CommandLineTest, ABadRunLeavesNoStaleFields) {
  CommandLine cl;
  cl.node = 9;
  cl.line = "stale";
  // Just a path, so neither the node nor the line is set by an argument and both can change only
  // by being reset.
  const char* argv[] = {"velkdoor", "/d"};
  ASSERT_TRUE(ParseCommandLine(2, argv, &cl));
  EXPECT_EQ(cl.node, 0);
  EXPECT_EQ(cl.line, "");
}

}  // namespace
