#include "program/PrivateFolder.h"

#include <string>
#include <string_view>
#include <system_error>

#include "common/PrivateFiles.h"
#include "journal/JournalArchive.h"
#include "journal/JournalReport.h"
#include "program/FolderLock.h"
#include "settings/SettingsFile.h"

namespace sectavel {
namespace fs = std::filesystem;

namespace {

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The files the programs write into logs/.
bool ownLogFile(std::string_view name) {
    return name == kReportPageFile || name == kTitlePictureFile ||
           (startsWith(name, "journal-") && endsWith(name, ".ini")) ||
           (startsWith(name, "drive-") && endsWith(name, ".nmea"));
}

}  // namespace

void keepProgramFolderPrivate(const fs::path& programFolder, bool folderItself) noexcept {
    if (folderItself) keepPrivate(programFolder, PathKind::Folder);
    for (const char* name : {kSettingsFileName, kFolderLockFile, kPendingRecordsFile})
        keepPrivate(programFolder / name, PathKind::File);
    const fs::path logs = programFolder / kReportFolder;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(logs, ec))) return;  // a link is not followed
    keepPrivate(logs, PathKind::Folder);
    for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (ownLogFile(name)) keepPrivate(it->path(), PathKind::File);
    }
}

}  // namespace sectavel
