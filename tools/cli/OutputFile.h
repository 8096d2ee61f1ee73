#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sectavel {

// Why the tools may not write their output (a drive's page, its track) over `target`, or nothing
// when they may. They write a new file and rename it over the name, so whatever stands there is
// replaced: that is right for a regular file and for a symbolic link to one (the file it names is
// replaced, the link stays), and for a name where nothing stands yet. Anything else is refused: a
// folder, a FIFO, a device, a socket, a link to one of those (such as /proc/self/fd/1 on a pipe or
// a terminal) or a link to nothing, since replacing it would turn /dev/null, a pipe or a terminal
// into a plain file. A name that cannot be examined is left to the write to report.
std::optional<std::string> refusedOutputTarget(const std::filesystem::path& target);

}  // namespace sectavel
