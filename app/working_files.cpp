#include "app/working_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <system_error>

namespace vesk {

namespace {

// A name as the file system has it: Qt's decoding undone, so that a folder
// whose name is not in the locale's encoding is found again.
std::filesystem::path to_path(const QString& name) {
#ifdef Q_OS_WIN
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

}  // namespace

morvane::DataFolders standard_data_folders() {
    morvane::DataFolders folders;
    // Asked of the system rather than of Qt, which would decode the name.
    std::error_code error;
    folders.current = std::filesystem::current_path(error);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    folders.user = to_path(user);
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::AppDataLocation)) {
        if (folder != user) folders.installed.push_back(to_path(folder));
    }
    const std::filesystem::path own =
        morvane::installation_data_folder(to_path(QCoreApplication::applicationFilePath()),
                                          QCoreApplication::applicationName().toStdString());
    if (!own.empty()) folders.installed.push_back(own);
    return folders;
}

morvane::WorkingFiles window_files() {
    return morvane::locate_working_files(standard_data_folders());
}

}  // namespace vesk
