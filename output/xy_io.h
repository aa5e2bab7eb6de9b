// XY boundary exchange with outside models: the output names chosen by the
// project file and the boundary inputs read while the project file is read.
#pragma once
#include <cstddef>
#include <string>

// Longest XY boundary output name.
inline constexpr std::size_t xy_name_limit = 1023;

// XY boundary outputs (held inside the run-parameter record).
struct xy_output_record {
  int xybdyoutput_on = 0;
  int xybdyoutput_mask_on = -1;  // 0 points file, 1 mask grid, -1 not chosen
  std::string xybdyoutput_file;  // points file or mask grid
  std::string xybdyoutput_ovdep;
  std::string xybdyoutput_gwhead;
  std::string xybdyoutput_stflow;
};

// XY boundary inputs (held inside the run-parameter record): the point lists
// and records of each boundary kind, filled by the readers below.
struct xy_input_record {
  int files_named = 0;  // XYBDYINPUT_* files the project named
};

// Reads an overland or groundwater XY boundary file at once. kind is
// "overland" or "groundwater"; header is the word the first line must begin
// with; interpolated is 1 for the plain cards, 0 for the ...INTERP cards.
void read_xy_bdy_file(xy_input_record& input, const std::string& file_name,
                      const std::string& kind, const std::string& header,
                      int interpolated);
// Reads the stream XY boundary file (header "XY_STREAM_HYDROGRAPHS") at once.
void read_xy_stream_bdy_file(xy_input_record& input, const std::string& file_name);
// Reads the stream XY time-series boundary file at once.
void read_xy_stream_ts_file(xy_input_record& input, const std::string& file_name);
