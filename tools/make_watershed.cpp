// make_watershed: writes the input files of a synthetic watershed project.
//
//   make_watershed plane|basin|square --out FOLDER [options]
//
// plane   a tilted strip of cells draining to its last column: uniform rain,
//         uniform Manning n, no infiltration (the kinematic-wave plane).
// basin   a valley draining to one outlet on the last row, with two soils and
//         two land uses given through index maps and a mapping table,
//         Green-Ampt infiltration, a two-gage storm and a trapezoid channel
//         down the valley floor that takes the overland flow to the outlet.
// square  a fully active square (or rectangular) grid tilted toward its last
//         cell under steady uniform rain, with no output but the summary and
//         the outlet hydrograph: the benchmark's watershed.
//
// Options (defaults depend on the kind; see usage()):
//   --rows N --cols N --cell M --slope S --seed N --name NAME
//   --minutes N       simulated time      --timestep S   model time step
//   --rain MMH        uniform rain rate   --rain-minutes N   its duration
//   --manning N       uniform Manning n (plane, square)
//   --threads N       writes a NUM_THREADS card
//
// Every value the program writes depends only on the options, so the same
// options give the same files on every machine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct options {
  std::string kind;
  std::string out;
  std::string name;
  int rows = 0;
  int cols = 0;
  double cell = 0.0;
  double slope = 0.0;
  unsigned seed = 1;
  int minutes = 0;
  double timestep = 0.0;
  double rain = 0.0;
  int rain_minutes = 0;
  double manning = 0.0;
  int threads = 0;
};

[[noreturn]] void usage(const std::string& why) {
  if (!why.empty()) std::cerr << "make_watershed: " << why << "\n";
  std::cerr << "usage: make_watershed plane|basin|square --out FOLDER [--rows N] [--cols N] [--cell M]\n"
               "       [--slope S] [--seed N] [--name NAME] [--minutes N] [--timestep S] [--rain MMH]\n"
               "       [--rain-minutes N] [--manning N] [--threads N]\n"
               "defaults: plane  1 x 80 cells of 10 m, slope 0.05, n 0.015, 10.8 mm/h for 90 of 150 min, 5 s\n"
               "          basin  80 x 100 cells of 30 m, slope 0.02, seed 7, 360 min, 10 s, two-gage storm,\n"
               "                 valley channel\n"
               "          square 500 x 500 cells of 10 m, slope 0.01, n 0.03, 36 mm/h all along, 10 min, 6 s\n";
  std::exit(2);
}

// Small deterministic generator (the standard distributions are not the
// same on every library).
struct random_source {
  std::uint64_t state;
  explicit random_source(unsigned seed) : state(0x9E3779B97F4A7C15ULL ^ (seed * 0xBF58476D1CE4E5B9ULL)) {}
  double uniform() {  // [0, 1)
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
  }
};

using grid = std::vector<double>;  // rows x cols, row-major, 0-based

std::string number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  if (!f) {
    std::cerr << "make_watershed: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// A grid map: six header lines, then one text line per row.
bool write_grid(const options& o, const std::string& file, const std::function<std::string(int, int)>& value) {
  std::string text;
  text.reserve(static_cast<std::size_t>(o.rows) * static_cast<std::size_t>(o.cols) * 8 + 200);
  text += "north: " + number(o.rows * o.cell, 2) + "\n";
  text += "south: 0.00\n";
  text += "east: " + number(o.cols * o.cell, 2) + "\n";
  text += "west: 0.00\n";
  text += "rows: " + std::to_string(o.rows) + "\n";
  text += "cols: " + std::to_string(o.cols) + "\n";
  for (int r = 0; r < o.rows; ++r) {
    for (int c = 0; c < o.cols; ++c) {
      if (c > 0) text += ' ';
      text += value(r, c);
    }
    text += '\n';
  }
  return write_file(o.out + "/" + file, text);
}

bool write_real_grid(const options& o, const std::string& file, const grid& g, int decimals) {
  return write_grid(o, file, [&](int r, int c) { return number(g[static_cast<std::size_t>(r) * o.cols + c], decimals); });
}

bool write_int_grid(const options& o, const std::string& file, const std::vector<int>& g) {
  return write_grid(o, file, [&](int r, int c) { return std::to_string(g[static_cast<std::size_t>(r) * o.cols + c]); });
}

// A mapping-table row: id in characters 1-6, description to character 86,
// values from character 87.
std::string table_row(int id, const std::string& description, const std::string& values) {
  std::string line = std::to_string(id);
  line.resize(6, ' ');
  line += description;
  line.resize(86, ' ');
  return line + values + "\n";
}

// The title line above a block's rows: any line that begins with no block
// keyword; this one names the columns above their values.
std::string title_row(const std::string& values) {
  std::string line = "ID    DESCRIPTION";
  line.resize(86, ' ');
  return line + values + "\n";
}

std::string common_cards(const options& o, int outrow, int outcol, double outslope) {
  std::ostringstream p;
  p << "GRIDSIZE " << number(o.cell, 2) << "\n"
    << "ROWS " << o.rows << "\n"
    << "COLS " << o.cols << "\n"
    << "TOT_TIME " << o.minutes << "\n"
    << "TIMESTEP " << number(o.timestep, 2) << "\n"
    << "OUTROW " << outrow << "\n"
    << "OUTCOL " << outcol << "\n"
    << "OUTSLOPE " << number(outslope, 6) << "\n"
    << "START_DATE 2004 7 15\n"
    << "START_TIME 13 30\n";
  if (o.threads > 0) p << "NUM_THREADS " << o.threads << "\n";
  return p.str();
}

// Uniform Manning n and steady uniform rain (plane, square).
std::string uniform_rain_cards(const options& o) {
  return "MANNING_N " + number(o.manning, 4) + "\nPRECIP_UNIF\nRAIN_INTENSITY " + number(o.rain, 4) +
         "\nRAIN_DURATION " + std::to_string(o.rain_minutes) + "\n";
}

// Tilted strip: the water surface falls by slope x cell from each column to
// the next, and the outlet carries the same slope out of the last cell.
bool make_plane(const options& o) {
  grid elev(static_cast<std::size_t>(o.rows) * o.cols);
  for (int r = 0; r < o.rows; ++r)
    for (int c = 0; c < o.cols; ++c) elev[static_cast<std::size_t>(r) * o.cols + c] = 10.0 + (o.cols - 1 - c) * o.cell * o.slope;
  std::vector<int> mask(elev.size(), 1);
  if (!write_real_grid(o, "elevation.asc", elev, 4) || !write_int_grid(o, "mask.asc", mask)) return false;
  std::ostringstream p;
  p << "WADROPROJECT\n"
    << "# Kinematic-wave plane: " << o.rows << " x " << o.cols << " cells of " << number(o.cell, 1)
    << " m on slope " << number(o.slope, 4) << ", Manning n " << number(o.manning, 4) << ",\n"
    << "# uniform rain of " << number(o.rain, 2) << " mm/h for " << o.rain_minutes
    << " min and no infiltration. Written by tools/make_watershed.\n"
    << "WATERSHED_MASK mask.asc\n"
    << "ELEVATION elevation.asc\n"
    << "SUMMARY " << o.name << ".sum\n"
    << "OUTLET_HYDRO " << o.name << ".otl\n"
    << "SIG_OUTLET_HYDRO " << o.name << ".hyd\n"
    << common_cards(o, o.rows, o.cols, o.slope)
    << "HYD_FREQ 1\n"
    << uniform_rain_cards(o);
  return write_file(o.out + "/" + o.name + ".prj", p.str());
}

// Square benchmark grid: every cell active, tilted toward the last row and
// column, with gentle undulations so that the flow is two-dimensional.
bool make_square(const options& o) {
  random_source rnd(o.seed);
  const double a1 = rnd.uniform() * 2 * pi, a2 = rnd.uniform() * 2 * pi;
  grid elev(static_cast<std::size_t>(o.rows) * o.cols);
  const double drop = o.slope * o.cell;
  for (int r = 0; r < o.rows; ++r)
    for (int c = 0; c < o.cols; ++c) {
      const double bump = 0.2 * drop * (std::sin(2 * pi * r / 37.0 + a1) + std::sin(2 * pi * c / 53.0 + a2));
      elev[static_cast<std::size_t>(r) * o.cols + c] = 50.0 + drop * ((o.rows - 1 - r) + (o.cols - 1 - c)) + bump;
    }
  std::vector<int> mask(elev.size(), 1);
  if (!write_real_grid(o, "elevation.asc", elev, 3) || !write_int_grid(o, "mask.asc", mask)) return false;
  std::ostringstream p;
  p << "WADROPROJECT\n"
    << "# Benchmark watershed: " << o.rows << " x " << o.cols << " active cells under steady rain.\n"
    << "# Written by tools/make_watershed.\n"
    << "WATERSHED_MASK mask.asc\n"
    << "ELEVATION elevation.asc\n"
    << "SUMMARY " << o.name << ".sum\n"
    << "OUTLET_HYDRO " << o.name << ".otl\n"
    << common_cards(o, o.rows, o.cols, o.slope)
    << "HYD_FREQ " << o.minutes << "\n"
    << uniform_rain_cards(o);
  return write_file(o.out + "/" + o.name + ".prj", p.str());
}

// Valley watershed. The valley floor meanders down the grid to the outlet in
// the middle of the last row; the sides rise at 2.5 times the valley slope;
// the boundary is a lobed ellipse joined to the outlet by the valley floor.
bool make_basin(const options& o) {
  random_source rnd(o.seed);
  const int R = o.rows, C = o.cols;
  const double drop = o.slope * o.cell;
  const double ph1 = rnd.uniform() * 2 * pi, ph2 = rnd.uniform() * 2 * pi, ph3 = rnd.uniform() * 2 * pi;
  const double ph4 = rnd.uniform() * 2 * pi, ph5 = rnd.uniform() * 2 * pi, ph6 = rnd.uniform() * 2 * pi;
  const double outcol0 = (C - 1) / 2;  // 0-based outlet column
  auto floor_col = [&](int r) {      // valley floor column of row r (0-based, real)
    const double t = static_cast<double>(r) / std::max(R - 1, 1);
    return outcol0 + 0.12 * C * (1.0 - t) * std::sin(2 * pi * 1.1 * t + ph1);
  };
  auto floor_cell = [&](int r) { return static_cast<int>(std::lround(floor_col(r))); };
  auto floor_line = [&](double r) { return 300.0 + drop * (R - 1 - r); };  // elevation of the floor's line at row r
  const std::size_t cells = static_cast<std::size_t>(R) * C;
  grid elev(cells);
  std::vector<int> mask(cells, 0), soil(cells, 0), landuse(cells, 0);
  const double rc = 0.48 * (R - 1), cc = outcol0;
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * C + c;
      const double side = std::fabs(c - floor_col(r));
      const double bump =
          0.15 * drop * (std::sin(2 * pi * r / 11.0 + ph2) * std::sin(2 * pi * c / 13.0 + ph3) + std::sin(2 * pi * (r + c) / 17.0 + ph4));
      elev[k] = floor_line(r) + 2.5 * drop * side + (r == R - 1 && c == outcol0 ? 0.0 : bump);
      const double dy = (r - rc) / (0.5 * R), dx = (c - cc) / (0.5 * C);
      const double theta = std::atan2(dy, dx);
      const double radius = 0.93 * (1.0 + 0.07 * std::sin(3 * theta + ph5) + 0.04 * std::sin(5 * theta + ph6));
      const bool inside = std::sqrt(dx * dx + dy * dy) <= radius;
      const bool channel = r > rc && std::fabs(c - std::round(floor_col(r))) <= 1.0;
      mask[k] = (inside || channel) ? 1 : 0;
    }
  // Soils: loam within a band around the valley floor that widens
  // downstream, sandy loam on the slopes above it. Land use: grass on the
  // lower watershed, forest upstream, with a wavy edge.
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * C + c;
      if (mask[k] == 0) continue;
      const double t = static_cast<double>(r) / std::max(R - 1, 1);
      soil[k] = std::fabs(c - floor_col(r)) <= (0.08 + 0.12 * t) * C ? 1 : 2;
      landuse[k] = r >= (0.45 + 0.06 * std::sin(2 * pi * c / (0.6 * C) + ph2)) * R ? 1 : 2;
    }
  const int outrow = R, outcol = static_cast<int>(outcol0) + 1;

  // The channel: one node under the valley floor cell of every row from
  // the highest row whose floor, and every floor below it, lies inside the
  // watershed down to the outlet; its bed a metre below the floor's line.
  int first_row = R - 1;
  while (first_row > 0) {
    const int c = floor_cell(first_row - 1);
    if (c < 0 || c >= C || mask[static_cast<std::size_t>(first_row - 1) * C + c] == 0) break;
    --first_row;
  }
  const int nodes = R - first_row;
  std::ostringstream chan;
  chan << "WADRO_CHAN valley channel written by tools/make_watershed\n"
       << "ALPHA 1.0\nBETA 1.0\nTHETA 1.0\nLINKS 1\nMAXNODES " << nodes + 1 << "\n"
       << "CONNECT 1 0 0\n"
       << "LINK 1\nTRAPEZOID\nNODES " << nodes + 1 << "\nDX " << number(o.cell, 2) << "\nMANNINGS_N 0.035\n";
  for (int i = 1; i <= nodes + 1; ++i) {
    // The node ends lie on the row edges: each node's bed is then a metre
    // below its row's floor line.
    chan << "NODE " << i << "\nELEV " << number(floor_line(first_row + i - 1.5) - 1.0, 3) << "\n";
    if (i == 1) chan << "XSEC\nBOTTOM_WIDTH 4.0\nSIDE_SLOPE 1.5\nBANKFULL_DEPTH 1.5\n";
  }
  std::ostringstream stream_cells;
  stream_cells << "GRIDSTREAMFILE\nSTREAMCELLS " << nodes << "\n";
  for (int i = 1; i <= nodes; ++i) {
    const int r = first_row + i - 1;
    stream_cells << "CELLIJ " << r + 1 << " " << floor_cell(r) + 1 << "\nNUMNODES 1\nLINKNODE 1 " << i
                 << " 1.0\n";
  }
  if (!write_file(o.out + "/" + o.name + ".chn", chan.str()) ||
      !write_file(o.out + "/" + o.name + ".gst", stream_cells.str()))
    return false;

  if (!write_real_grid(o, "elevation.asc", elev, 3) || !write_int_grid(o, "mask.asc", mask) ||
      !write_int_grid(o, "soils.idx", soil) || !write_int_grid(o, "landuse.idx", landuse))
    return false;

  std::string table = "WADRO_INDEX_MAP_TABLES\n"
                      "INDEX_MAP soils.idx Soils\n"
                      "INDEX_MAP landuse.idx Land use\n"
                      "\n"
                      "ROUGHNESS Land use\n"
                      "NUM_IDS 2\n";
  table += title_row("MANNING_N");
  table += table_row(1, "Grass and pasture", "0.035");
  table += table_row(2, "Forest with litter", "0.100");
  table += "\nGREEN_AMPT_INFILTRATION Soils\nNUM_IDS 2\n";
  table += title_row("KSAT(cm/h) PSI(cm) POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING");
  table += table_row(1, "Loam", "0.34 8.89 0.463 0.220 0.027 0.270 0.117");
  table += table_row(2, "Sandy loam", "1.09 11.01 0.453 0.322 0.041 0.207 0.095");
  table += "\nGREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 2\n";
  table += title_row("THETA");
  table += table_row(1, "Loam", "0.25");
  table += table_row(2, "Sandy loam", "0.18");
  if (!write_file(o.out + "/" + o.name + ".cmt", table)) return false;

  // Two gages: one in the headwaters, one near the outlet. Depths (mm) that
  // fell in the 15 minutes ending at each line; the upper gage catches more.
  const double x1 = (cc - 0.2 * C + 0.5) * o.cell, y1 = (R - 0.2 * R) * o.cell;
  const double x2 = (outcol0 + 0.15 * C + 0.5) * o.cell, y2 = (0.1 * R) * o.cell;
  const double upper[] = {0.0, 2.0, 5.5, 11.0, 14.5, 9.0, 5.0, 2.5, 1.0, 0.0};
  const double lower[] = {0.0, 1.0, 3.5, 8.0, 10.5, 7.0, 3.5, 1.5, 0.5, 0.0};
  std::ostringstream g;
  g << "EVENT \"Afternoon storm of 15 July 2004\"\n"
    << "NRGAG 2\n"
    << "NRPDS 10\n"
    << "COORD " << number(x1, 1) << " " << number(y1, 1) << " \"Upper valley\"\n"
    << "COORD " << number(x2, 1) << " " << number(y2, 1) << " \"Outlet bridge\"\n";
  for (int k = 0; k < 10; ++k) {
    const int minutes = 30 + 15 * k;  // the storm begins at the run's start, 13:30
    char line[128];
    std::snprintf(line, sizeof line, "GAGES 2004 07 15 %02d %02d %5.1f %5.1f\n", 13 + minutes / 60, minutes % 60,
                  upper[k], lower[k]);
    g << line;
  }
  if (!write_file(o.out + "/" + o.name + ".gag", g.str())) return false;

  std::ostringstream p;
  p << "WADROPROJECT\n"
    << "# A small valley of " << R << " x " << C << " cells of " << number(o.cell, 1)
    << " m draining to one outlet: two soils\n"
    << "# and two land uses through index maps, Green-Ampt infiltration, a storm\n"
    << "# seen by two rain gages and a channel down the valley floor. Written by\n"
    << "# tools/make_watershed (seed " << o.seed << ").\n"
    << "WATERSHED_MASK mask.asc\n"
    << "ELEVATION elevation.asc\n"
    << "MAPPING_TABLE " << o.name << ".cmt\n"
    << "SUMMARY " << o.name << ".sum\n"
    << "OUTLET_HYDRO " << o.name << ".otl\n"
    << common_cards(o, outrow, outcol, o.slope)
    << "HYD_FREQ 5\n"
    << "MAP_FREQ 60\n"
    << "DEPTH " << o.name << ".dep\n"
    << "INF_DEPTH " << o.name << ".inf\n"
    << "ROUGHNESS\n"
    << "GREEN_AMPT\n"
    << "CONDUCTIVITY\n"
    << "CAPILLARY\n"
    << "POROSITY\n"
    << "MOISTURE\n"
    << "PRECIP_FILE " << o.name << ".gag\n"
    << "RAIN_INV_DISTANCE\n"
    << "CHAN_EXPLIC\n"
    << "NON_ORTHO_CHANNELS\n"
    << "CHANNEL_INPUT " << o.name << ".chn\n"
    << "STREAM_CELL " << o.name << ".gst\n";
  return write_file(o.out + "/" + o.name + ".prj", p.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("");
  options o;
  o.kind = argv[1];
  if (o.kind == "plane") {
    o.rows = 1, o.cols = 80, o.cell = 10.0, o.slope = 0.05, o.minutes = 150, o.timestep = 5.0;
    o.rain = 10.8, o.rain_minutes = 90, o.manning = 0.015;
  } else if (o.kind == "basin") {
    o.rows = 80, o.cols = 100, o.cell = 30.0, o.slope = 0.02, o.seed = 7, o.minutes = 360, o.timestep = 10.0;
  } else if (o.kind == "square") {
    o.rows = 500, o.cols = 500, o.cell = 10.0, o.slope = 0.01, o.minutes = 10, o.timestep = 6.0;
    o.rain = 36.0, o.rain_minutes = -1, o.manning = 0.03;
  } else {
    usage("unknown kind " + o.kind);
  }
  o.name = o.kind;
  for (int a = 2; a < argc; ++a) {
    const std::string key = argv[a];
    if (a + 1 >= argc) usage("missing value after " + key);
    const std::string v = argv[++a];
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    const bool numeric = end != v.c_str() && *end == '\0' && std::isfinite(x);
    auto need = [&](bool ok) {
      if (!ok) usage("bad value " + v + " for " + key);
    };
    if (key == "--out") {
      o.out = v;
    } else if (key == "--name") {
      need(!v.empty() && v.find('/') == std::string::npos);
      o.name = v;
    } else {
      need(numeric);
      if (key == "--rows") need(x >= 1 && x <= 100000), o.rows = static_cast<int>(x);
      else if (key == "--cols") need(x >= 1 && x <= 100000), o.cols = static_cast<int>(x);
      else if (key == "--cell") need(x > 0), o.cell = x;
      else if (key == "--slope") need(x > 0 && x < 1), o.slope = x;
      else if (key == "--seed") need(x >= 0 && x < 4294967296.0), o.seed = static_cast<unsigned>(x);
      else if (key == "--minutes") need(x >= 1 && x <= 1e7), o.minutes = static_cast<int>(x);
      else if (key == "--timestep") need(x > 0), o.timestep = x;
      else if (key == "--rain") need(x >= 0), o.rain = x;
      else if (key == "--rain-minutes") need(x >= 0 && x <= 1e7), o.rain_minutes = static_cast<int>(x);
      else if (key == "--manning") need(x > 0), o.manning = x;
      else if (key == "--threads") need(x >= 1 && x <= 4096), o.threads = static_cast<int>(x);
      else usage("unknown option " + key);
    }
  }
  if (o.out.empty()) usage("--out is required");
  if (o.rain_minutes < 0) o.rain_minutes = o.minutes;
  if (o.kind == "basin" && (o.rows < 10 || o.cols < 10)) usage("a basin needs at least 10 x 10 cells");
  std::error_code made;
  std::filesystem::create_directories(o.out, made);
  if (made) {
    std::cerr << "make_watershed: cannot make the folder " << o.out << "\n";
    return 1;
  }
  bool ok = false;
  if (o.kind == "plane") ok = make_plane(o);
  if (o.kind == "basin") ok = make_basin(o);
  if (o.kind == "square") ok = make_square(o);
  return ok ? 0 : 1;
}
