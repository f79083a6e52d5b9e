#pragma once

// Where the program finds its vocabulary and puts its outputs, also when it
// has been installed and is started from a folder that holds nothing of its
// own. The current directory wins when it holds voc.txt (a checkout, or a
// folder the user prepared). Otherwise the files live in the user's data
// folder for the program, with the user's own voc.txt there if there is one,
// else the vocabulary that was installed with the program.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

struct DataFolders {
    // The current directory; empty means "relative names", which keeps the
    // messages as short as the names the user typed.
    std::filesystem::path current;
    // The user's data folder for the program; it may not exist yet.
    std::filesystem::path user;
    // The folders that may hold the installed vocabulary, the first one wins.
    std::vector<std::filesystem::path> installed;
};

struct WorkingFiles {
    // Where the outputs go: the current directory or the user's data folder.
    std::filesystem::path folder;
    // The vocabulary to read. When there is none anywhere, the one the folder
    // would hold, so that the run's error names where one was looked for.
    std::filesystem::path vocabulary;
    // The folder is the user's own data folder, which a run creates when it
    // does not exist yet.
    bool uses_user_folder = false;

    std::filesystem::path bred_output() const;
    std::filesystem::path obr_output() const;
};

// A run's files as the engines take them: UTF-8 names.
struct RunFiles {
    std::string vocabulary;
    std::string bred_output;
    std::string obr_output;
};

// The files of a run that starts now. Creates the user's data folder when the
// run will use it (there is a vocabulary to read) and it does not exist yet;
// if that fails, the run says so, as it cannot create its output.
RunFiles prepare_run(const WorkingFiles& files);

// A path as UTF-8, the way the engines and the boxes take names.
std::string utf8_name(const std::filesystem::path& path);

// The first of `places` that is a file.
std::optional<std::filesystem::path> first_file(const std::vector<std::filesystem::path>& places);

// The first voc.txt of vocabulary_places() that is a file.
std::optional<std::filesystem::path> find_vocabulary(const DataFolders& folders);

// Where find_vocabulary() looks, in order: voc.txt in the current directory,
// in the user's folder, in each installed folder.
std::vector<std::filesystem::path> vocabulary_places(const DataFolders& folders);

// The window's working folder and vocabulary.
WorkingFiles locate_working_files(const DataFolders& folders);

// Where the Windows window finds its files.
struct WindowsPlaces {
    std::filesystem::path current;         // the current directory
    std::filesystem::path program_folder;  // the folder of the running .exe
    std::filesystem::path drive_root;      // C:\, where the outputs go when files can be made there
    bool root_writable = false;
    // %LOCALAPPDATA%, where they go otherwise (in a Morvane folder of their own).
    std::filesystem::path local_app_data;
};

// The vocabulary is voc.txt in the current directory, else beside the program
// (else the current directory's, so that the run's error names it). The
// outputs go to the root of drive C where files can be created there, else
// to %LOCALAPPDATA%\Morvane, which a run creates when it does not exist yet.
WorkingFiles windows_working_files(const WindowsPlaces& places);

// Where the Windows programs look for voc.txt, in order: the current
// directory, then beside the program.
std::vector<std::filesystem::path> windows_vocabulary_places(const WindowsPlaces& places);

// The folders as the XDG base directory rules give them, for `program`:
// $XDG_DATA_HOME (else $HOME/.local/share) for the user's, then each folder
// of $XDG_DATA_DIRS (else /usr/local/share and /usr/share) and the data
// folder of the installation that `executable` belongs to. Relative values
// of the variables are ignored, as the rules ask.
using Getenv = std::function<const char*(const char* name)>;
DataFolders xdg_data_folders(const std::string& program, const Getenv& getenv,
                             const std::filesystem::path& executable);

// The data folder of the installation that `executable` belongs to:
// <prefix>/share/<program> for <prefix>/bin/<executable>.
std::filesystem::path installation_data_folder(const std::filesystem::path& executable,
                                               const std::string& program);

}  // namespace morvane
