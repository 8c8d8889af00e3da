// The one user of the terminfo library, whose header defines many short macros: kept to this
// file.

#include <unistd.h>

#include <cstdint>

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
  del_curterm(set_curterm(nullptr));
  return entry;
}

}  // namespace vexlor
