// The program-wide list of named elevation series.
#pragma once
#include <string>

// Reads every elevation series of the file into the program-wide list
// (ELEV_SERIES_FILE card, read when the card is met).
void read_elevation_series_file(const std::string& file_name);
