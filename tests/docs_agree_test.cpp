// The texts that repeat the door's facts name each of them: every variable of
// door/environment.h and every exit code of door/exit_codes.h, in the man
// pages, README, docs/LINES.md, the built-in manual and velkdocs' --help.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "door/environment.h"
#include "door/exit_codes.h"

namespace {

// A text, the readers whose variables it names, and where its list of exit
// codes begins and ends ("" for a text without one: none is looked for).
struct Text {
  const char* path;  // in the checkout
  uint8_t names;     // EnvironmentReader values
  const char* exitFrom;
  const char* exitTo;
};

constexpr Text kTexts[] = {
    {"docs/man/velkdoor.1.scd", ReadByDoor, "\n# EXIT STATUS", "\n# "},
    {"README.md", ReadByDoor, "\n## Exit codes", "\n## "},
    {"docs/LINES.md", ReadByDoor, "\n## Exit codes", "\n## "},
    {"docview/manual.txt", ReadByDoor, "EXIT CODES", "\xe2\x96\xa0"},  // to the next heading's square
    {"docs/man/velkdocs.1.scd", ReadByDocs, "", ""},
    {"docview/docs_options.cpp", ReadByDocs, "", ""},  // velkdocs --help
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

// What each text leaves out: "path: NAME" and "path: exit code N".
std::vector<std::string> Unnamed(std::span<const EnvironmentVariable> variables,
                                 std::span<const uint8_t> codes) {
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
    if (!*t.exitFrom) continue;
    const std::size_t from = text.find(t.exitFrom);
    if (from == std::string::npos) {
      missing.push_back(std::string(t.path) + ": no list of exit codes");
      continue;
    }
    const std::size_t to = text.find(t.exitTo, from + std::string(t.exitFrom).size());
    const std::string list = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    for (uint8_t code : codes)
      if (!HoldsNumber(list, code))
        missing.push_back(std::string(t.path) + ": exit code " + std::to_string(code));
  }
  return missing;
}

TEST(DocsAgree, EveryTextNamesEveryVariableAndExitCode) {
  EXPECT_EQ(Unnamed(kEnvironment, kExitCodes), std::vector<std::string>{});
}

// A variable or an exit code that the texts do not know is missed in each of
// them; a variable of the scripts' alone is looked for nowhere.
TEST(DocsAgree, APlantedVariableOrExitCodeIsMissed) {
  std::vector<EnvironmentVariable> variables(std::begin(kEnvironment), std::end(kEnvironment));
  variables.push_back({"VELK_PLANTED", ReadByDoor, "planted\n", ""});
  variables.push_back({"VELK_PLANTED_DOCS", ReadByDocs, "planted\n", ""});
  variables.push_back({"VELK_PLANTED_SCRIPT", ReadByScripts, "planted\n", ""});
  std::vector<uint8_t> codes(std::begin(kExitCodes), std::end(kExitCodes));
  codes.push_back(77);
  const std::vector<std::string> expected = {
      "docs/man/velkdoor.1.scd: VELK_PLANTED",
      "docs/man/velkdoor.1.scd: exit code 77",
      "README.md: VELK_PLANTED",
      "README.md: exit code 77",
      "docs/LINES.md: VELK_PLANTED",
      "docs/LINES.md: exit code 77",
      "docview/manual.txt: VELK_PLANTED",
      "docview/manual.txt: exit code 77",
      "docs/man/velkdocs.1.scd: VELK_PLANTED_DOCS",
      "docview/docs_options.cpp: VELK_PLANTED_DOCS",
  };
  EXPECT_EQ(Unnamed(variables, codes), expected);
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
