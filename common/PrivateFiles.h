#pragma once

// The program folder holds the driver's journeys (dates and positions): what the programs make
// there is the user's alone, folders 0700 and files 0600, and what an older version left more open
// is tightened at start.

#include <filesystem>
#include <system_error>

namespace sectavel {

// Makes `folder` and every missing folder above it with mode 0700 (whatever the umask); a folder
// already there is left as it is. `error` is set when the folder is not there at the end.
void createPrivateFolders(const std::filesystem::path& folder, std::error_code& error) noexcept;
// The same; throws std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);

enum class PathKind { File, Folder };

// Takes the group's and the others' permissions off a plain file (or a folder) of this user's at
// `path`: 0600 at most for a file, 0700 for a folder. A link is never followed, and anything else
// (another user's, a FIFO, a device, nothing there) is left alone. True when it was changed.
bool keepPrivate(const std::filesystem::path& path, PathKind kind) noexcept;

}  // namespace sectavel
