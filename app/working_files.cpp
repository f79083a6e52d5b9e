#include "app/working_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <system_error>

namespace vesk {

namespace {

std::filesystem::path to_path(const QString& name) {
    return std::filesystem::path(QDir::toNativeSeparators(name).toStdU16String());
}

}  // namespace

morvane::DataFolders standard_data_folders() {
    morvane::DataFolders folders;
    folders.current = to_path(QDir::currentPath());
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

ModuleSettings prepare_run(const morvane::WorkingFiles& files) {
    if (files.uses_user_folder) {
        std::error_code ignored;
        std::filesystem::create_directories(files.folder, ignored);
    }
    ModuleSettings settings;
    settings.bred.vocabulary = files.vocabulary.string();
    settings.bred.output = files.bred_output().string();
    settings.obr.vocabulary = settings.bred.vocabulary;
    settings.obr.input = settings.bred.output;
    settings.obr.output = files.obr_output().string();
    return settings;
}

}  // namespace vesk
