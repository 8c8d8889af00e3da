// The one user of the terminfo library, whose header defines many short macros, and of the
// locale's codeset: kept to this file.

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontends/terminal/terminal_profile.h"

// clang-format off
#include <term.h>
// clang-format on

namespace vexlor {
namespace {

// The library answers a capability that is no string with (char*)-1.
bool IsCapabilityString(const char* value) {
  return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

// A string capability without its padding ("$<5>"), which only slow terminals of old needed;
// empty when the entry has none.
std::string CapabilityString(const char* name) {
  const char* value = tigetstr(name);
  if (!IsCapabilityString(value)) return {};
  std::string text = value;
  for (std::size_t start = text.find("$<"); start != std::string::npos; start = text.find("$<")) {
    const std::size_t end = text.find('>', start);
    if (end == std::string::npos) break;
    text.erase(start, end - start + 1);
  }
  return text;
}

}  // namespace

TerminfoEntry ReadTerminfo(const char* term) {
  TerminfoEntry entry;
  if (term == nullptr || *term == '\0') return entry;
  int result = 0;
  // 0 is the library's OK.
  if (setupterm(term, STDOUT_FILENO, &result) != 0) return entry;
  entry.found = true;
  entry.cursorAddressing = IsCapabilityString(tigetstr("cup"));
  // RGB is a flag in most entries; some give it as a number or a string.
  entry.directColour = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0 ||
                       IsCapabilityString(tigetstr("RGB"));
  entry.backColourErase = tigetflag("bce") > 0;
  const int colours = tigetnum("colors");
  entry.colours = colours >= 0 ? colours : -1;
  entry.lineDrawingPairs = CapabilityString("acsc");
  entry.lineDrawingOn = CapabilityString("smacs");
  entry.lineDrawingOff = CapabilityString("rmacs");
  entry.lineDrawingSetUp = CapabilityString("enacs");
  del_curterm(set_curterm(nullptr));
  return entry;
}

std::string LocaleCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else {
    // A locale that is not installed still names its codeset: "de_DE.UTF-8".
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == '\0') continue;
      const std::string name = value;
      const std::size_t dot = name.find('.');
      if (dot != std::string::npos) codeset = name.substr(dot + 1, name.find('@') - dot - 1);
      break;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

}  // namespace vexlor
