#pragma once

// The names of the modules' files. The vocabulary is "voc.txt" in the current
// directory; the outputs are "test" and "ok.txt", which the batch tool puts at
// the root of drive C on Windows and in the current directory elsewhere.

#include <string>

namespace morvane {

struct FileLocations {
    static std::string vocabulary() { return "voc.txt"; }
    static std::string bred_output_name() { return "test"; }
    static std::string obr_output_name() { return "ok.txt"; }

    // The batch tool's defaults.
#ifdef _WIN32
    static std::string bred_output() {
        return "c:\\test";
    }
    static std::string obr_output() {
        return "c:\\ok.txt";
    }
#else
    static std::string bred_output() {
        return bred_output_name();
    }
    static std::string obr_output() {
        return obr_output_name();
    }
#endif
};

}  // namespace morvane
