/*
 * Turns the argument list into an Options record, and builds the usage, help and version texts.
 * ParseOptions walks the arguments in order: it finds the rule in kOptionTable, settles the value,
 * and hands both to Apply, which records the effect in Options and Asked. The first problem ends
 * the walk with a kUsageError record. Rules that span several options are checked after the walk,
 * except the clash of the two front ends, which Apply catches. The table also feeds the option
 * list of the help, but a new option still needs its own case in Apply and its place in UsageLine.
 */
#include "app/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "app/build_config.h"
#include "app/printable.h"

namespace vexlor::app {

namespace {

enum class OptionId { kHelp, kVersion, kWindow, kTerminal, kScale, kDirectory, kBundled };

struct OptionRule {
  OptionId id = OptionId::kHelp;
  std::string_view longName;   // without the leading "--"
  char shortName = '\0';       // '\0': none
  std::string_view valueName;  // empty: the option takes no value
  std::string_view help;       // one line of --help
};

// Rows appear in --help in this order. Names must be unique, because both lookups stop at the
// first match. The scale range in the help text is written by hand and has to follow kScaleMin and
// kScaleMax.
constexpr std::array kOptionTable = {
    OptionRule{OptionId::kWindow, "window", '\0', "", "show the issue in a VGA window"},
    OptionRule{OptionId::kTerminal, "terminal", '\0', "", "show the issue in this terminal"},
    OptionRule{OptionId::kScale, "scale", '\0', "N",
               "the window at scale N (1 to 8): each VGA pixel an N x N square"},
    OptionRule{OptionId::kDirectory, "directory", 'C', "DIR",
               "read the issue vexlor.dat in DIR (its scratch file goes there too)"},
    OptionRule{OptionId::kBundled, "bundled", '\0', "",
               "read the bundled issue; the current folder is left untouched"},
    OptionRule{OptionId::kHelp, "help", 'h', "", "show this help and end"},
    OptionRule{OptionId::kVersion, "version", '\0', "", "show the version and end"},
};

// Matches the full name only; shortened names go through LongNamesFor first. The pointer leads
// into the constant table, so it stays valid for the whole run.
const OptionRule* RuleNamed(std::string_view longName) {
  const auto* found =
      std::find_if(kOptionTable.begin(), kOptionTable.end(),
                   [longName](const OptionRule& rule) { return rule.longName == longName; });
  return found == kOptionTable.end() ? nullptr : found;
}

std::vector<std::string_view> LongNames() {
  std::vector<std::string_view> names;
  names.reserve(kOptionTable.size());
  for (const OptionRule& rule : kOptionTable) names.push_back(rule.longName);
  return names;
}

// The name must not be '\0', which would match the first row that has no short name.
const OptionRule* FindShort(char name) {
  const auto* found =
      std::find_if(kOptionTable.begin(), kOptionTable.end(),
                   [name](const OptionRule& rule) { return rule.shortName == name; });
  return found == kOptionTable.end() ? nullptr : found;
}

std::optional<int> ScaleOf(std::string_view text) {
  int scale = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
  // The end check refuses trailing characters, so "2x" fails although from_chars reads a 2. Empty
  // text, a leading space or "+", and a number too large for int fail through the error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Refusing 0 here also keeps it free to mean "not given" in Options::scale.
  if (scale < kScaleMin || scale > kScaleMax) return std::nullopt;
  return scale;
}

// What the arguments asked for beyond the options record itself.
struct Asked {
  Request first = Request::kRun;  // the first of --help and --version, if either was given
  bool directory = false;
};

// Takes in one option, named as typed, with its value; the problem when the value is wrong.
std::optional<std::string> Apply(const OptionRule& rule, std::string_view typed,
                                 std::string_view value, Options& options, Asked& asked) {
  switch (rule.id) {
    case OptionId::kHelp:
      // kRun stands for "neither given yet", so a later --version cannot replace --help. Parsing
      // goes on, so a mistake further along is still reported instead of the help.
      if (asked.first == Request::kRun) asked.first = Request::kHelp;
      break;
    case OptionId::kVersion:
      if (asked.first == Request::kRun) asked.first = Request::kVersion;
      break;
    case OptionId::kWindow:
    case OptionId::kTerminal: {
      const FrontEndChoice choice =
          rule.id == OptionId::kWindow ? FrontEndChoice::kWindow : FrontEndChoice::kTerminal;
      // Repeating the same front end is accepted; only a change from one to the other is a
      // problem.
      if (options.frontEnd != FrontEndChoice::kAutomatic && options.frontEnd != choice) {
        return "--window and --terminal exclude each other";
      }
      options.frontEnd = choice;
      break;
    }
    case OptionId::kScale: {
      const std::optional<int> scale = ScaleOf(value);
      if (!scale)
        return std::string(typed) + " takes a whole number from 1 to 8, not " + Quoted(value);
      // A repeated --scale replaces the earlier one: "--scale 2 --scale 3" leaves 3.
      options.scale = *scale;
      break;
    }
    case OptionId::kDirectory:
      // On a first -C, an empty name would leave the directory empty, which means the current
      // folder.
      if (value.empty()) return std::string(typed) + " takes a folder, not an empty name";
      // Path appending makes "-C a -C b" into a/b, while an absolute name replaces what came
      // before: "-C a -C /b" gives /b.
      options.directory /= value;
      asked.directory = true;
      break;
    case OptionId::kBundled:
      options.bundled = true;
      break;
  }
  return std::nullopt;
}

// Starts from a fresh record, so nothing gathered from earlier options survives. This is how a
// wrong command line wins over --help.
Options Failed(std::string problem) {
  Options failed;
  failed.request = Request::kUsageError;
  failed.problem = std::move(problem);
  return failed;
}

}  // namespace

std::vector<std::string_view> LongNamesFor(std::string_view typed,
                                           const std::vector<std::string_view>& names) {
  // An exact name is settled before the prefixes, so with names "dir" and "directory" a typed
  // "dir" is not ambiguous. The view returned here is the caller's own typed text, which must
  // outlive the result.
  if (std::find(names.begin(), names.end(), typed) != names.end()) return {typed};
  std::vector<std::string_view> candidates;
  // An empty text begins every name, so without this test it would match them all.
  if (typed.empty()) return candidates;
  for (const std::string_view name : names) {
    if (name.substr(0, typed.size()) == typed) candidates.push_back(name);
  }
  return candidates;
}

Options ParseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  Asked asked;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--") {
      // Since only options are taken, whatever follows "--" is an error. A "--" at the end is
      // accepted, and the checks after the loop still run.
      if (index + 1 < arguments.size()) {
        return Failed("unexpected argument " + Quoted(arguments[index + 1]) +
                      " (only options are taken)");
      }
      break;
    }
    const OptionRule* rule = nullptr;
    std::string typed;                         // the option's name, in full
    std::optional<std::string_view> attached;  // a value in the same argument
    if (argument.size() > 2 && argument.substr(0, 2) == "--") {
      const std::size_t equals = argument.find('=');
      // The two dashes come first, so equals is at least 2 when found. In "--scale=2" it is 7, and
      // the name is the 5 characters from position 2.
      const std::string_view name = argument.substr(
          2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      const std::vector<std::string_view> candidates = LongNamesFor(name, LongNames());
      if (candidates.empty()) {
        // The value is left out of the message, so "--foo=1" is reported as '--foo'. With no name
        // at all, as in "--=1", the whole argument is shown.
        return Failed("unknown option " +
                      Quoted(name.empty() ? argument : argument.substr(0, equals)));
      }
      if (candidates.size() > 1) {
        std::string named;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
          // Joins the names as in a sentence: three of them read "--a, --b or --c".
          named += i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ";
          named += "--" + std::string(candidates[i]);
        }
        return Failed("ambiguous option " + Quoted(argument.substr(0, equals)) + " (could be " +
                      named + ")");
      }
      rule = RuleNamed(candidates.front());
      typed = "--" + std::string(rule->longName);
      if (equals != std::string_view::npos) {
        if (rule->valueName.empty()) return Failed(typed + " takes no value");
        // "--scale=" attaches an empty value, which differs from none: the next argument is not
        // taken, and Apply refuses the empty text.
        attached = argument.substr(equals + 1);
      }
    } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
      typed = argument.substr(0, 2);
      rule = FindShort(argument[1]);
      if (rule == nullptr) return Failed("unknown option " + Quoted(typed));
      // Short options cannot be run together. The rest of the argument is the value, as in
      // "-CDIR", and an "=" there would belong to it.
      if (argument.size() > 2) {
        if (rule->valueName.empty()) return Failed("unknown option " + Quoted(argument));
        attached = argument.substr(2);
      }
    } else {
      return Failed("unexpected argument " + Quoted(argument) + " (only options are taken)");
    }

    std::string_view value;
    if (!rule->valueName.empty()) {
      if (attached) {
        value = *attached;
      } else if (index + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, so "-C --help" names a folder called
        // "--help". Advancing index keeps the loop from reading it again as an option.
        value = arguments[++index];
      } else {
        std::string problem = typed;
        problem.append(" needs a value: ").append(typed).append(" ").append(rule->valueName);
        return Failed(std::move(problem));
      }
    }
    if (std::optional<std::string> problem = Apply(*rule, typed, value, options, asked)) {
      return Failed(std::move(*problem));
    }
  }

  // Checked after the loop, so the order of the two options does not matter.
  if (options.bundled && asked.directory) {
    return Failed("--bundled and --directory (-C) exclude each other");
  }
  // With the front end still automatic, a scale is accepted here.
  if (options.scale != 0 && options.frontEnd == FrontEndChoice::kTerminal) {
    return Failed("--scale is for the window, not for --terminal");
  }
  options.request = asked.first;
  return options;
}

std::string UsageLine() {
  return "usage: vexlor [--window | --terminal] [--scale N] [-C DIR | --bundled] [--help] "
         "[--version]\n";
}

std::string UsageError(const Options& options) {
  return "vexlor: " + options.problem + "\n" + UsageLine() + "Try 'vexlor --help'.\n";
}

std::string HelpText(const std::filesystem::path& bundledIssue, bool sourceTreeIssue) {
  std::string text = VersionText();
  text +=
      "The reader of issue #3 of vexlor, a text-mode disk magazine of 1997: its intro, a\n"
      "rotating menu of sixteen entries, page and article viewers, palette fades and FM music,\n"
      "on an 80 x 25 colour text screen in this terminal or in a VGA window.\n"
      "\n";
  text += UsageLine();
  text +=
      "\n"
      "With no options it reads the issue file vexlor.dat in the current folder and writes its\n"
      "scratch file $$$$$$$$.$$$ there, erased at the end.\n"
      "\n"
      "Options:\n";
  for (const OptionRule& rule : kOptionTable) {
    std::string names = rule.shortName != '\0' ? std::string("-") + rule.shortName + ", " : "    ";
    names += "--" + std::string(rule.longName);
    if (!rule.valueName.empty()) names += " " + std::string(rule.valueName);
    // Pads the name column to 22 characters, or to two spaces past a longer name. "-C, --directory
    // DIR" has 19 characters and gets 3 spaces.
    names.resize(std::max<std::size_t>(names.size() + 2, 22), ' ');
    text += "  " + names + std::string(rule.help) + "\n";
  }
  text +=
      "\n"
      "Without --window or --terminal: the terminal when standard input and output are one, else\n"
      "the window when a display is there (DISPLAY or WAYLAND_DISPLAY).\n"
      "\n"
      "Keys:\n"
      "  intro    any key goes on to the menu\n"
      "  menu     Up / Down (also H / P) turn the menu; Enter opens the entry on the bar;\n"
      "           Esc, q, Q (and Page Down) end the program, as does Enter on Quit\n"
      "  viewers  Down / Right, Up / Left one line; Page Down / Page Up one page; End / Home\n"
      "           the last / first page; Esc, q, Q or Enter back to the menu\n"
      "  anywhere Ctrl-C breaks off the program (status 255)\n"
      "  window   Alt+Enter or F11 toggles full screen\n"
      "\n";
  // The path may hold control bytes, so it goes through Printable before it joins the help text.
  text += "The bundled issue: " +
          (bundledIssue.empty() ? std::string("unknown (no /proc/self/exe)")
                                : Printable(bundledIssue.string())) +
          "\n";
  if (sourceTreeIssue) {
    text += "  (this build is not installed, so --bundled reads the source tree's issue)\n";
  }
  text +=
      "\n"
      "Exit status: 0 the normal end; 1 could not start (no terminal, no window, a folder or the\n"
      "bundled issue missing); 2-5, 100, 101 a file error, as the run-time error report on\n"
      "standard output says; 64 a wrong command line; 129 the terminal or window went away\n"
      "(SIGHUP); 143 SIGTERM; 255 Ctrl-C (SIGINT).\n"
      "\n"
      "The manual page vexlor(6) says more.\n";
  return text;
}

std::string VersionText() { return "vexlor " + std::string(kVersion) + "\n"; }

}  // namespace vexlor::app
