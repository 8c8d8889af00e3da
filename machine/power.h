#pragma once
// The whole machine as at power-on: the host set, a blank 80 x 25 text screen in light grey on
// black with the cursor home, the DAC as the VGA text mode sets it, an empty keyboard buffer, no
// Ctrl-Break pending and no file held. The program, every test fixture, tool and benchmark start
// here.

#include "machine/host.h"

namespace vexlor {

void PowerOn(Host& host);

}  // namespace vexlor
