#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

namespace sectavel {

// Where the program keeps its files: the program folder (settings.ini, logs/) and the folder of
// the sound files.
struct ProgramFolders {
    std::filesystem::path program;
    std::filesystem::path sounds;
    // The program folder is the user's folder by the XDG rules (not one given, nor the
    // executable's): the programs keep it private (0700).
    bool usersOwn = false;
};

// The program folder could not be made (an unwritable home, a file where the folder should be).
class ProgramFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The program folder:
//   - the folder given (--dir), as it is;
//   - else the folder of the executable when a settings.ini or a sounds/ folder stands there
//     (the build tree, a portable copy);
//   - else the user's own folder by the XDG rules, $XDG_CONFIG_HOME/sectavel/ (an unset, empty or
//     relative XDG_CONFIG_HOME means ~/.config), created when missing.
// The sounds: sounds/ in the program folder when it has one, else the installed data folder
// (../share/sectavel/sounds beside the executable's folder), else sounds/ beside the executable;
// when none of them exists, sounds/ in the program folder (nothing will play).
// Throws ProgramFolderError when the user's folder cannot be made.
ProgramFolders chooseProgramFolders(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& executableFolder,
                                    const EnvironmentLookup& environment);

// The same for this process: its executable (/proc/self/exe) and its environment.
ProgramFolders chooseProgramFolders(const std::optional<std::filesystem::path>& given);

}  // namespace sectavel
