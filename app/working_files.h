#pragma once

// Where the window's runs read and write. Started from a folder that holds
// voc.txt (scripts/run's, or one the user prepared), the window works there;
// otherwise, as an installed program started from a desktop menu, it works in
// the user's data folder for the program and reads the user's voc.txt there
// if there is one, else the vocabulary installed with the program.

#include "bred/bred_run.h"
#include "io/data_folders.h"
#include "obr/obr_run.h"

namespace vesk {

struct ModuleSettings {
    morvane::BredSettings bred;
    morvane::ObrSettings obr;
};

// The folders as Qt knows them on this desktop: the current directory, the
// user's and the system's data folders for the application's name
// (QStandardPaths::AppDataLocation), then the data folder of the installation
// the program runs from.
morvane::DataFolders standard_data_folders();

// The files that a run finds now.
morvane::WorkingFiles window_files();

// The settings of a run on these files. Creates the user's data folder when
// the files are there and it does not exist yet; if that fails, the run says
// so, as it cannot create its output.
ModuleSettings prepare_run(const morvane::WorkingFiles& files);

}  // namespace vesk
