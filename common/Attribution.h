#pragma once

// The credit that gantry rows from OpenStreetMap call for (ODbL), said the same in both
// languages: in About and in the drive report whenever such rows are in the gantry list.
namespace sectavel {
inline constexpr const char* kGantryDataCredit = "Gantry data © OpenStreetMap contributors, ODbL";
}  // namespace sectavel
