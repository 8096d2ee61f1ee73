#include "program/ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "common/PrivateFiles.h"

namespace sectavel {
namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool standsThere(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

fs::path homeFolder(const EnvironmentLookup& environment) {
    const char* home = environment("HOME");
    if (home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    throw ProgramFolderError("cannot find the home folder: HOME is not set");
}

fs::path userFolder(const EnvironmentLookup& environment) {
    const char* config = environment("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config && fs::path(config).is_absolute()) {
        base = config;
    } else {
        base = homeFolder(environment) / ".config";
    }
    const fs::path folder = base / "sectavel";
    // The XDG rule: a folder made for the user's data is the user's alone.
    std::error_code ec;
    createPrivateFolders(folder, ec);
    if (!isFolder(folder))
        throw ProgramFolderError("cannot create the program folder " + folder.string() +
                                 (ec ? ": " + ec.message() : std::string()));
    return folder;
}

}  // namespace

ProgramFolders chooseProgramFolders(const std::optional<fs::path>& given, const fs::path& executableFolder,
                                    const EnvironmentLookup& environment) {
    ProgramFolders folders;
    if (given) {
        folders.program = fs::absolute(*given);
    } else if (standsThere(executableFolder / "settings.ini") || isFolder(executableFolder / "sounds")) {
        folders.program = executableFolder;
    } else {
        folders.program = userFolder(environment);
        folders.usersOwn = true;
    }
    const fs::path installed = (executableFolder / ".." / "share" / "sectavel" / "sounds").lexically_normal();
    if (isFolder(folders.program / "sounds")) {
        folders.sounds = folders.program / "sounds";
    } else if (isFolder(installed)) {
        folders.sounds = installed;
    } else if (isFolder(executableFolder / "sounds")) {
        folders.sounds = executableFolder / "sounds";
    } else {
        folders.sounds = folders.program / "sounds";
    }
    return folders;
}

ProgramFolders chooseProgramFolders(const std::optional<fs::path>& given) {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    const fs::path executableFolder = ec ? fs::current_path() : executable.parent_path();
    return chooseProgramFolders(given, executableFolder, [](const char* name) { return std::getenv(name); });
}

}  // namespace sectavel
