/*
 * Formats cell values as ASCII grids, GRASS-style grids and ASCII or binary datasets, and holds
 * two reusable output objects built on these and on the link/node writer. Values arrive as a
 * 1-based row of active cells, and each grid writer scans rows, then columns, taking the next
 * value at every cell inside the mask, so cell numbering must follow that scan. A map_output goes
 * through init, setup, one write per map step and free. A mass_conc_output goes through init,
 * setup, open or adopt, and then write_linknode_values for each block. Both objects point at
 * arrays they do not own, which must outlive them.
 */
#include "output/map_writers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "output/map_out.h"
#include "output/output_access.h"

namespace {

// Indexed directly by the kind code, so the order here must match the dataset kinds, and a new
// kind needs its name at the same position.
constexpr std::array<const char*, dataset_kind_count> dataset_names = {
    "depth",           "discharge",       "rain",           "infiltrated_depth",      "infiltration_rate",
    "surface_moisture", "groundwater_head", "sediment_flux", "sediment_volume",        "suspended_sediment_conc",
    "contaminant_conc", "flood_grid",      "gw_recharge_cum", "gw_recharge_inc",       "snow_water_equivalent",
};

// Little-endian byte image of the binary dataset records.
// With `out` set, full chunks go out as they fill.
struct byte_image {
  static constexpr std::size_t chunk = 1 << 16;
  // While this is null the bytes just gather, and the user has to call flush_to.
  std::FILE* out = nullptr;
  std::string bytes;
  // Going through the unsigned type of the same width keeps the bit pattern: -1 goes out as four
  // ff bytes.
  void put_int(std::int32_t v) { put(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)), 4); }
  void put_short(std::int16_t v) { put(static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)), 2); }
  void put_double(double v) {
    std::uint64_t u = 0;
    // Copies the bits of the double; reading it through a pointer to an integer type would be
    // undefined behaviour.
    std::memcpy(&u, &v, sizeof u);
    put(u, 8);
  }
  // Lowest byte first by shifting, whatever the byte order of the machine: 200 in four bytes is c8
  // 00 00 00. n may not exceed 8, the size of the buffer.
  void put(std::uint64_t u, int n) {
    char b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xff);
    bytes.append(b, static_cast<std::size_t>(n));
    if (out != nullptr && bytes.size() >= chunk) flush_to(out);
  }
  // Clearing after the write lets the same image go on filling. A last call is always needed for
  // the part that did not fill a chunk.
  void flush_to(std::FILE* f) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    bytes.clear();
  }
};

// Records the failure without printing; the header writers then return false.
void raise_open_failure_59(const std::string& path) {
  global_error.code = 59;
  global_error.fatal = 1;
  global_error.file_path = path;
}

void console_line(const std::string& text) { std::fputs(text.c_str(), stdout); }

// Active cell k of a 1-based value row, 0 beyond its end.
double cell_value(std::span<const double> values, int k) {
  return k >= 0 && static_cast<std::size_t>(k) < values.size() ? values[static_cast<std::size_t>(k)] : 0.0;
}

}  // namespace

bool grid_frame::inside(int r, int c) const {
  // Without a mask no cell is inside, so the writers put out only their filler values.
  if (mask == nullptr) return false;
  const std::size_t k = mask_index(r, c, cols);
  // A position past the end of the mask counts as outside.
  return k < mask->size() && (*mask)[k] != 0;
}

grid_frame grid_frame_of(const model& m) {
  grid_frame g;
  g.rows = m.header_rows;
  g.cols = m.header_cols;
  g.north = m.grid_north;
  g.south = m.grid_south;
  g.east = m.grid_east;
  g.west = m.grid_west;
  g.cell_size = m.grid_size;
  // The frame borrows the model's mask and does not copy it, so it must not outlive the model.
  g.mask = &m.mask;
  return g;
}

void write_ascii_grid_header(file_object& f, const grid_frame& g, std::span<const double> values) {
  if (!output_file_ready(f)) return;
  std::FILE* out = f.file;
  std::fprintf(out, "ncols \t%d\n", g.cols);
  std::fprintf(out, "nrows \t%d\n", g.rows);
  // The header asks for the centre of the lower-left cell, half a cell in from the edge: west 1000
  // with cells of 30 gives 1015.00. Taking the smaller edge makes the result independent of which
  // one is named east.
  std::fprintf(out, "xllcenter %9.2lf\n", std::min(g.east, g.west) + g.cell_size / 2.0);
  std::fprintf(out, "yllcenter %9.2lf\n", std::min(g.north, g.south) + g.cell_size / 2.0);
  std::fprintf(out, "cellsize %9.2lf\n", g.cell_size);
  std::fputs("NODATA_value ", out);
  std::fputs(ascii_grid_nodata, out);
  std::fputs("\n", out);
  // Counts active cells only. A row with mask 0 1 1 prints the no-data text, then values[1] and
  // values[2]; slot 0 is never read.
  int k = 0;
  for (int r = 1; r <= g.rows; ++r) {
    for (int c = 1; c <= g.cols; ++c) {
      if (g.inside(r, c)) {
        std::fprintf(out, "%6.4lf ", cell_value(values, ++k));
      } else {
        // The very value the header declares, or GIS tools take it for data.
        std::fputs(ascii_grid_nodata, out);
        std::fputs(" ", out);
      }
    }
    std::fputs("\n", out);
  }
}

// Unlike the ASCII grid, this form gives the outer edges as they stand and writes 0 for cells
// outside the mask.
void write_grass_header(file_object& f, const grid_frame& g, std::span<const double> values) {
  if (!output_file_ready(f)) return;
  std::FILE* out = f.file;
  std::fprintf(out, "north: %9.2lf\n", g.north);
  std::fprintf(out, "south: %9.2lf\n", g.south);
  std::fprintf(out, "east: %9.2lf\n", g.east);
  std::fprintf(out, "west: %9.2lf\n", g.west);
  std::fprintf(out, "rows: %5d\n", g.rows);
  std::fprintf(out, "cols: %5d\n", g.cols);
  int k = 0;
  for (int r = 1; r <= g.rows; ++r) {
    // The counter moves only in the inside branch, so cells outside the mask use up no value.
    for (int c = 1; c <= g.cols; ++c) std::fprintf(out, "%lf ", g.inside(r, c) ? cell_value(values, ++k) : 0.0);
    std::fputs("\n", out);
  }
}

const char* dataset_name(int kind) {
  // A kind out of range gets an empty name instead of a read outside the table.
  if (kind < 0 || kind >= dataset_kind_count) return "";
  return dataset_names[static_cast<std::size_t>(kind)];
}

bool write_dataset_header_ascii(const std::string& path, file_object& f, int object_id, const std::string& name,
                                int grid_cells) {
  if (!file_open(f, path, "w")) {
    raise_open_failure_59(path);
    return false;
  }
  std::FILE* out = f.file;
  std::fputs("DATASET\n", out);
  std::fputs("OBJTYPE grid2d\n", out);
  std::fputs("BEGSCL\n", out);
  std::fprintf(out, "OBJID %d\n", object_id);
  // Both counts cover the whole grid, active or not, as each step writes an entry for every grid
  // cell.
  std::fprintf(out, "ND %d\n", grid_cells);
  std::fprintf(out, "NC %d\n", grid_cells);
  std::fputs("NAME ", out);
  std::fwrite(name.data(), 1, name.size(), out);
  std::fputs("\n", out);
  return true;
}

bool write_dataset_header_binary(const std::string& path, file_object& f, int object_id, const std::string& name,
                                 int grid_cells) {
  // Binary mode is needed because a text stream on Windows would expand each 0a byte into two and
  // shift all that follows.
  if (!file_open(f, path, "wb")) {
    raise_open_failure_59(path);
    return false;
  }
  byte_image b;
  // Each number takes four bytes, so the order and width here fix where the later fields lie.
  for (std::int32_t v : {3000, 100, 4, 110, 8, 120, 2, 130, 160}) b.put_int(v);
  b.put_int(object_id);
  b.put_int(170);
  b.put_int(grid_cells);
  b.put_int(180);
  b.put_int(grid_cells);
  b.put_int(190);
  // The name fills a slot of fixed length: a longer one is cut and a shorter one padded with zero
  // bytes, so the file's first step starts at the same offset for every name.
  std::string slot = name.substr(0, std::min(name.size(), dataset_name_slot));
  slot.resize(dataset_name_slot, '\0');
  b.bytes += slot;
  // The image has no stream of its own here, so the whole header goes out in this one call.
  b.flush_to(f.file);
  return true;
}

void write_dataset_step(file_object& f, double time, const grid_frame& g, std::span<const double> values,
                        bool binary) {
  if (!output_file_ready(f)) return;
  std::FILE* out = f.file;
  if (binary) {
    byte_image b;
    b.out = out;
    // put appends first and flushes afterwards, so the buffer can pass the chunk size by up to 7
    // bytes. The extra 8 spare it a reallocation.
    b.bytes.reserve(byte_image::chunk + 8);
    // A step is 14 bytes of head, then two bytes of flag per cell, then eight bytes of value per
    // cell. A grid of 10 by 10 takes 14 + 200 + 800 = 1014 bytes.
    b.put_int(200);
    b.put_short(1);
    b.put_double(time);
    // All flags come before the first value, hence two passes over the grid.
    for (int r = 1; r <= g.rows; ++r)
      for (int c = 1; c <= g.cols; ++c) b.put_short(g.inside(r, c) ? 1 : 0);
    int k = 0;
    for (int r = 1; r <= g.rows; ++r)
      for (int c = 1; c <= g.cols; ++c) b.put_double(g.inside(r, c) ? cell_value(values, ++k) : 0.0);
    // Writes the remainder that never reached a full chunk; without it the end of the step would
    // be lost.
    b.flush_to(out);
    return;
  }
  // One line for the time, then a flag line per cell, then a value line per cell: a 2 by 3 grid
  // takes 13 lines.
  std::fprintf(out, "TS 1 %lf\n", time);
  for (int r = 1; r <= g.rows; ++r)
    for (int c = 1; c <= g.cols; ++c) std::fputs(g.inside(r, c) ? "1\n" : "0\n", out);
  int k = 0;
  for (int r = 1; r <= g.rows; ++r)
    for (int c = 1; c <= g.cols; ++c) std::fprintf(out, "%lf\n", g.inside(r, c) ? cell_value(values, ++k) : 0.0);
}

void write_dataset_end(file_object& f, bool binary) {
  if (!output_file_ready(f)) return;
  if (binary) {
    byte_image b;
    // Written after the last step, and flushed by hand since this image has no stream set.
    b.put_int(210);
    b.flush_to(f.file);
  } else {
    std::fputs("ENDDS\n", f.file);
  }
}

void open_dataset_file(int object_id, const std::string& path, const std::string& name, file_object& f, int* on_flag,
                       model& m) {
  const int cells = m.header_rows * m.header_cols;
  bool ok = true;
  // The binary switch wins over the map type. With neither a binary nor a dataset map type nothing
  // is opened and the result still counts as good.
  if (m.dataset_binary) {
    ok = write_dataset_header_binary(path, f, object_id, name, cells);
  } else if (m.settings.map_type != 1) {
    ok = write_dataset_header_ascii(path, f, object_id, name, cells);
  }
  // The flag is only ever cleared here, so the caller has to set it to 1 beforehand. It may be
  // null when the caller relies on global_error.
  if (!ok && on_flag != nullptr) *on_flag = 0;
}

namespace {

// Card path of each dataset kind.
const std::string& dataset_path(const model& m, int kind) {
  const run_params_record& rp = m.run_params;
  switch (kind) {
    case dataset_depth: return rp.depth;
    case dataset_discharge: return rp.discharge;
    case dataset_rain: return rp.dis_rain;
    case dataset_infiltrated_depth: return rp.inf_depth;
    case dataset_infiltration_rate: return rp.rate_of_infil;
    case dataset_surface_moisture: return rp.surf_moist;
    case dataset_groundwater_head: return rp.gw_output;
    case dataset_sediment_flux: return rp.max_sed_flux;
    case dataset_sediment_volume: return rp.net_sed_volume;
    case dataset_suspended_sediment: return rp.vol_sed_susp;
    case dataset_contaminant_conc: return rp.ov_con_map;
    case dataset_flood_grid: return rp.flood_grid;
    case dataset_gw_recharge_cum: return rp.gw_recharge_cum;
    case dataset_gw_recharge_inc: return rp.gw_recharge_inc;
    // The snow water equivalent is served by the default, so a new kind without its own case would
    // silently take the snow path.
    default: return rp.snow_swe_file;
  }
}

// Card that names the file of each dataset kind.
const char* dataset_card(int kind) {
  // Has to stay in step with dataset_path, or the message in open_dataset would name the wrong
  // card.
  switch (kind) {
    case dataset_depth: return "DEPTH";
    case dataset_discharge: return "DISCHARGE";
    case dataset_rain: return "DIS_RAIN";
    case dataset_infiltrated_depth: return "INF_DEPTH";
    case dataset_infiltration_rate: return "RATE_OF_INFIL";
    case dataset_surface_moisture: return "SURF_MOIST";
    case dataset_groundwater_head: return "GW_OUTPUT";
    case dataset_sediment_flux: return "MAX_SED_FLUX";
    case dataset_sediment_volume: return "NET_SED_VOLUME";
    case dataset_suspended_sediment: return "VOL_SED_SUSP";
    case dataset_contaminant_conc: return "OV_CON_MAP";
    case dataset_flood_grid: return "FLOOD_GRID";
    case dataset_gw_recharge_cum: return "GW_RECHARGE_CUM";
    case dataset_gw_recharge_inc: return "GW_RECHARGE_INC";
    default: return "SNOW_SWE_FILE";
  }
}

}  // namespace

void open_dataset(int kind, model& m) {
  if (kind < 0 || kind >= dataset_kind_count) return;
  const auto k = static_cast<std::size_t>(kind);
  // A card given without its file name has no file to open: the message
  // names the card (an empty name would leave "Can't open output file: ").
  if (dataset_path(m, kind).empty() && (m.dataset_binary || m.settings.map_type != 1)) {
    // Raised only in the forms that open a dataset; plain numbered grids get past this test.
    raise_own_message(format_text("Error: the %s card names no output file.\n", dataset_card(kind)));
    return;
  }
  int on = 1;
  // Adding the kind code to the first id gives each dataset its own object id.
  open_dataset_file(dataset_first_object_id + kind, dataset_path(m, kind), dataset_name(kind), m.dataset_files[k],
                    &on, m);
  // Both tests are needed: the flag also stays 1 when no file was called for, and only the stream
  // check shows that there is something to write to.
  m.dataset_open[k] = (on && output_file_ready(m.dataset_files[k])) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// map_output
// ---------------------------------------------------------------------------

map_output::~map_output() { map_output_free(*this); }

void map_output_init(map_output& o) {
  // Closing first keeps a repeated init from losing a file that is still open.
  file_close_checked(o.file);
  o.dir.clear();
  o.values = nullptr;
  o.row = {};
  o.average_table = nullptr;
  o.average_table2 = nullptr;
  o.row_sum.clear();
  o.row_sum2.clear();
  o.difference.release();
  o.average_on = o.average_width = o.average_rows = o.diff_on = 0;
  o.grid = grid_frame{};
  o.nodata = -999.99;
  // With format 0 none of the branches in map_output_write applies, so an output that was only
  // initialised writes nothing.
  o.format = 0;
  o.scale = 1.0;
  // The first numbered file is therefore 0001.
  o.counter = 1;
  o.extra = 0;
  o.name.clear();
  o.suffix.clear();
  o.prefix.clear();
}

// 1 is numbered ASCII grids, 2 an ASCII dataset and 3 a binary dataset; for 4 map_output_write
// does nothing. The binary switch is tested before map type 4 and so beats it.
int map_output_format(const model& m) {
  if (m.settings.map_type == 1 && !m.dataset_binary) return 1;
  if (m.dataset_binary) return 3;
  if (m.settings.map_type == 4) return 4;
  return 2;
}

void map_output_setup(map_output& o, int format, const std::string& dir, const std::string& name,
                      const std::string& suffix, int object_id, const std::string& prefix, model& m) {
  o.format = format;
  o.dir = dir;
  o.name = name;
  o.suffix = suffix;
  o.prefix = prefix;
  // Format 4 needs no file, so setup ends once the fields are stored.
  if (format == 4) return;
  // No flag is passed, so a failed open shows only in global_error, which the caller has to check.
  open_dataset_file(object_id, dir + name, prefix, o.file, nullptr, m);
}

std::string map_output_file_name(const map_output& o) {
  // Folder "maps", prefix "a_", name "temp", counter 7 and suffix ".asc" give
  // maps/a_temp.0007.asc.
  return map_file_name(o.dir, o.prefix + o.name, format_text("%04d", o.counter) + o.suffix);
}

void map_output_write(map_output& o, double time) {
  // Comes before the values are picked up, so an output that shows the sums gets those of this
  // step.
  if (o.average_on) map_output_average(o);
  // The vector is looked up anew at each write, so it may have been resized since setup. The fixed
  // row serves only when no vector is set.
  const std::span<const double> values = o.values != nullptr ? std::span<const double>(*o.values) : o.row;
  if (o.format == 1) {
    const std::string path = map_output_file_name(o);
    console_line(format_text("opening file %s\n", path.c_str()));
    // A missing map folder is made, as the run's output folder is.
    std::string made;
    if (!make_written_folder(path, made)) {
      console_line(format_text("Error: cannot make the map folder %s\n", made.c_str()));
      console_line(format_text("Can't open map for writing: %s\n", path.c_str()));
      global_error.code = 4000;
      global_error.fatal = 1;
      return;
    }
    file_object f;
    if (!file_open(f, path, "w")) {
      console_line(format_text("Can't open map for writing: %s\n", path.c_str()));
      global_error.code = 4000;
      global_error.fatal = 1;
      return;
    }
    write_ascii_grid_header(f, o.grid, values);
    file_close_checked(f);
    // Raised only after the file was opened and written, so a failed open uses up no number.
    ++o.counter;
  } else if (o.format == 2) {
    // Dataset steps carry the time; the numbered grids above are told apart by their counter
    // alone.
    write_dataset_step(o.file, time, o.grid, values, false);
  } else if (o.format == 3) {
    write_dataset_step(o.file, time, o.grid, values, true);
  }
}

// Each row's result is the plain sum over its columns, with no division by the width: 1, 2 and 3
// give 6.
void map_output_average(map_output& o) {
  if (o.average_table == nullptr || o.average_rows <= 0) return;
  const auto rows = static_cast<std::size_t>(o.average_rows);
  // The extra element lets rows be counted from 1.
  o.row_sum.assign(rows + 1, 0.0);
  if (o.average_table2 != nullptr) o.row_sum2.assign(rows + 1, 0.0);
  if (o.diff_on && o.difference.count() < o.average_rows) o.difference.grow(o.average_rows - o.difference.count());
  const block_2d<double>& t = *o.average_table;
  for (int i = 1; i <= o.average_rows; ++i) {
    double sum = 0.0;
    double sum2 = 0.0;
    for (int j = 1; j <= o.average_width; ++j) {
      // Rows or columns beyond the table add nothing, so width and row count may exceed its size.
      if (i <= t.rows() && j <= t.cols()) sum += t[i][j];
      if (o.average_table2 != nullptr && i <= o.average_table2->rows() && j <= o.average_table2->cols())
        sum2 += (*o.average_table2)[i][j];
    }
    o.row_sum[static_cast<std::size_t>(i)] = sum;
    if (o.average_table2 != nullptr) o.row_sum2[static_cast<std::size_t>(i)] = sum2;
    // Without a second table sum2 stays 0 and the difference equals the first sum.
    if (o.diff_on) o.difference.at(i) = sum - sum2;
  }
}

void map_output_free(map_output& o) {
  // The end mark has to go out before the close. A second call, such as the destructor after an
  // explicit free, finds the file closed and writes no second mark.
  if (o.format == 2 && output_file_ready(o.file)) write_dataset_end(o.file, false);
  o.difference.release();
  o.row_sum.clear();
  o.row_sum2.clear();
  file_close_checked(o.file);
}

// ---------------------------------------------------------------------------
// mass_conc_output
// ---------------------------------------------------------------------------

mass_conc_output::~mass_conc_output() { mass_conc_output_free(*this); }

void mass_conc_output_init(mass_conc_output& o) {
  // Frees first, so files left open by an earlier use are closed before the fields are reset.
  mass_conc_output_free(o);
  o.counter = 0;
  o.mode = 0;
  o.flat = nullptr;
  // With -1 as the last index every position fails the range test in write_linknode_values.
  o.flat_last = -1;
  o.table = nullptr;
  o.kind = o.kind2 = 0;
  o.num_links = 0;
  o.bound = o.og_nx1 = o.ltype = o.lake2link = nullptr;
  o.lake_values = nullptr;
  o.num_lakes = 0;
  o.stride = 0;
  o.factor = 1.0;
  o.two_files = 0;
}

// Releases only what the object owns. The pointers to the network and value arrays are left alone,
// as those belong to others.
void mass_conc_output_free(mass_conc_output& o) {
  o.lake_work.release();
  o.values.release();
  o.values2.release();
  file_close_checked(o.file);
  file_close_checked(o.file2);
}

namespace {

// Shared by both setups. The network's fields are copied, so net may be a temporary, but the
// arrays behind its pointers have to last as long as the output is written.
void setup_common(mass_conc_output& o, int kind, int mode, const mass_conc_network& net) {
  o.kind = kind;
  o.mode = mode;
  o.num_links = net.num_links;
  o.stride = net.stride;
  o.bound = net.bound;
  o.og_nx1 = net.og_nx1;
  o.ltype = net.ltype;
  o.lake2link = net.lake2link;
  o.lake_values = net.lake_values;
  o.num_lakes = net.num_lakes;
  o.two_files = 0;
  // Blocks are numbered from 0 after each setup.
  o.counter = 0;
  guarded_allocation("mass_conc_output::values", [&] {
    const int rows = std::max(0, net.stride);
    const int cols = std::max(0, net.num_links);
    // Rows are nodes and columns are links, the order in which write_linknode_values fills them.
    o.values.reset(rows, cols);
    o.values2.reset(rows, cols);
    // grow adds to the present length, so the old array is dropped first to end with exactly
    // num_lakes elements.
    o.lake_work.release();
    o.lake_work.grow(std::max(0, net.num_lakes));
  });
}

}  // namespace

void mass_conc_output_setup(mass_conc_output& o, int kind, const std::vector<double>* flat,
                            const mass_conc_network& net) {
  // An empty vector is treated like none. Otherwise the last valid index is the size less one, so
  // 51 elements give 50.
  const bool rows = flat != nullptr && !flat->empty();
  mass_conc_output_setup(o, kind, rows ? flat->data() : nullptr, rows ? static_cast<long>(flat->size()) - 1 : -1,
                         net);
}

void mass_conc_output_setup(mass_conc_output& o, int kind, const double* flat, long last,
                            const mass_conc_network& net) {
  // Only the address is kept. If the array is reallocated later, setup has to be run again before
  // the next write.
  o.flat = flat;
  o.flat_last = flat != nullptr ? last : -1;
  o.table = nullptr;
  // Mode 1 reads the flat array and divides by the factor.
  setup_common(o, kind, 1, net);
}

void mass_conc_output_setup_int(mass_conc_output& o, int kind, const block_2d<double>* table,
                                const mass_conc_network& net) {
  o.table = table;
  o.flat = nullptr;
  // Mode 2 reads the table by node and link and multiplies by the factor.
  setup_common(o, kind, 2, net);
}

// Call it after a setup, since the header uses the kind and the number of links stored there. A
// failure prints a line and returns false but leaves global_error untouched.
bool mass_conc_output_open(mass_conc_output& o, const std::string& path, const std::string& suffix,
                           const std::string& text, double factor) {
  const std::string name = path + suffix + text;
  if (!file_open(o.file, name, "w")) {
    console_line(format_text("Error: unable to open file %s\n", name.c_str()));
    return false;
  }
  o.factor = factor;
  // The header takes fixed numbers: 15 for the time step, 15 for the number of blocks and zeros
  // for the date.
  write_linknode_header(o.file, o.kind, o.num_links, 15, 15, 0, 0, 0, 0, 0);
  return true;
}

bool mass_conc_output_adopt(mass_conc_output& o, file_object& f, double factor) {
  if (f.file == nullptr) return false;
  // Ownership passes to the output, which closes the file in mass_conc_output_free; the caller
  // should no longer write through f.
  o.file = std::move(f);
  o.factor = factor;
  write_linknode_header(o.file, o.kind, o.num_links, 15, 15, 0, 0, 0, 0, 0);
  return true;
}

mass_conc_network mass_conc_network_of(const model& m) {
  mass_conc_network net;
  net.num_links = m.num_links;
  // The stride is the model's node dimension, so a flat array given to the setup has to be laid
  // out with that many entries per link.
  net.stride = m.nodes_dim;
  net.bound = &m.nx;
  net.og_nx1 = &m.og_nx1;
  net.ltype = &m.ltype;
  net.lake2link = &m.lake2link;
  net.lake_values = &m.lake_elev;
  net.num_lakes = m.num_lakes;
  return net;
}

void write_linknode_values(mass_conc_output& o) {
  const int channel_bits = link_trapezoid | link_breakpoint | link_compound;
  for (int link = 1; link <= o.num_links && link <= o.values.cols(); ++link) {
    const int type = value_at(o.ltype, link);
    if (type & channel_bits) {
      // As many nodes are written as the link had at first, so blocks keep their size while a lake
      // grows. With 5 at first and 3 now, nodes 4 and 5 read 0.
      const int written = value_at(o.og_nx1, link);
      const int bound = value_at(o.bound, link);
      for (int j = 1; j <= written && j <= o.values.rows(); ++j) {
        double v = 0.0;
        // The nodes a lake has taken (beyond the link's present count) read 0.
        if (j <= bound) {
          if (o.mode == 1 && o.flat != nullptr) {
            // With a stride of 10, node 3 of link 2 is element 23.
            const long k = static_cast<long>(j) + static_cast<long>(link) * o.stride;
            // A position outside the array or a factor of 0 leaves the value at 0, which also
            // avoids a division by zero.
            if (k >= 0 && k <= o.flat_last && o.factor != 0.0) v = o.flat[k] / o.factor;
          } else if (o.mode == 2 && o.table != nullptr && j <= o.table->rows() && link <= o.table->cols()) {
            v = (*o.table)[j][link] * o.factor;
          }
        }
        o.values[j][link] = v;
      }
    }
    // Runs after the node loop, so for a link with this bit the zero replaces any value just
    // stored at its first node.
    if ((type & 0x40) && o.values.rows() >= 1) o.values[1][link] = 0.0;
  }
  if (output_file_ready(o.file)) {
    linknode_network net;
    net.num_links = o.num_links;
    net.nx = o.bound;
    net.og_nx1 = o.og_nx1;
    net.ltype = o.ltype;
    net.lake2link = o.lake2link;
    net.lake_elev = o.lake_values;
    // The values are already scaled, so the raw mode is used and no second array is needed.
    write_linknode_block(o.file, net, o.counter, o.values, nullptr, linknode_mode::raw);
  } else {
    console_line("Error writing to link/node file...\n");
  }
  // Counted on every call, written or not, so block numbers follow the calls and not the blocks in
  // the file.
  ++o.counter;
}
