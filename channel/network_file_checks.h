// Checks shared by the readers of the grid-stream file and the storm-drain
// files: that a named input is a file at all, how a token read from one is
// shown in a message, and the elevations a network point may take.
#pragma once
#include <string>

struct model;


// A token as read, for a message: characters that do not print become '?',
// and a token longer than 40 characters is cut with "...".
std::string shown_token(const std::string& token);

// The ground elevations of the watershed (the elevation map's least and
// greatest) widened by network_elevation_margin on both sides: a network
// point lies within them. known is false before the map is read (every
// elevation passes then).
inline constexpr double network_elevation_margin = 1000.0;  // m
struct elevation_window {
  bool known = false;
  double low = 0.0, high = 0.0;
  bool holds(double z) const { return !known || (z >= low && z <= high); }
};
elevation_window network_elevation_window(const model& m);
