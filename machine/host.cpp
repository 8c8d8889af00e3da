#include "machine/host.h"

namespace vexlor {
namespace {

Host* currentHost = nullptr;

}  // namespace

Host& CurrentHost() { return *currentHost; }
void SetCurrentHost(Host* host) { currentHost = host; }

}  // namespace vexlor
