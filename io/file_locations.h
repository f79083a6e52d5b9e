#pragma once

// Where the modules find their files when nobody says otherwise. On Windows
// the outputs sit at the root of drive C; elsewhere the current directory
// stands in for it. The vocabulary is always "voc.txt" in the current directory.

#include <string>

namespace morvane {

struct FileLocations {
    static std::string vocabulary() { return "voc.txt"; }
#ifdef _WIN32
    static std::string bred_output() {
        return "c:\\test";
    }
    static std::string obr_output() {
        return "c:\\ok.txt";
    }
#else
    static std::string bred_output() {
        return "test";
    }
    static std::string obr_output() {
        return "ok.txt";
    }
#endif
};

}  // namespace morvane
