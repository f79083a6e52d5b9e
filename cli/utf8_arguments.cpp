/*
 * Swaps main()'s arguments for strings this object owns on Windows, and leaves them alone
 * elsewhere.
 */
#include "cli/utf8_arguments.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>  // after windows.h

#include "io/native_path.h"
#endif

namespace morvane {

#ifdef _WIN32

Utf8Arguments::Utf8Arguments(int& argc, char**& argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    for (int i = 0; i < count; ++i) strings_.push_back(narrow(wide[i]));
    LocalFree(wide);
    // Only once strings_ is complete: growing it could move the strings and leave these pointers
    // dangling.
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    argc = count;
    argv = pointers_.data();
}

#else

Utf8Arguments::Utf8Arguments(int&, char**&) {}

#endif

}  // namespace morvane
