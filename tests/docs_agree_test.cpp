// The texts that repeat the door's facts name each of them: every variable of
// door/environment.h, every exit code of door/exit_codes.h with what its row
// says of it, and every option of door/command_line.h, in the man pages,
// README, docs/LINES.md, docs/HOSTS.md, the built-in manual and velkdocs' --help.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/command_line.h"
#include "door/environment.h"
#include "door/exit_codes.h"
#include "doorkit/line_setting.h"

namespace {

// A text, the readers whose variables it names, and where its lists of exit
// codes and of options begin and end ("" for a text without one: none is
// looked for).
struct Text {
  const char* path;  // in the checkout
  uint8_t names;     // EnvironmentReader values
  const char* exitFrom = "";
  const char* exitTo = "";
  const char* optionsFrom = "";
  const char* optionsTo = "";
};

constexpr const char* kManualHeading = "\xe2\x96\xa0";  // the square before each of the manual's headings

constexpr Text kTexts[] = {
    {.path = "docs/man/velkdoor.1.scd",
     .names = ReadByDoor,
     .exitFrom = "\n# EXIT STATUS",
     .exitTo = "\n# ",
     .optionsFrom = "\n# OPTIONS",
     .optionsTo = "\n# "},
    {.path = "README.md", .names = ReadByDoor, .exitFrom = "\n## Exit codes", .exitTo = "\n## "},
    {.path = "docs/LINES.md", .names = ReadByDoor, .exitFrom = "\n## Exit codes", .exitTo = "\n## "},
    {.path = "docs/HOSTS.md", .names = 0, .optionsFrom = "\n## The command line", .optionsTo = "\n## "},
    {.path = "docview/manual.txt",
     .names = ReadByDoor,
     .exitFrom = "EXIT CODES",
     .exitTo = kManualHeading,
     .optionsFrom = "THE COMMAND LINE",
     .optionsTo = kManualHeading},
    {.path = "docs/man/velkdocs.1.scd", .names = ReadByDocs},
    {.path = "docview/docs_options.cpp", .names = ReadByDocs},  // velkdocs --help
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The text as a reader sees it: the manual without its comment lines and
// colour codes.
std::string Plain(const std::string& path, std::string text) {
  if (path.ends_with("manual.txt")) {
    text = std::regex_replace(text, std::regex("(^|\n)%%[^\n]*"), "$1");
    text = std::regex_replace(text, std::regex("\\{[^}]*\\}"), " ");
  }
  return text;
}

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Whether text names word as a word of its own (RA, but not Config.RA).
bool Names(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool after = end < text.size() && IsWordChar(text[end]) && IsWordChar(word.back());
    if (!before && !after) return true;
  }
  return false;
}

// Whether text holds the number as a number of its own (25, but not 250).
bool HoldsNumber(const std::string& text, int number) {
  const std::string digits = std::to_string(number);
  for (std::size_t at = text.find(digits); at != std::string::npos; at = text.find(digits, at + 1)) {
    const std::size_t end = at + digits.size();
    const bool before = at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9';
    const bool after = end < text.size() && text[end] >= '0' && text[end] <= '9';
    if (!before && !after) return true;
  }
  return false;
}

// The words of a text without their marks (the man page's *bold* and
// _underline_, Markdown's `code`), in lower case, each run of white space one
// space: what a phrase of a table is looked for in.
std::string Words(const std::string& text) {
  std::string words;
  for (char c : text) {
    if (c == '*' || c == '_' || c == '`') continue;
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space && (words.empty() || words.back() == ' ')) continue;
    words += space ? ' ' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return words;
}

// The part of text from the line that starts with from to to, or "" when
// there is no such part.
std::string Section(const std::string& text, const char* from, const char* to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  const std::size_t end = text.find(to, at + std::string(from).size());
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// What each text leaves out: "path: NAME", "path: exit code N", "path: exit
// code N: PHRASE" and "path: option NAME".
std::vector<std::string> Unnamed(std::span<const EnvironmentVariable> variables,
                                 std::span<const ExitCodeRow> exitCodes,
                                 std::span<const CommandOption> options) {
  std::vector<std::string> missing;
  for (const Text& t : kTexts) {
    const std::string text = Plain(t.path, Read(std::string(VELK_SOURCE_DIR) + "/" + t.path));
    if (text.empty()) {
      missing.push_back(std::string(t.path) + ": cannot be read");
      continue;
    }
    for (const EnvironmentVariable& v : variables)
      if ((v.readers & t.names) && !Names(text, v.name))
        missing.push_back(std::string(t.path) + ": " + v.name);
    if (*t.exitFrom) {
      const std::string list = Section(text, t.exitFrom, t.exitTo);
      if (list.empty()) missing.push_back(std::string(t.path) + ": no list of exit codes");
      const std::string words = Words(list);
      for (const ExitCodeRow& row : exitCodes) {
        const std::string code = std::string(t.path) + ": exit code " + std::to_string(row.code);
        if (!list.empty() && !HoldsNumber(list, row.code)) missing.push_back(code);
        for (const char* says : row.says)
          if (says && !list.empty() && words.find(Words(says)) == std::string::npos)
            missing.push_back(code + ": " + says);
      }
    }
    if (*t.optionsFrom) {
      const std::string list = Section(text, t.optionsFrom, t.optionsTo);
      if (list.empty()) missing.push_back(std::string(t.path) + ": no list of options");
      for (const CommandOption& option : options)
        if (!list.empty() && !Names(Words(list), option.longName))
          missing.push_back(std::string(t.path) + ": option " + option.longName);
    }
  }
  return missing;
}

TEST(DocsAgree, EveryTextNamesEveryVariableExitCodeAndOption) {
  EXPECT_EQ(Unnamed(kEnvironment, kExitCodeTable, kCommandOptions), std::vector<std::string>{});
}

// A variable, an exit code, a meaning or an option that the texts do not know
// is missed in each of them; a variable of the scripts' alone is looked for
// nowhere.
TEST(DocsAgree, APlantedVariableExitCodeMeaningOrOptionIsMissed) {
  std::vector<EnvironmentVariable> variables(std::begin(kEnvironment), std::end(kEnvironment));
  variables.push_back({"VELK_PLANTED", ReadByDoor, "planted\n", ""});
  variables.push_back({"VELK_PLANTED_DOCS", ReadByDocs, "planted\n", ""});
  variables.push_back({"VELK_PLANTED_SCRIPT", ReadByScripts, "planted\n", ""});
  std::vector<ExitCodeRow> codes(std::begin(kExitCodeTable), std::end(kExitCodeTable));
  codes.push_back({.code = 77, .meaning = "planted\n", .says = {"planted"}});
  // A meaning a row gains that no text says yet (exit code 1's "too long" was
  // missing from three texts once).
  codes[1].says[4] = "a planted meaning";
  std::vector<CommandOption> options(std::begin(kCommandOptions), std::end(kCommandOptions));
  options.push_back({.longName = "--planted", .help = "planted\n"});
  std::vector<std::string> expected;
  for (const Text& t : kTexts) {
    const std::string path = t.path;
    if (t.names & ReadByDoor) expected.push_back(path + ": VELK_PLANTED");
    if (t.names & ReadByDocs) expected.push_back(path + ": VELK_PLANTED_DOCS");
    if (*t.exitFrom) {
      expected.push_back(path + ": exit code 1: a planted meaning");
      expected.push_back(path + ": exit code 77");
      expected.push_back(path + ": exit code 77: planted");
    }
    if (*t.optionsFrom) expected.push_back(path + ": option --planted");
  }
  EXPECT_EQ(Unnamed(variables, codes, options), expected);
}

// A line kind added to the table is one the sysop's texts and --help's
// VELK_COM<n> line name too: each names every kind by its prefix (a device by
// a /dev path).
TEST(DocsAgree, EveryTextNamesEveryLineKind) {
  const EnvironmentVariable* com = FindEnvironmentVariable("VELK_COM1");
  ASSERT_NE(com, nullptr);
  std::vector<std::pair<std::string, std::string>> texts = {{"--help's VELK_COM<n>", com->meaning}};
  for (const Text& t : kTexts)
    if (t.names & ReadByDoor)
      texts.emplace_back(t.path, Plain(t.path, Read(std::string(VELK_SOURCE_DIR) + "/" + t.path)));
  std::vector<std::string> missing;
  for (const auto& [name, text] : texts)
    for (const LineKindRow& row : kLineKinds) {
      const std::string prefix = row.argument == LineArgument::Path ? "/dev/" : row.prefix;
      if (text.find(prefix) == std::string::npos) missing.push_back(name + ": " + prefix);
    }
  EXPECT_EQ(missing, std::vector<std::string>{});
}

// scdoc joins the lines of an indented paragraph into one: an example of two
// commands written as two indented lines reads as one command in the man
// page. Examples of more than one line stand in literal blocks (```).
std::vector<std::string> JoinedExampleLines(const std::string& page) {
  std::vector<std::string> joined;
  const std::size_t from = page.find("\n# EXAMPLES");
  if (from == std::string::npos) return joined;
  const std::size_t to = page.find("\n# ", from + 1);
  std::istringstream lines(page.substr(from, to == std::string::npos ? std::string::npos : to - from));
  bool literal = false;
  std::string line, previous;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of('\t');
    if (start != std::string::npos && line.compare(start, 3, "```") == 0) literal = !literal;
    const bool indented = !literal && line.size() > 1 && line[0] == '\t';
    if (indented && !previous.empty()) joined.push_back(previous + " / " + line.substr(1));
    previous = indented ? line.substr(1) : "";
  }
  return joined;
}

TEST(DocsAgree, ManPageExamplesKeepEachCommandOnItsLine) {
  for (const char* page : {"docs/man/velkdoor.1.scd", "docs/man/velkdocs.1.scd"})
    EXPECT_EQ(JoinedExampleLines(Read(std::string(VELK_SOURCE_DIR) + "/" + page)), std::vector<std::string>{})
        << page;
  EXPECT_EQ(JoinedExampleLines("\n# EXAMPLES\n\n\tone | tail -1\n\ttwo; three\n\n# SEE ALSO\n"),
            std::vector<std::string>{"one | tail -1 / two; three"});
  EXPECT_EQ(JoinedExampleLines("\n# EXAMPLES\n\n```\none | tail -1\ntwo\n```\n"), std::vector<std::string>{});
}

// The word and number matching the check stands on.
TEST(DocsAgree, NamesAreWholeWords) {
  EXPECT_TRUE(Names("set `RA` to", "RA"));
  EXPECT_FALSE(Names("Config.RA only", "RA"));
  EXPECT_FALSE(Names("VELK_LOGGING", "VELK_LOG"));
  EXPECT_TRUE(Names("*VELK_COM<n>*", "VELK_COM<n>"));
  EXPECT_TRUE(HoldsNumber("3, 4, 5, 25", 25));
  EXPECT_FALSE(HoldsNumber("250 and 125", 25));
}

}  // namespace
