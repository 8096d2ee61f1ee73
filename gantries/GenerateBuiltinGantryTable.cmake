# Turns the gantry data file into a C++ source file: cmake -DINPUT=<data file> -DOUTPUT=<.cpp> -P <this>
#
# Every row is checked here, so a mistake in the data file stops the build instead of leaving a
# gantry that the searches can never read: four fields "longitude;latitude;heading;kind", no
# duplicate rows, and all start rows (kind other than 0) before the first end row.

if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUT=<data file> -DOUTPUT=<source file> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

file(READ "${INPUT}" content)
string(REPLACE "\r" "" content "${content}")

# Rows contain ";", CMake's list separator, so the text is walked line by line as one string.
set(rest "${content}")
set(lineNumber 0)
set(rowCount 0)
set(seen "|")
set(endRowsBegun FALSE)
set(rows "")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" newline)
  if(newline EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${newline} line)
    math(EXPR next "${newline} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  math(EXPR lineNumber "${lineNumber} + 1")

  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()

  if(NOT line MATCHES "^-?[0-9]+\\.[0-9]+;-?[0-9]+\\.[0-9]+;[0-9]+;([0-9]+)$")
    message(FATAL_ERROR "${INPUT}:${lineNumber}: not a gantry row \"longitude;latitude;heading;kind\": ${line}")
  endif()
  set(kind "${CMAKE_MATCH_1}")

  string(FIND "${seen}" "|${line}|" duplicate)
  if(NOT duplicate EQUAL -1)
    message(FATAL_ERROR "${INPUT}:${lineNumber}: the row ${line} stands twice")
  endif()
  string(APPEND seen "${line}|")

  if(kind EQUAL 0)
    set(endRowsBegun TRUE)
  elseif(endRowsBegun)
    message(FATAL_ERROR "${INPUT}:${lineNumber}: start row ${line} after the first end row")
  endif()

  string(APPEND rows "    \"${line}\",\n")
  math(EXPR rowCount "${rowCount} + 1")
endwhile()

if(rowCount EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no gantry rows")
endif()

set(source "// Generated from ${INPUT} at build time; edit that file, not this one.
#include \"gantries/BuiltinGantryTable.h\"

#include <array>

namespace sectavel::detail {
namespace {

constexpr std::array<std::string_view, ${rowCount}> kRows{
${rows}};

}  // namespace

std::span<const std::string_view> builtinGantryTable() { return kRows; }

}  // namespace sectavel::detail
")

# Leave the file alone when nothing changed, so nothing is rebuilt.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
