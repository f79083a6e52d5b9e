#pragma once

// The batch tool's answer to being asked to stop: SIGINT, SIGTERM and SIGHUP
// request a stop on one StopFlag, which the running module polls; the run then
// discards its output and the tool exits 128 + the signal's number. A second
// signal ends the process at once; a signal that was ignored when the tool
// started stays ignored (nohup). SIGXFSZ and SIGPIPE are ignored, so a file
// over the size limit and a pipe without a reader are ordinary write errors.
// On Windows the console's Ctrl-C, Ctrl-Break and close events stand for
// SIGINT, SIGBREAK and SIGTERM.

#include "io/stop_flag.h"

namespace morvane {

class StopSignals {
  public:
    // Once, before the run starts.
    static void install();
    static const StopFlag& flag();
    // The signal that asked for the stop, or 0.
    static int received();
    // "SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK"
    static const char* name(int signal);
};

}  // namespace morvane
