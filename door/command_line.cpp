// The door's command line (see door/command_line.h for the forms it takes).
#include "door/command_line.h"

#include <cstring>

namespace {

// Returns false so that a caller can record the message and give up in one return statement.
// Fields filled earlier keep their values.
bool Fail(CommandLine* out, std::string message) {
  out->error = std::move(message);
  return false;
}

// A node number: decimal digits only, 1 to 65535.
bool ParseNode(const std::string& text, int* node) {
  // At most five digits keep n within 99999, so the int cannot overflow before the range check.
  // Leading zeros count: "00002" is 2, "000002" is refused.
  if (text.empty() || text.size() > 5) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Zero is refused because CommandLine uses node 0 for not given; *node is written only once the
  // whole text has passed.
  if (n < 1 || n > 65535) return false;
  *node = n;
  return true;
}

// Fills the field the option names. The field's own default serves as the not-given mark, so no
// separate flag has to be kept in step.
bool Store(CommandLine* out, const CommandOption& option, const std::string& value) {
  const std::string name = option.longName;
  switch (option.value) {
    case OptionValue::None: break;
    case OptionValue::Node:
      if (out->node != 0) return Fail(out, name + " given twice");
      if (!ParseNode(value, &out->node)) return Fail(out, "bad node number \"" + value + "\" (1-65535)");
      return true;
    case OptionValue::Line:
      if (!out->line.empty()) return Fail(out, name + " given twice");
      // An empty value, as from "--line=", would look like no line given and let a second --line
      // through.
      if (value.empty()) return Fail(out, name + " needs a line setting");
      out->line = value;
      return true;
    case OptionValue::TextDir:
      if (!out->textDir.empty()) return Fail(out, name + " given twice");
      if (value.empty()) return Fail(out, name + " needs a directory");
      out->textDir = value;
      return true;
  }
  return true;
}

// A mode is given by its long name, or "-" and its short one.
bool IsMode(const std::string& arg, const CommandOption& option) {
  // The whole argument must match: "-h" is help, "-hx" is not. Testing shortName first keeps modes
  // that have none to their long names.
  return arg == option.longName || (option.shortName && arg.size() == 2 && arg[1] == option.shortName);
}

// The modes, "--logon, --check, ..." as an error names them.
std::string ModeNames() {
  std::string names;
  for (const CommandOption& option : kCommandOptions) {
    if (option.argument) continue;
    if (!names.empty()) names += ", ";
    names += option.longName;
  }
  return names;
}

}  // namespace

std::string CommandUsage() {
  std::string visit = "Usage: velkdoor", visitValues, hosted = "       velkdoor", alone = "       velkdoor";
  // The first name on a line follows a space and later ones " | ", so each joint changes after its
  // first use.
  const char* hostedJoint = " ";
  const char* aloneJoint = " ";
  for (const CommandOption& option : kCommandOptions) {
    switch (option.usage) {
      case UsageLine::Visit:
        // The visit's own mode first, then the host arguments.
        if (option.argument)
          visitValues += std::string(" [-") + option.shortName + " " + option.argument + "]";
        else
          visit += std::string(" [") + option.longName + "]";
        break;
      case UsageLine::HostArguments:
        hosted += hostedJoint + std::string(option.longName);
        hostedJoint = " | ";
        break;
      case UsageLine::Alone:
        alone += aloneJoint + std::string(option.longName);
        aloneJoint = " | ";
        break;
    }
  }
  return visit + visitValues + " [" + kPositionalName + "]\n" + hosted + " [the same host arguments]\n" +
         alone + "\n";
}

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out) {
  *out = CommandLine{};
  bool modeGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    // A lone "-" counts as a path, and so does anything after "--", which lets a path that starts
    // with a dash be named.
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (arg.empty()) return Fail(out, "empty argument");
      if (!out->dropPath.empty()) return Fail(out, "more than one drop file or directory: \"" + arg + "\"");
      out->dropPath = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    bool known = false;
    for (const CommandOption& option : kCommandOptions) {
      if (option.argument == nullptr) {
        if (!IsMode(arg, option)) continue;
        // The same mode twice is accepted; two different ones, such as --check --show, are
        // refused.
        if (modeGiven && out->mode != option.mode) return Fail(out, "more than one of " + ModeNames());
        out->mode = option.mode;
        modeGiven = known = true;
        break;
      }
      const std::string longName = option.longName;
      std::string value;
      bool matched = false;
      bool inlineValue = false;
      if (arg == longName || (arg.size() == 2 && arg[1] == option.shortName)) {
        matched = true;
      } else if (arg.compare(0, longName.size() + 1, longName + "=") == 0) {
        matched = inlineValue = true;
        value = arg.substr(longName.size() + 1);
      } else if (arg[1] == option.shortName && arg[1] != '-') {
        // The value is the rest after the letter: "-n2" gives "2", while "-n=2" gives "=2", which
        // ParseNode refuses.
        matched = inlineValue = true;
        value = arg.substr(2);
      }
      if (!matched) continue;
      if (!inlineValue) {
        if (i + 1 >= argc || argv[i + 1] == nullptr) return Fail(out, longName + " needs a value");
        // The next argument is taken whatever it looks like, and the loop then skips it: "-n
        // --check" hands "--check" to ParseNode, which refuses it.
        value = argv[++i];
      }
      if (!Store(out, option, value)) return false;
      known = true;
      break;
    }
    if (!known) return Fail(out, "unknown option \"" + arg + "\"");
  }
  return true;
}
