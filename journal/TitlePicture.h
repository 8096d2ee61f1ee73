#pragma once

#include <cstdint>
#include <vector>

namespace sectavel {

inline constexpr int kTitlePictureWidth = 359;
inline constexpr int kTitlePictureHeight = 167;

// The report's title picture ("logs\titoloLog.bmp") as the bytes of a 24-bit uncompressed BMP
// file: a dark blue band with a motorway running to the horizon under a section-control gantry
// and a 130 speed-limit sign. Drawn here, the same bytes every time.
std::vector<std::uint8_t> titlePictureBmp();

}  // namespace sectavel
