// Overland lakes and low spots: the overland lake data file, the lake set-up
// over the lake map, and the low-spot file of dike openings. Both card files
// start with a header card and hold cards recognised by their first word.
#pragma once
#include <string>
#include <vector>

#include "core/file_object.h"

struct model;

// One overland lake. `wse` is the initial water-surface elevation from the
// LAKE card, `level` the current one (it starts at `wse`); `volume` is the
// water held, recomputed from the grid at set-up. The remaining fields belong
// to the lake steps and are zero here.
struct lake_record {
  double wse = 0.0;
  double level = 0.0;
  double inflow_volume = 0.0;  // volume added since the last lake update
  double volume = 0.0;
  double floor_volume = 0.0;  // what the lake held at its initial level; it never gives that water
  double reserved_a = 0.0;
  double reserved_b = 0.0;
  int reserved_c = 0;
  int cell_count = 0;
  int reserved_d = 0;
};

// One opening in an overland dike.
struct lowspot_record {
  int row = 0;
  int col = 0;
  int direction = 0;  // side of the cell: 1 top, 2 right, 4 bottom, 8 left
  double width_fraction = 0.0;  // opening width / grid size
  double elevation = 0.0;       // crest elevation, m
  double flow = 0.0;            // working value of the overland routing
};

// 0 when the first word of line, lower-cased, is exactly "lake" ("spot"),
// non-zero otherwise; the first word is cut from the line in every case.
int is_lake_card(std::string& line);
int is_spot_card(std::string& line);

// Reads a lake file (kind 1 overland, 2 channel) on an open file into
// lakes[1..expected] (lakes must hold expected + 1 records). True when read;
// false after its message and the fatal code 4000. path is the file as its
// card names it, for the messages (the opened name when empty). Every value
// must be a finite number of its kind; the volume may be left out.
bool read_lake_file(file_object& f, int kind, int expected, std::vector<lake_record>& lakes,
                    const std::string& path = {});

// Reads the low-spot file on an open file: count and lowspots[1..count].
// Every value must be a finite number of its kind, rows and columns are
// checked against the grid (rows x cols). True when
// read; false after its message and the fatal code 4000.
bool read_lowspot_file(file_object& f, const std::string& path, int rows, int cols, int& count,
                       std::vector<lowspot_record>& lowspots);

// How far beyond the grid's lowest and highest ground a lake surface or a
// low-spot crest may lie (m).
inline constexpr double ground_elevation_margin = 1000.0;
// The lowest and highest elevation of the grid's cells; false without cells.
bool ground_range(const model& m, double& lowest, double& highest);

// The overland lake set-up: lake map, lake file, lake volumes.
void read_overland_lakes(model& m);
