#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace sectavel {

// A file could not be written; the file on disk is as it was before, and no temporary file is
// left behind. errorNumber() is the operating system's error (errno), path() the file meant.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const std::string& what, int errorNumber, std::filesystem::path path = {})
        : std::runtime_error(what), errorNumber_(errorNumber), path_(std::move(path)) {}
    int errorNumber() const { return errorNumber_; }
    const std::filesystem::path& path() const { return path_; }

private:
    int errorNumber_;
    std::filesystem::path path_;
};

// Replaces target with data so that the file on the storage is at every moment either the old
// one or the new one: a temporary file in the same folder, write, fsync, rename over target, and
// the folder synced so that the rename itself survives a power cut. A target that is a symbolic
// link stays a link: the file it names is replaced. The new file keeps the permissions of the one
// it replaces; a file that was not there is made readable by its user alone (0600): what the
// programs write holds the driver's journeys. On any failure the temporary file is removed and FileWriteError is thrown.
//
// The temporary file is named ".<target name>.<pid>.<n>.tmp"; removeStaleTemporaryFiles finds
// the ones a process that died during a write left behind.
void writeFileAtomically(const std::filesystem::path& target, std::string_view data);

// Files written from now on inside `folder` (or its subfolders) are replaced in the same way but
// without waiting for the storage (no fsync of the file or its folder): for a scratch folder that
// the process removes when it ends, such as a replay's throwaway program folder, where nothing has
// to survive a power cut and the waits would be most of a short run's time. An empty path ends it.
void setScratchFolder(const std::filesystem::path& folder);
// Whether a file written in `folder` now is synced to the storage (false inside the scratch folder).
bool writesWaitForStorage(const std::filesystem::path& folder);

// Removes from folder (not its subfolders) the temporary files of writeFileAtomically whose
// process is no longer alive. Files of a living process, and every other file, stay. Returns how
// many were removed; a folder that cannot be read removes nothing.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder) noexcept;

}  // namespace sectavel
