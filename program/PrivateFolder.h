#pragma once

#include <filesystem>

namespace sectavel {

// Keeps what a program holds in its program folder to the user alone, as the programs make it:
// settings.ini, the lock file, the records waiting for the journal, logs/ and the files the
// programs write there (the page, its picture, the journal's yearly archives, the recorded drives)
// lose the group's and the others' permissions (files 0600, logs/ 0700). The folder itself is
// made 0700 only when `folderItself` (the user's own folder by the XDG rules: a folder the user
// named keeps the permissions the user gave it). Nothing else is touched and no link is followed.
void keepProgramFolderPrivate(const std::filesystem::path& programFolder, bool folderItself) noexcept;

}  // namespace sectavel
