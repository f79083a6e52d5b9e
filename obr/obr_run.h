#pragma once

// One run of the obr module: load the vocabulary into the vocabulary set, scan
// the bred output file line by line and write every vocabulary word found,
// each followed by one space, to a new output file that is put in place when
// the scan has ended. The scan ends at the end of the input, at the sentinel
// word "lake", or at a line longer than 255 bytes; in that last case the words
// found before it are kept and the result says where it stopped. A run
// stopped through its StopFlag leaves the output file as it was.

#include <string>

#include "io/stop_flag.h"
#include "obr/obr_progress.h"
#include "obr/obr_result.h"
#include "obr/word_extraction.h"

namespace morvane {

struct ObrSettings {
    std::string vocabulary;
    std::string input;
    std::string output;
    unsigned threads = default_scan_threads();  // threads that scan; 1 scans on the caller's
};

// Polls `stop` about once per megabyte of input.
ObrResult run_obr(const ObrSettings& settings, ObrProgress& progress, const StopFlag& stop);

}  // namespace morvane
