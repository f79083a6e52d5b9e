/*
 * Works out which voc.txt a run reads and which folder it writes to. A DataFolders or
 * WindowsPlaces value is first turned into an ordered list of candidate files, first_file picks
 * from that list, and the result becomes a WorkingFiles. prepare_run then turns that into the
 * names a run uses, and it is the one function here that changes the disk; the others only build
 * paths or query the file system.
 */
#include "shell/data_folders.h"

#include <system_error>

#include "shell/file_locations.h"

#ifndef MORVANE_DATA_FROM_BIN
// Joined to the folder of the executable, so the default leads from /opt/p/bin to /opt/p/share. An
// absolute value would replace that folder altogether, as path's operator/ does.
#define MORVANE_DATA_FROM_BIN "../share"
#endif

namespace morvane {

namespace fs = std::filesystem;

namespace {

bool holds_vocabulary(const fs::path& folder) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as false instead of
    // throwing.
    return fs::is_regular_file(folder / FileLocations::vocabulary(), error);
}

// The absolute folders of a colon-separated list, in order.
std::vector<fs::path> absolute_folders(const std::string& list) {
    std::vector<fs::path> folders;
    std::string::size_type start = 0;
    // The last piece sets end to list.size(), so start becomes size + 1 and the loop ends.
    // ":rel:/a:" splits into "", "rel", "/a" and "", of which only "/a" is absolute and kept.
    while (start <= list.size()) {
        std::string::size_type end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const fs::path folder = list.substr(start, end - start);
        if (folder.is_absolute()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

}  // namespace

fs::path WorkingFiles::bred_output() const {
    return folder / FileLocations::bred_output_name();
}

fs::path WorkingFiles::obr_output() const {
    return folder / FileLocations::obr_output_name();
}

std::string utf8_name(const fs::path& path) {
    // In C++20 u8string() holds char8_t, which does not convert to std::string, so the bytes are
    // copied one by one.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

RunFiles prepare_run(const WorkingFiles& files) {
    std::error_code error;
    // With no vocabulary to read, no folder is left behind on the disk.
    if (files.uses_user_folder && fs::is_regular_file(files.vocabulary, error)) {
        fs::create_directories(files.folder, error);
    }
    return {utf8_name(files.vocabulary), utf8_name(files.bred_output()),
            utf8_name(files.obr_output())};
}

std::optional<fs::path> first_file(const std::vector<fs::path>& places) {
    for (const fs::path& place : places) {
        std::error_code error;
        if (fs::is_regular_file(place, error)) return place;
    }
    return std::nullopt;
}

std::optional<fs::path> find_vocabulary(const DataFolders& folders) {
    return first_file(vocabulary_places(folders));
}

std::vector<fs::path> vocabulary_places(const DataFolders& folders) {
    std::vector<fs::path> places{folders.current / FileLocations::vocabulary()};
    // An empty user folder must be skipped: joined with the file name it would give a relative
    // path, looked up in the current directory.
    if (!folders.user.empty()) places.push_back(folders.user / FileLocations::vocabulary());
    for (const fs::path& folder : folders.installed)
        places.push_back(folder / FileLocations::vocabulary());
    return places;
}

WorkingFiles locate_working_files(const DataFolders& folders) {
    WorkingFiles files;
    // The user's folder is chosen even when only an installed folder has a vocabulary, so outputs
    // stay out of the installation. With no user folder known, the current one serves.
    files.uses_user_folder = !holds_vocabulary(folders.current) && !folders.user.empty();
    files.folder = files.uses_user_folder ? folders.user : folders.current;
    files.vocabulary =
        find_vocabulary(folders).value_or(files.folder / FileLocations::vocabulary());
    return files;
}

WorkingFiles windows_working_files(const WindowsPlaces& places) {
    WorkingFiles files;
    files.uses_user_folder = !places.root_writable;
    files.folder = places.root_writable ? places.drive_root : places.local_app_data / "Morvane";
    const std::vector<fs::path> candidates = windows_vocabulary_places(places);
    // front() is valid because the current directory's candidate is added unconditionally.
    files.vocabulary = first_file(candidates).value_or(candidates.front());
    return files;
}

std::vector<fs::path> windows_vocabulary_places(const WindowsPlaces& places) {
    std::vector<fs::path> candidates{places.current / FileLocations::vocabulary()};
    if (!places.program_folder.empty())
        candidates.push_back(places.program_folder / FileLocations::vocabulary());
    return candidates;
}

fs::path installation_data_folder(const fs::path& executable, const std::string& program) {
    // Without this check an empty path would yield the relative ../share/<program>.
    if (executable.empty()) return {};
    return (executable.parent_path() / MORVANE_DATA_FROM_BIN / program).lexically_normal();
}

DataFolders xdg_data_folders(const std::string& program, const Getenv& getenv,
                             const fs::path& executable) {
    // Unset variables become empty strings, which are not absolute, so both take the fallbacks
    // below.
    auto value = [&](const char* name) -> std::string {
        const char* text = getenv(name);
        return text ? text : "";
    };
    DataFolders folders;
    const fs::path data_home = value("XDG_DATA_HOME");
    const fs::path home = value("HOME");
    // If neither variable is absolute, user stays empty, which the lookups take as no user folder.
    if (data_home.is_absolute()) {
        folders.user = data_home / program;
    } else if (home.is_absolute()) {
        folders.user = home / ".local" / "share" / program;
    }
    std::vector<fs::path> data_dirs = absolute_folders(value("XDG_DATA_DIRS"));
    if (data_dirs.empty()) data_dirs = {"/usr/local/share", "/usr/share"};
    for (const fs::path& folder : data_dirs) folders.installed.push_back(folder / program);
    // Added last, so a vocabulary in the XDG folders wins over the installation's own.
    const fs::path own = installation_data_folder(executable, program);
    if (!own.empty()) folders.installed.push_back(own);
    return folders;
}

}  // namespace morvane
