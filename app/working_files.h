#pragma once

// Where the window works, decided once when it starts. Started from a folder
// that holds voc.txt (scripts/run's, or one the user prepared), it works
// there; otherwise, as an installed program started from a desktop menu, it
// works in the user's data folder for the program and reads the user's
// voc.txt there if there is one, else the vocabulary installed with the
// program.

#include "shell/data_folders.h"

namespace vesk {

// The folders as Qt knows them on this desktop: the current directory, the
// user's and the system's data folders for the application's name
// (QStandardPaths::AppDataLocation), then the data folder of the installation
// the program runs from. Names keep their bytes, whatever their encoding.
morvane::DataFolders standard_data_folders();

// The files that a window started now works with.
morvane::WorkingFiles window_files();

}  // namespace vesk
