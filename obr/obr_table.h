#pragma once

// The obr module's table: the vocabulary's entries in file order, duplicates
// and case kept, read by the vocabulary's own rules (vocabulary/).

#include <string>
#include <vector>

#include "io/result.h"
#include "io/stop_flag.h"
#include "io/text_input.h"

namespace morvane {

// Opens the file ("-" is standard input) and reads it; `stop` ends a read
// that waits on a pipe.
Result<std::vector<std::string>> load_obr_table(const std::string& path,
                                                const StopFlag* stop = nullptr);
Result<std::vector<std::string>> load_obr_table(TextInput& in, const std::string& path);

}  // namespace morvane
