// Writers of gridded outputs: whole ASCII and GRASS-style grids, ASCII and
// binary datasets (one step appended per call), the per-quantity map writer
// `map_output` and the channel series writer `mass_conc_output`.
#pragma once
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "output/link_node_out.h"

struct model;

// The grid a map covers: its header and the bordered, numbered watershed
// mask (rows 0 .. rows+1, columns 0 .. cols+1; non-zero inside).
struct grid_frame {
  int rows = 0;
  int cols = 0;
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  double cell_size = 0.0;
  const std::vector<int>* mask = nullptr;
  bool inside(int r, int c) const;
};
grid_frame grid_frame_of(const model& m);

// The no-data value of an ASCII grid, as its header declares it and as the
// cells outside the watershed carry it.
inline constexpr const char* ascii_grid_nodata = "-9999.99";
// A whole ASCII grid: six header lines, then one line per row with the next
// active-cell value (values[1], values[2], ...) or the no-data value outside.
// Values missing from the end of the span are written as 0.
void write_ascii_grid_header(file_object& f, const grid_frame& g, std::span<const double> values);
// A whole GRASS-style grid: six header lines, then the rows ("%lf ", 0 outside).
void write_grass_header(file_object& f, const grid_frame& g, std::span<const double> values);

// Dataset kinds 0 .. 14 (object ids 1010 .. 1024).
enum dataset_kind {
  dataset_depth = 0,
  dataset_discharge,
  dataset_rain,
  dataset_infiltrated_depth,
  dataset_infiltration_rate,
  dataset_surface_moisture,
  dataset_groundwater_head,
  dataset_sediment_flux,
  dataset_sediment_volume,
  dataset_suspended_sediment,
  dataset_contaminant_conc,
  dataset_flood_grid,
  dataset_gw_recharge_cum,
  dataset_gw_recharge_inc,
  dataset_snow_water_equivalent,
  dataset_kind_count
};
inline constexpr int dataset_first_object_id = 1010;
const char* dataset_name(int kind);
// Bytes of the name slot of a binary dataset header (zero-padded, cut).
inline constexpr std::size_t dataset_name_slot = 40;

// Open path ("w") and write the ASCII dataset header of a grid of
// grid_cells (rows x cols) cells; on failure code 59 with the path (and
// false).
bool write_dataset_header_ascii(const std::string& path, file_object& f, int object_id, const std::string& name,
                                int grid_cells);
// Open path ("wb") and write the little-endian binary dataset header; on
// failure code 59 with the path (and false). The name fills a 40-byte slot.
bool write_dataset_header_binary(const std::string& path, file_object& f, int object_id, const std::string& name,
                                 int grid_cells);
// One step of a dataset: mask flags and values of every grid cell, row by row.
void write_dataset_step(file_object& f, double time, const grid_frame& g, std::span<const double> values,
                        bool binary);
// The end mark of a dataset: "ENDDS" in the ASCII form, the 4-byte integer
// 210 in the binary form (never text).
void write_dataset_end(file_object& f, bool binary = false);

// Opens a dataset in the form the run asks for: binary with dataset_binary,
// else ASCII unless MAP_TYPE is 1 (numbered grids, nothing to open). A failed
// open clears *on_flag.
void open_dataset_file(int object_id, const std::string& path, const std::string& name, file_object& f, int* on_flag,
                       model& m);
// Opens the dataset of kind k from its card path into dataset_files[k].
void open_dataset(int kind, model& m);

// One gridded quantity written each time it is asked, as numbered ASCII
// grids (format 1) or as steps of an ASCII (2) or binary (3) dataset.
struct map_output {
  file_object file;
  std::string dir;
  const std::vector<double>* values = nullptr;  // per active cell, owned by the producer
  std::span<const double> row;  // the same as a borrowed row, used when values is null
  // Row averaging (tables owned by the producer).
  const block_2d<double>* average_table = nullptr;
  const block_2d<double>* average_table2 = nullptr;
  std::vector<double> row_sum;
  std::vector<double> row_sum2;
  checked_array<double> difference{"map_output::difference"};
  int average_on = 0;
  int average_width = 0;
  int average_rows = 0;
  int diff_on = 0;
  grid_frame grid;
  double nodata = -999.99;
  int format = 0;  // 1 grids, 2 ASCII dataset, 3 binary dataset, 4 nothing written
  double scale = 1.0;
  int counter = 1;
  int extra = 0;
  std::string name;
  std::string suffix;
  std::string prefix;

  map_output() = default;
  map_output(const map_output&) = delete;
  map_output& operator=(const map_output&) = delete;
  map_output(map_output&&) = default;
  map_output& operator=(map_output&&) = default;
  ~map_output();
};

void map_output_init(map_output& o);
// The form of the run's map outputs: 1 numbered ASCII grids (MAP_TYPE 1),
// 3 binary datasets, 4 nothing here (QERN output, MAP_TYPE 4), else 2.
int map_output_format(const model& m);
void map_output_setup(map_output& o, int format, const std::string& dir, const std::string& name,
                      const std::string& suffix, int object_id, const std::string& prefix, model& m);
void map_output_write(map_output& o, double time);
void map_output_average(map_output& o);
void map_output_free(map_output& o);
// The name of a format-1 grid: dir, a '/' unless dir is empty or ends in a
// separator, prefix, name, "." and counter as "%04d", suffix.
std::string map_output_file_name(const map_output& o);

// One channel quantity written as a link/node file.
struct mass_conc_output {
  int counter = 0;
  int mode = 0;  // 1 flat array (node + link x stride) / factor, 2 [node][link] table x factor
  const double* flat = nullptr;  // elements 0 .. flat_last
  long flat_last = -1;
  const block_2d<double>* table = nullptr;
  file_object file;
  file_object file2;
  int kind = 0;
  int kind2 = 0;
  int num_links = 0;
  const std::vector<int>* bound = nullptr;   // node count: nodes beyond it are written as 0
  const std::vector<int>* og_nx1 = nullptr;  // node count written
  const std::vector<int>* ltype = nullptr;
  const std::vector<int>* lake2link = nullptr;
  const std::vector<double>* lake_values = nullptr;
  int num_lakes = 0;
  block_2d<double> values;
  block_2d<double> values2;
  int stride = 0;
  double factor = 1.0;
  checked_array<double> lake_work{"mass_conc_output::lake_work"};
  int two_files = 0;

  mass_conc_output() = default;
  mass_conc_output(const mass_conc_output&) = delete;
  mass_conc_output& operator=(const mass_conc_output&) = delete;
  mass_conc_output(mass_conc_output&&) = default;
  mass_conc_output& operator=(mass_conc_output&&) = default;
  ~mass_conc_output();
};

struct mass_conc_network {
  int num_links = 0;
  int stride = 0;  // nodes_dim
  const std::vector<int>* bound = nullptr;
  const std::vector<int>* og_nx1 = nullptr;
  const std::vector<int>* ltype = nullptr;
  const std::vector<int>* lake2link = nullptr;
  const std::vector<double>* lake_values = nullptr;
  int num_lakes = 0;
};

// The run's channel network as the series writers see it.
mass_conc_network mass_conc_network_of(const model& m);

void mass_conc_output_init(mass_conc_output& o);
void mass_conc_output_free(mass_conc_output& o);
void mass_conc_output_setup(mass_conc_output& o, int kind, const std::vector<double>* flat,
                            const mass_conc_network& net);
// The same over a flat array of elements 0 .. last (a constituent's row of a
// per-position table).
void mass_conc_output_setup(mass_conc_output& o, int kind, const double* flat, long last,
                            const mass_conc_network& net);
void mass_conc_output_setup_int(mass_conc_output& o, int kind, const block_2d<double>* table,
                                const mass_conc_network& net);
// Opens path + suffix + text ("w") and writes the header; false (after
// "Error: unable to open file %s\n") when it cannot.
bool mass_conc_output_open(mass_conc_output& o, const std::string& path, const std::string& suffix,
                           const std::string& text, double factor);
// Takes over an already open file f instead (nothing when f is not open)
// and writes the header; false when f was not open.
bool mass_conc_output_adopt(mass_conc_output& o, file_object& f, double factor);
// Fills the value table and writes one block (the counter advances always).
void write_linknode_values(mass_conc_output& o);
