// vexlor in a web page: the page (site/page.js) starts the program once the person has pressed
// a key or tapped; the program reads the issue built into the site, from the folder /issue of
// the page's memory, where its scratch file lives too.

#include <emscripten.h>
#include <unistd.h>

#include "frontends/web/web_host.h"
#include "frontends/web/web_sound_card.h"
#include "machine/cp437.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

// The character that code page 437 shows for the byte, for the page's key map.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned vexlor_cp437_code_point(int byte) {
  return static_cast<unsigned>(vexlor::Cp437CodePoint(static_cast<std::uint8_t>(byte)));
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
