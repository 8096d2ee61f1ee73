#pragma once

// What the tags of OpenStreetMap objects say to the import: speed limits, average-speed cameras,
// the roads a car drives on and their direction of travel, a camera's direction. Tag values come
// in as texts (nullptr or empty when the tag is absent); docs/osm-tagging.md lists the tagging.

#include <optional>
#include <string_view>

namespace sectavel::osm {

// A maxspeed value in whole km/h: "130", "130 km/h", "50 mph" (80), "20 knots" (37); nothing for
// values that give no number ("none", "signals", "walk", "variable", "IT:motorway"), for several
// values ("90;70") and for anything else.
std::optional<int> maxspeedKmh(std::string_view value);

// enforcement=average_speed or speed_camera=average_speed.
bool isAverageSpeedCamera(const char* enforcement, const char* speedCamera);

// Roads a car drives on, best first (0 motorway ... 9 service); -1 for anything else (paths,
// tracks, platforms, roads under construction).
int roadRank(std::string_view highway);

// +1 one-way in the order of the way's nodes, -1 one-way against it, 0 both ways. A motorway
// and a roundabout are one-way unless tagged otherwise.
int travelDirection(const char* oneway, const char* junction, std::string_view highway);

// The direction tag of a camera: degrees or a compass point (N, NNE, ... NNW), the way the camera
// faces; or forward/backward, along the road in the order of its nodes.
struct CameraDirection {
    std::optional<double> faces;
    int alongRoad = 0;  // +1 forward, -1 backward
};
CameraDirection cameraDirection(std::string_view text);

}  // namespace sectavel::osm
