// The mapping-table blocks whose rows have a shape of their own: sediment
// size classes (SEDIMENTS), soil erosion properties with one fraction per
// size class (SOIL_EROSION_PROPS), groundwater wells (WELL_TABLE), wetlands
// (WETLAND_PROPERTIES), contaminants with one table and index map each
// (CONTAMINANT_TRANSPORT), rating curves of overland boundary cells
// (RATINGCURVES), and the two layered-soil blocks whose rows the soil-table
// readers read (the Richards blocks and MULTI_LAYER_SOIL).
//
// Every reader opens the mapping-table file itself and closes every file it
// opened before it returns. Failures set the error record and report it;
// the reader then returns 0 (see each reader for its codes).
//
// Grid arguments follow the index-map reader: the header values go to
// north .. cols, `mask` is the model's bordered watershed mask, expected
// rows and cols are the model grid's, `summary` the run's summary file and
// `quiet` silences the category lines on the console.
#pragma once
#include <array>
#include <span>
#include <string>
#include <vector>

#include "channel/elevation_series.h"
#include "core/arrays.h"
#include "core/file_object.h"
#include "input/input_state.h"
#include "input/soil_tables.h"

// Largest wetland id the wetland table accepts.
inline constexpr int max_wetland_id = 300;
// Largest specific gravity and particle diameter (mm) of a size class.
inline constexpr double max_specific_gravity = 30.0;
inline constexpr double max_grain_size_mm = 1.0e4;
// A soil's class fractions may add up to at most 1 plus this (rounding).
inline constexpr double fraction_sum_tolerance = 0.01;
// Value columns of the blocks read here.
inline constexpr int erosion_base_columns = 5;
inline constexpr int well_columns = 3;
inline constexpr int wetland_columns = 7;
inline constexpr int contaminant_columns = 8;

// ---------------------------------------------------------------------------
// Sediments and soil erosion
// ---------------------------------------------------------------------------

// The size classes of the SEDIMENTS block, 1-based (n + 1 elements each).
struct sediment_classes {
  int count = 0;                             // num_sed_classes
  std::vector<double> spec_grav;             // "spec_grav"
  std::vector<double> part_diam;             // "part_diam", mm
  std::vector<double> f_bind;                // "f_bind"
  std::vector<std::string> output_filename;  // "output_filename"
};

// Reads the SEDIMENTS block: "NUM_SED" n, a title line, then n rows whose
// characters 1-40 are a description and whose tokens from character 41 are
// the specific gravity, particle diameter, binding fraction and output file
// name. A missing block or n of 0 gives 0 classes. Errors: 64 the file does
// not open; 70 the file ends inside the rows; 4000 a NUM_SED that is not a
// whole number of 0 or more, a missing title line, and a specific gravity,
// diameter or binding fraction that is missing, not a finite number or
// outside (1, 30], (0, 10000] mm or [0, 1].
void read_sediment_table(const std::string& path, sediment_classes& classes);

// The per-cell targets of the SOIL_EROSION_PROPS block (1-based, one
// element per active cell; an empty span skips its column), and the size
// class fractions [cell][class].
struct erosion_targets {
  std::span<double> splash_K;
  std::span<double> detach_coef;
  std::span<double> detach_exp;
  std::span<double> detach_crit;
  std::span<double> sed_K;
  block_3d<double>* sed_fract = nullptr;  // [cell][class][slot]: slot 1 receives the soil fractions
};

// Reads the SOIL_EROSION_PROPS block (rows of 5 + one value per size class)
// and spreads it over the cells. Errors: 64, 65, 66, 70-74 as for the
// generic blocks; 91 when its NUM_SED differs from class_count; 4000 a
// negative coefficient, a class fraction outside [0, 1] or a row whose
// fractions add up to more than 1 (plus fraction_sum_tolerance).
int read_soil_erosion_table(time_series_store& series, int index_maps_off, const std::string& path, erosion_targets& targets, double& north,
                            double& south, double& east, double& west, int& rows, int& cols,
                            std::span<const int> mask, int expected_rows, int expected_cols, int class_count,
                            file_object& summary, int quiet);

// ---------------------------------------------------------------------------
// Wells
// ---------------------------------------------------------------------------

// One row of the WELL_TABLE block.
struct well_entry {
  int id = 0;
  int mode = 0;           // 0 constant rate, else a time series
  double rate = 0.0;      // mode 0
  int series_index = 0;   // the time-series index of the other modes
};

// Reads the WELL_TABLE block and its index map. `entries` gets one entry per
// row, the last row first (the head of the well-table list); `id_grid`
// ([expected_rows][expected_cols]) the well id of every active cell. Both go
// to the well-list builder. Errors: 64, 65, 66, 70-74.
int read_well_table(time_series_store& series, int index_maps_off, const std::string& path, double& north, double& south, double& east,
                    double& west, int& rows, int& cols, std::span<const int> mask, int expected_rows,
                    int expected_cols, file_object& summary, int quiet, std::vector<well_entry>& entries,
                    block_2d<int>& id_grid);

// ---------------------------------------------------------------------------
// Wetlands
// ---------------------------------------------------------------------------

// One wetland's properties converted to model units, in record order:
// column 1 / 1000, column 2 / 1000, column 3 / 86,400, column 4 / 1000,
// column 5 / 86,400, a slot left 0, column 6, column 7 / 1000.
struct wetland_record {
  std::array<double, 8> values{};
};

// Reads the WETLAND_PROPERTIES block and its index map. The distinct ids of
// the map's active cells are numbered 1, 2, ... in row-major order of first
// appearance; records[w] (largest id + 1 records) holds the row of the id
// numbered w, wetland_of_cell[c] the number of active cell c's id, count the
// number of rows. Errors: 64, 65, 66, 70-74; 67 when the ids of the map and
// of the table differ; 68 for an id above max_wetland_id.
int read_wetland_table(int index_maps_off, const std::string& path, int& count,
                       std::vector<wetland_record>& records, std::span<int> wetland_of_cell, double& north,
                       double& south, double& east, double& west, int& rows, int& cols, std::span<const int> mask,
                       int expected_rows, int expected_cols, file_object& summary, int quiet);

// ---------------------------------------------------------------------------
// Contaminants
// ---------------------------------------------------------------------------

// What the CONTAMINANT_TRANSPORT block fills: eight per-constituent tables
// of per-cell values (row c for constituent c, grown to n rows of num_cells
// values), one rainfall concentration and one partition coefficient per
// constituent (element c), and the constituents' texts (elements 1 to n).
struct contaminant_targets {
  std::array<array_2d<double>*, contaminant_columns> tables{};
  checked_array<double>* precip_conc = nullptr;
  checked_array<double>* partition = nullptr;  // water_soil_partition_coef
  std::vector<std::string> descriptions;       // "contamdescriptions"
  std::vector<std::string> output_filenames;   // "contamoutputfilenames"
  std::vector<std::string> index_map_files;    // "indexmapfilenames"
};

// Reads the CONTAMINANT_TRANSPORT block: "NUM_CONTAM" n, then per
// constituent its names line (three quoted texts: description, index-map
// name, output file), a PRECIP_CONC line, a PARTITION line, NUM_IDS, a title
// line and its rows of eight values. A constituent whose PRECIP_CONC or
// PARTITION line is missing gets 0 and a message. Errors: 64 the file; 65 an
// index map that does not open; 70-74 an index map; 69 when a constituent's
// index-map name matches no INDEX_MAP line or the block ends early (the
// other constituents are still read); 4000 a PRECIP_CONC or PARTITION value
// that is not a finite number of 0 or more, a constituent without its
// NUM_IDS line, a bad row, or a negative rate, load or concentration in
// columns 1-7. n of 0: result 0, no error.
int read_contaminant_table(const std::string& path, contaminant_targets& targets, double& north, double& south,
                           double& east, double& west, int& rows, int& cols, std::span<const int> mask,
                           int expected_rows, int expected_cols, int num_cells, int& constituent_count,
                           file_object& summary, int quiet);

// ---------------------------------------------------------------------------
// Rating curves
// ---------------------------------------------------------------------------

// The rating curve of one overland boundary cell.
struct rating_curve_record {
  const elevation_series* series = nullptr;
};

// Reads the RATINGCURVES block once (rows: id in characters 1-6, then the
// elevation-series name) and gives each boundary cell i (1 .. count) of
// type 6 or 7 the series of the row whose id is int(table_id[i]) (a later
// row with the same id wins). records gets count + 1 records. A cell whose
// id has no row keeps no series. Errors: 64 the file; 4000 a row whose id is
// not a whole number of 1 to the table limit; 86 (not reported here, fatal
// set) a name that matches no elevation series: result 0.
int read_rating_curve_table(const elevation_series_store& elevations, const std::string& path,
                            std::vector<rating_curve_record>& records,
                            std::span<const int> boundary_type, std::span<const double> table_id, int count);

// ---------------------------------------------------------------------------
// Layered-soil blocks
// ---------------------------------------------------------------------------

// The index-map file named by the Brooks (scheme 1) or Havercamp (scheme 2)
// Richards block: 1 when the block was found, else 0 (name empty).
int richards_index_map_name(const std::string& path, int scheme, std::string& index_map_file);

// Reads the soil-type index map of the Richards block of the scheme into
// soiltype (kind 4, one element per active cell) and hands the block's rows
// to the Richards soil-table reader (columns.kind = scheme, the mapping-table
// form; columns.soiltype is set to soiltype). Returns that reader's result,
// 0 after an error: 64 the file, 66 the block missing, 132 the index map does
// not open, 4000 a bad index map.
int read_richards_table(const std::string& path, int scheme, std::vector<int>& soiltype, double& north,
                        double& south, double& east, double& west, int& rows, int& cols, std::span<int> mask,
                        int expected_rows, int expected_cols, int quiet, richards_soil_columns& columns,
                        std::vector<soil_type_record>& types);

// The same for the MULTI_LAYER_SOIL block and the layered-soil block reader:
// the number of soil ids; -1 when the index map does not open (136); 0 after
// another error.
int read_multi_layer_soil_table(const std::string& path, std::vector<int>& soiltype, double& north, double& south,
                                double& east, double& west, int& rows, int& cols, std::span<int> mask,
                                int expected_rows, int expected_cols, int quiet,
                                std::vector<soil_type_record>& types);
