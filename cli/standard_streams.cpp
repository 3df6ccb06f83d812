#include "cli/standard_streams.h"

#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace shengxia::cli {
namespace {

bool IsClosed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

// Fills the closed `descriptor`; the lower ones are open already, so open()
// hands out this very number.
void OpenNullOn(int descriptor) {
  const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (opened >= 0 && opened != descriptor) {
    ::dup2(opened, descriptor);
    ::close(opened);
  }
}

}  // namespace

StandardStreams OpenClosedStandardStreams() {
  StandardStreams found;
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!IsClosed(descriptor)) continue;
    if (descriptor == STDOUT_FILENO) found.output_was_closed = true;
    OpenNullOn(descriptor);
  }
  return found;
}

}  // namespace shengxia::cli
