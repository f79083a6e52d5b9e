#pragma once

// File names on the command line, as UTF-8 on every system. On Windows main()
// gets its arguments in the ANSI code page, which cannot hold every name;
// this puts the UTF-8 form of the wide command line in their place. Elsewhere
// the arguments are bytes already and stay as they are.

#include <string>
#include <vector>

namespace morvane {

class Utf8Arguments {
  public:
    // Keep the object alive while argv is used.
    Utf8Arguments(int& argc, char**& argv);

  private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace morvane
