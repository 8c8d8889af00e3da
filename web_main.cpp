// vexlor in a web page: the page (site/page.js) starts the program once the person has pressed
// a key or tapped; the program reads the issue built into the site, from the folder /issue of
// the page's memory, where its scratch file lives too.

#include <emscripten.h>
#include <unistd.h>

#include <cstdint>

#include "frontends/web/web_host.h"
#include "frontends/web/web_sound_card.h"
#include "machine/console.h"
#include "machine/cp437.h"
#include "machine/dac.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

// The character that code page 437 shows for the byte, for the page's key map.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned vexlor_cp437_code_point(int byte) {
  return static_cast<unsigned>(vexlor::Cp437CodePoint(static_cast<std::uint8_t>(byte)));
}

// What the page's tests read of the machine, while the program waits: the 80 x 25 cells (two bytes
// each, the character and the attribute), the cursor, and the DAC's 256 entries of red, green and
// blue.
extern "C" EMSCRIPTEN_KEEPALIVE const void* vexlor_screen_cells() {
  return vexlor::Console().cells.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE int vexlor_screen_cursor() {
  return vexlor::Console().cursorRow * 256 + vexlor::Console().cursorColumn;
}
extern "C" EMSCRIPTEN_KEEPALIVE const void* vexlor_dac_entries() {
  return vexlor::Dac().entries.data();
}

int main() {
  vexlor::WebHost host;
  if (chdir("/issue") != 0) {
    host.Close(vexlor::ProgramExit{2, {}, "the issue is missing from the site"});
    return 2;
  }
  vexlor::InstallFmCard(&vexlor::WebSoundCard());
  const vexlor::ProgramExit outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  host.Close(outcome);
  return outcome.status;
}
