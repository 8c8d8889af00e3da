/*
 * Sets standard error aside and back by duplicating descriptors.
 */
#include "frontends/common/standard_error.h"

#include <fcntl.h>
#include <unistd.h>

namespace vexlor::standard_error {

// Searching from 3 up keeps the copy off the standard descriptors, even when one is closed.
int Save() noexcept { return fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); }

void Silence() noexcept {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDERR_FILENO);
  close(null);
}

void Restore(int saved) noexcept {
  if (saved < 0) return;
  dup2(saved, STDERR_FILENO);
  close(saved);
}

}  // namespace vexlor::standard_error
