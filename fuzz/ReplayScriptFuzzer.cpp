// The replay reader on any input: a script that reads is well formed, anything else is a
// ReplayScriptError and nothing else. The --start date-time reads back as it was written.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "tools/cli/ReplayScript.h"

using sectavel::fuzz::require;

namespace {

// Every line of a block ends in CR LF, and no other CR or LF stands in it.
bool linesEndInCrLf(const std::string& block) {
    std::size_t pos = 0;
    while (pos < block.size()) {
        const std::size_t end = block.find_first_of("\r\n", pos);
        if (end == std::string::npos || block.compare(end, 2, "\r\n") != 0) return false;
        pos = end + 2;
    }
    return true;
}

void checkScript(const sectavel::ReplayScript& script) {
    using sectavel::ReplayCommand;
    using sectavel::ReplayItemKind;
    require(!script.items.empty(), "a script runs at least its EXIT");
    std::int64_t previous = 0;
    bool exit = false;
    for (std::size_t i = 0; i < script.items.size(); ++i) {
        const sectavel::ReplayItem& item = script.items[i];
        require(item.t >= previous, "times never decrease and never go below 0");
        previous = item.t;
        require(item.line >= 0, "line numbers are not negative");
        if (item.kind == ReplayItemKind::Block) {
            require(linesEndInCrLf(item.block), "a block's lines end in CR LF");
            require(item.argument.empty(), "a block carries no argument");
            continue;
        }
        require(item.block.empty(), "a command carries no block text");
        require(item.argument.find_first_of("\r\n") == std::string::npos, "an argument is one line");
        require(sectavel::replayCommandTakesText(item.command) || item.argument.empty(),
                "only LIMIT and PORT carry a text");
        require(sectavel::replayCommandFromName(sectavel::replayCommandName(item.command)) == item.command,
                "a command's name reads back as the command");
        if (script.form == sectavel::ReplayInputForm::PlainLog) {
            const bool defaultStart = i == 0 && item.command == ReplayCommand::Start && item.t == 0;
            const bool defaultExit = i + 1 == script.items.size() && item.command == ReplayCommand::Exit;
            require(defaultStart || defaultExit, "a plain log gives only the default START and EXIT");
        }
        exit = exit || item.command == ReplayCommand::Exit;
    }
    require(exit, "every script has an EXIT");
    require(script.form == sectavel::ReplayInputForm::PlainLog || script.skippedLines == 0,
            "only a plain log skips lines");
}

void checkStartDateTime(std::string_view text) {
    const auto dayCount = sectavel::parseStartDateTime(text);
    if (!dayCount) return;
    std::string expected(text);
    expected[10] = ' ';
    require(sectavel::formatDayCount(*dayCount) == expected, "a --start date-time reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkStartDateTime(text);

    std::istringstream in(text);
    try {
        checkScript(sectavel::parseReplayScript(in));
    } catch (const sectavel::ReplayScriptError& e) {
        require(e.line() >= 0, "an error's line is not negative");
        // what() is a C string: a NUL byte quoted from the input ends it there.
        const std::string& message = e.message();
        require(std::string_view(e.what()).ends_with(message.substr(0, message.find('\0'))),
                "what() ends with the message");
    }
    return 0;
}
