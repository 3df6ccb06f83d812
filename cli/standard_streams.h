#pragma once

// Standard input, output and error as the program found them.
namespace shengxia::cli {

struct StandardStreams {
  // Standard output was closed when the program started (it now writes
  // into /dev/null).
  bool output_was_closed = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later gets that number and receives what
// is printed for the user (or is read as the text). Call first thing, while
// one thread runs.
StandardStreams OpenClosedStandardStreams();

}  // namespace shengxia::cli
