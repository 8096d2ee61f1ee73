#pragma once

#include <span>
#include <string_view>

namespace sectavel::detail {

// The rows of resources/gantries/builtin.txt as they stand there, start rows before end rows.
// Defined in a source file generated from that data file at build time.
std::span<const std::string_view> builtinGantryTable();

}  // namespace sectavel::detail
