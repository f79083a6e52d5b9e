#pragma once

// One run of the obr module: load the vocabulary into the vocabulary set, scan
// the bred output file line by line and write every vocabulary word found,
// each followed by one space, to a new output file that is put in place when
// the scan has ended. The scan ends at the end of the input, at the sentinel
// word "lake", or at a line longer than 255 bytes; in that last case the words
// found before it are kept and the result says where it stopped. A run
// stopped through its StopFlag leaves the output file as it was.

#include <cstdint>
#include <optional>
#include <string>

#include "io/file_locations.h"
#include "io/status.h"
#include "io/stop_flag.h"

namespace morvane {

struct ObrSettings {
    std::string vocabulary = FileLocations::vocabulary();
    std::string input = FileLocations::bred_output();
    std::string output = FileLocations::obr_output();
};

class ObrProgress {
  public:
    virtual ~ObrProgress() = default;
    // Bytes of the input consumed so far, of `total` (0 when unknown); about
    // once per megabyte.
    virtual void scanned(std::uint64_t bytes, std::uint64_t total) {
        (void)bytes;
        (void)total;
    }
};

struct ObrResult {
    enum class Ending {
        end_of_input,  // every line was scanned
        sentinel,      // met "lake"
        long_line,  // stopped at a line of 256 bytes or more; the output holds the words before it
        error,      // nothing was put in place (message says why)
        cancelled,  // stopped through the stop flag; nothing was put in place
    };
    Ending ending = Ending::error;
    // Fails for long_line (where the scan stopped), error (why nothing was
    // put in place: file, line and reason) and cancelled.
    Status status;
    std::uint64_t lines = 0;
    std::uint64_t words = 0;
    std::uint64_t bytes_scanned = 0;
};

// Polls `stop` about once per megabyte of input.
ObrResult run_obr(const ObrSettings& settings, ObrProgress& progress, const StopFlag& stop);

}  // namespace morvane
