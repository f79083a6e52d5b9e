/*
 * Checks the lookup rules against real folders made in a TempDir, and the XDG rules against a map
 * that stands in for the environment. The larger tests are tables: each row says what exists or is
 * set and what must come out, and SCOPED_TRACE puts the row's name into a failure message. Rows
 * that touch the disk get a fresh TempDir, so a voc.txt from one row cannot decide the next.
 */
#include "shell/data_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Which folders hold a voc.txt decides the working folder and the vocabulary,
// for the window (locate_working_files) and the batch tool (find_vocabulary).
TEST(DataFolders, LookupOrder) {
    // Folders are given by short names, which the loop maps to real paths through `at`. The
    // working folder and the vocabulary's folder are separate columns because they can differ:
    // with voc.txt only in installed2, outputs go to user while the vocabulary is read from
    // installed2.
    struct {
        const char* name;
        std::vector<std::string> holding;  // folders given a voc.txt
        std::string folder;                // expected working folder
        std::string vocabulary;            // expected vocabulary's folder
        bool found;
    } cases[] = {
        {"current wins", {"current", "user", "installed1"}, "current", "current", true},
        {"user copy", {"user", "installed1", "installed2"}, "user", "user", true},
        {"installed only", {"installed2"}, "user", "installed2", true},
        {"first installed wins", {"installed1", "installed2"}, "user", "installed1", true},
        {"none: the user folder's is named", {}, "user", "user", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::map<std::string, fs::path> at;
        for (const char* name : {"current", "user", "installed1", "installed2"}) {
            at[name] = dir.path() / name;
            // All four folders exist in each row, so only the presence of voc.txt can change the
            // outcome.
            fs::create_directories(at[name]);
        }
        for (const std::string& name : c.holding) dir.put(name + "/voc.txt", "cat");
        const DataFolders folders{at["current"], at["user"], {at["installed1"], at["installed2"]}};

        const WorkingFiles files = locate_working_files(folders);
        EXPECT_EQ(files.folder, at[c.folder]);
        EXPECT_EQ(files.vocabulary, at[c.vocabulary] / "voc.txt");
        // The flag must agree with the chosen folder, since prepare_run creates the folder only
        // when it is set.
        EXPECT_EQ(files.uses_user_folder, c.folder == "user");
        EXPECT_EQ(files.bred_output(), at[c.folder] / "test");
        EXPECT_EQ(files.obr_output(), at[c.folder] / "ok.txt");

        const std::optional<fs::path> found = find_vocabulary(folders);
        // The two lookups differ when nothing is found: find_vocabulary returns an empty optional,
        // while locate_working_files still names a file in the user's folder.
        EXPECT_EQ(found.has_value(), c.found);
        // A failed EXPECT does not end the test, so this guard keeps an empty optional from being
        // dereferenced.
        if (found) {
            EXPECT_EQ(*found, files.vocabulary);
        }
    }
}

// The Windows window: the vocabulary here, else beside the program; the
// outputs at the drive's root when files can be made there, else in the
// user's local application data.
TEST(DataFolders, WindowsPlaces) {
    // Whether the root is writable is an input here, not something the function probes, so both
    // outcomes can be tested without changing permissions. The vocabulary and the output folder
    // are chosen independently: the last row reads from current but writes under local.
    struct {
        const char* name;
        std::vector<std::string> holding;  // folders given a voc.txt
        bool root_writable;
        std::string vocabulary;  // expected vocabulary's folder
        std::string folder;      // expected working folder
    } cases[] = {
        {"current wins", {"current", "program"}, true, "current", "root"},
        {"beside the program", {"program"}, true, "program", "root"},
        {"none: the current directory's is named", {}, true, "current", "root"},
        {"root not writable", {"current"}, false, "current", "local/Morvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::map<std::string, fs::path> at;
        // local/Morvane gets a path but is left out of the folders created below, because
        // windows_working_files only names it and does not need it to exist.
        for (const char* name : {"current", "program", "root", "local", "local/Morvane"}) {
            at[name] = dir.path() / name;
        }
        for (const char* name : {"current", "program", "root", "local"}) {
            fs::create_directories(at[name]);
        }
        for (const std::string& name : c.holding) dir.put(name + "/voc.txt", "cat");

        const WorkingFiles files = windows_working_files(
            {at["current"], at["program"], at["root"], c.root_writable, at["local"]});
        EXPECT_EQ(files.vocabulary, at[c.vocabulary] / "voc.txt");
        // Paths compare element by element, so "local/Morvane" joined in one step equals the
        // function's result, which adds "Morvane" to the local folder.
        EXPECT_EQ(files.folder, at[c.folder]);
        EXPECT_EQ(files.uses_user_folder, !c.root_writable);
        EXPECT_EQ(files.bred_output(), at[c.folder] / "test");
        EXPECT_EQ(files.obr_output(), at[c.folder] / "ok.txt");
    }
}

// A folder named voc.txt is not a vocabulary.
TEST(DataFolders, SkipsAFolderNamedLikeTheVocabulary) {
    TempDir dir;
    // Takes the first place in the lookup order with a directory, so a plain existence test would
    // stop here; first_file asks for a regular file and moves on.
    fs::create_directories(dir.path() / "current" / "voc.txt");
    fs::create_directories(dir.path() / "installed");
    dir.put("installed/voc.txt", "cat");
    const DataFolders folders{
        dir.path() / "current", dir.path() / "user", {dir.path() / "installed"}};
    // The user folder was never created either, so the search passes over two places before it
    // reaches the installed one.
    EXPECT_EQ(find_vocabulary(folders), dir.path() / "installed" / "voc.txt");
    // vocabulary_places lists candidates without looking at the disk, so the directory and the
    // missing user file are both expected in it.
    const std::vector<fs::path> looked_at{dir.path() / "current" / "voc.txt",
                                          dir.path() / "user" / "voc.txt",
                                          dir.path() / "installed" / "voc.txt"};
    EXPECT_EQ(vocabulary_places(folders), looked_at);
}

TEST(DataFolders, XdgRules) {
#ifdef _WIN32
    // On Windows a path such as /h has no drive and is not absolute, so the rows below would fall
    // through to other branches. GTEST_SKIP also returns from the test.
    GTEST_SKIP() << "the XDG folders are Linux desktops'";
#endif
    // Each expected list ends with /opt/p/share/morvane, which comes from the executable's path
    // and not from the environment. An empty `user` means that no user folder could be worked out.
    struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::string user;
        std::vector<std::string> installed;
    } cases[] = {
        {"defaults",
         {{"HOME", "/h"}},
         "/h/.local/share/morvane",
         {"/usr/local/share/morvane", "/usr/share/morvane", "/opt/p/share/morvane"}},
        {"set",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/a:/b/"}},
         "/d/morvane",
         {"/a/morvane", "/b/morvane", "/opt/p/share/morvane"}},
        {"relative and empty entries ignored",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}, {"XDG_DATA_DIRS", ":rel:/a:"}},
         "/h/.local/share/morvane",
         {"/a/morvane", "/opt/p/share/morvane"}},
        {"only relative entries: the defaults",
         {{"HOME", "/h"}, {"XDG_DATA_DIRS", "rel"}},
         "/h/.local/share/morvane",
         {"/usr/local/share/morvane", "/usr/share/morvane", "/opt/p/share/morvane"}},
        {"no home",
         {},
         "",
         {"/usr/local/share/morvane", "/usr/share/morvane", "/opt/p/share/morvane"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns null for a name missing from the map, as the C function does for an unset
        // variable. The pointers refer to strings in the row, which outlives the call.
        const auto getenv = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        // The executable is called morvane-cli while the program is morvane, which shows that the
        // data folder takes its name from the program argument.
        const DataFolders folders = xdg_data_folders("morvane", getenv, "/opt/p/bin/morvane-cli");
        EXPECT_EQ(folders.user, fs::path(c.user));
        // Comparing whole vectors checks the order and the number of folders too, and the order
        // decides which vocabulary wins.
        std::vector<std::string> installed;
        for (const fs::path& folder : folders.installed) {
            installed.push_back(folder.lexically_normal().string());
        }
        // "/b/" + "morvane" keeps no doubled separator once normalised.
        EXPECT_EQ(installed, c.installed);
    }
}

TEST(DataFolders, InstallationDataFolder) {
    // bin/.. must be folded away in the result. This is done on the text alone, so /opt/p need not
    // exist; the expected value relies on the default MORVANE_DATA_FROM_BIN.
    EXPECT_EQ(installation_data_folder("/opt/p/bin/morvane", "morvane"),
              fs::path("/opt/p/share/morvane"));
    // An unknown executable gives an empty path, which xdg_data_folders leaves out of the
    // installed folders.
    EXPECT_EQ(installation_data_folder("", "morvane"), fs::path());
}

}  // namespace
}  // namespace morvane
