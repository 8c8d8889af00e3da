/*
 * Resets the machine's shared state module by module, keeping only a pointer to the host, which
 * must outlive its use.
 */
#include "machine/power.h"

#include "machine/console.h"
#include "machine/dac.h"
#include "machine/files.h"
#include "machine/keyboard.h"

namespace vexlor {

void PowerOn(Host& host) {
  SetCurrentHost(&host);
  ResetConsole();
  ResetDac();
  ClearKeyboard();
  ClearBreak();
  ReleaseHeldFiles();
}

}  // namespace vexlor
