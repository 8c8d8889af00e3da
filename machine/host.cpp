/*
 * Holds the machine's current host as a borrowed pointer that is never deleted here.
 */
#include "machine/host.h"

#include <stdexcept>

namespace vexlor {
namespace {

Host* currentHost = nullptr;

}  // namespace

Host& CurrentHost() {
  if (currentHost == nullptr) {
    throw std::logic_error(
        "the machine has no host: it runs only on one, from PowerOn or RunProgram");
  }
  return *currentHost;
}
// Null is a valid answer, which lets RunScope save and restore having no host.
Host* CurrentHostOrNull() { return currentHost; }
void SetCurrentHost(Host* host) { currentHost = host; }

}  // namespace vexlor
