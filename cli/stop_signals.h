#pragma once

#include "cli/progress_line.h"
#include "cli/temporary_files.h"

// Ctrl-C and the other ways a run ends before its time.
namespace shengxia::cli {

// Blocks SIGINT and SIGTERM on this thread and on every thread started
// from it afterwards, so that they wait for WatchStopSignals; and SIGPIPE,
// so that writing to a pipe nobody reads fails (EPIPE) and is reported
// instead of ending the program with its temporary files left behind.
// Call first thing, while one thread runs.
void BlockStopSignals();

// Starts the thread that, on SIGINT or SIGTERM, removes the temporary
// files, ends the progress line (nothing more is reported) and ends the
// program at once with status 128 + the signal's number; requests in
// flight are abandoned.
// `temporaries` and `progress` must live until the program ends.
void WatchStopSignals(TemporaryFiles& temporaries, ProgressLine& progress);

}  // namespace shengxia::cli
