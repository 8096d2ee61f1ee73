#pragma once

// The command line of the tools, read the same way by each: CLI11 parses it, and the command it
// chose runs.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string_view>

namespace sectavel::tools {

// Parses argv into `app` and runs `command`, returning the program's exit code: 0 after --help or
// --version, 2 for a command line CLI11 refuses (its message on standard error), 1 when the command
// fails with an exception ("<program>: <what>" on standard error), else what the command returns.
template <typename Command>
int parseAndRun(CLI::App& app, int argc, char** argv, std::string_view program, Command&& command) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    try {
        return command();
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace sectavel::tools
