// Card modifiers of the option matrix: each reaches cards that no other
// case holds (outputs at points and as maps, the other weather file forms,
// dikes and their weirs, flow blocks, the exchange with the ecological
// model, the XY boundary inputs, ...) in a case of its own on the
// smallest base where the cards act. They are never paired with other
// modifiers: the point is that every card of docs/cards.md that changes a
// run runs under the matrix's checks once, not every combination of them.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/option_matrix/cases.h"
#include "tools/option_matrix/matrix.h"

namespace {

using matrix::always;
using matrix::fmt;
using matrix::grid;
using matrix::modifier;
using matrix::not_fit;
using matrix::project;
using matrix::split_lines;
using matrix::table_row;

// Registers a modifier that runs alone on `bases` only.
bool card_case(const std::string& name, const std::string& what, std::vector<std::string> bases,
               std::function<bool(const project&)> fits, std::function<void(project&)> apply) {
  // The group is built from the name, so the case "qout_cfs" gets the group "card_qout_cfs" and
  // shares it with no other case here. The braces fill the first five members in their declared
  // order, and refused_naming stays empty, so a case made here is expected to run and not to be
  // refused at start-up.
  modifier m{name, "card_" + name, what, std::move(fits), std::move(apply)};
  // Set by name because refused_naming stands between apply and alone_on in the struct. The
  // non-empty list is what makes the modifier run alone on these bases.
  m.alone_on = std::move(bases);
  // This runs while the program's static objects are initialised, before main. The true returned
  // below only gives each namespace-scope constant something to be initialised with.
  matrix::registry().push_back(std::move(m));
  return true;
}

// Applies another modifier of the matrix first (the option the cards belong to).
void apply_modifier(project& p, const std::string& name) {
  // The lookup happens when a case is being made, not when it is registered. Modifiers of other
  // source files register in an order C++ leaves open, so a lookup during registration could miss
  // one.
  const modifier* m = matrix::find_modifier(name);
  // A logic_error is no not_fit, so a misspelt name is not mistaken for a combination that merely
  // cannot be made.
  if (m == nullptr) throw std::logic_error("no modifier named " + name);
  // The other modifier is tested against the project as it stands at this moment, so a caller that
  // edits cards first can change the answer. An empty fits counts as fitting; calling it would
  // throw.
  if (m->fits && !m->fits(p)) throw not_fit(name + " does not fit");
  // The other modifier's cards are in place from here on. Callers set their own cards afterwards,
  // so theirs win where both set the same one.
  m->apply(p);
}

// ---------------------------------------------------------------------------
// Cells of the watershed

struct cell {
  // Real rows and columns count from 1, so a row of 0 means no cell; zel_pit tests for that after
  // its search.
  int row = 0, col = 0;
  int number = 0;  // counted row by row from the north over the watershed's cells
};

// The list runs row by row from the north-west corner and is never empty, which lets callers use
// front(), back() and the middle element without a test. The numbering follows that order: a mask
// of "0 1 1" over "1 1 0" gives (1,2) number 1, (1,3) number 2, (2,1) number 3 and (2,2) number 4.
std::vector<cell> watershed_cells(const project& p) {
  const grid mask = p.map("WATERSHED_MASK");
  std::vector<cell> cells;
  // The loops must stay row-major, because the number of a cell is its place in the list plus one.
  // The XY series of xy_ovdep and xy_gwhead name their cell by that number alone.
  for (int r = 1; r <= mask.rows; ++r)
    for (int c = 1; c <= mask.cols; ++c)
      if (mask.at(r, c) != 0.0) cells.push_back({r, c, static_cast<int>(cells.size()) + 1});
  // An empty mask ends the case here as one that does not fit, before a caller indexes into an
  // empty list.
  if (cells.empty()) throw not_fit("no watershed cell");
  return cells;
}

// The outlet's cell and one in the middle of the list of cells.
std::vector<cell> two_cells(const project& p) {
  // The result holds the middle cell first and the outlet second. Several cases take only front(),
  // so swapping the two would move their boundary or flux to the outlet.
  const std::vector<cell> cells = watershed_cells(p);
  const int out_row = static_cast<int>(p.number("OUTROW")), out_col = static_cast<int>(p.number("OUTCOL"));
  // The last cell stands in for the outlet when OUTROW and OUTCOL name no cell of the watershed.
  cell outlet = cells.back();
  for (const cell& c : cells)
    if (c.row == out_row && c.col == out_col) outlet = c;
  // The index counts from 0, so nine cells give index 4, the cell numbered 5, and two cells give
  // index 1, the cell numbered 2.
  cell middle = cells[cells.size() / 2];
  // Keeps the two cells apart. With two cells and the outlet at number 2, the middle would be
  // number 2 as well, so number 1 is taken. In a watershed of one cell both entries are that cell.
  if (middle.number == outlet.number) middle = cells.front();
  return {middle, outlet};
}

// A list of cells as the location cards read it: the count, then "row col".
std::string cell_list(const std::vector<cell>& cells) {
  // Cells (3,4) and (7,2) become the lines "2", "3 4" and "7 2". The count comes from the list
  // itself, so it cannot disagree with the rows below it, and the cells' numbers are not written.
  std::string text = std::to_string(cells.size()) + "\n";
  for (const cell& c : cells) text += std::to_string(c.row) + " " + std::to_string(c.col) + "\n";
  return text;
}

// The centre of a cell in the maps' coordinates.
std::pair<double, double> centre(const project& p, const cell& c) {
  // The cell size comes from the map's own extent and not from GRIDSIZE. Only the row and column
  // of the cell are used, so its number may be left at 0.
  const grid mask = p.map("WATERSHED_MASK");
  const double dx = (mask.east - mask.west) / mask.cols, dy = (mask.north - mask.south) / mask.rows;
  // The half takes the point from the cell's edge to its centre, as rows and columns count from 1.
  // With west 0, north 100 and cells of 10, row 1 and column 3 give x = 25 and y = 95. Rows run
  // southward, hence the subtraction from north.
  return {mask.west + (c.col - 0.5) * dx, mask.north - (c.row - 0.5) * dy};
}

// A map of the grid's extent holding `value` in every cell.
std::string uniform_map(const project& p, double value, int decimals = 3) {
  // Cells outside the watershed get the value too; the mask only lends its extent. With the
  // default three decimals 0.20 is written as 0.200.
  return p.map("WATERSHED_MASK").filled(value).text(false, decimals);
}

// Looks only at cells of the watershed, so whatever the elevation map holds outside the mask
// cannot become the minimum. The two maps must have the same rows and columns, since the mask's
// cells index the elevations.
double lowest_ground(const project& p) {
  const grid elev = p.map("ELEVATION");
  // Any finite elevation replaces this start value, and watershed_cells returns at least one cell
  // or throws.
  double lowest = INFINITY;
  for (const cell& c : watershed_cells(p)) lowest = std::min(lowest, elev.at(c.row, c.col));
  return lowest;
}

// Sets each card to its value ("" for a bare card).
void set_cards(project& p, std::initializer_list<std::pair<const char*, const char*>> cards) {
  // A card the base already has is replaced and its repeated lines dropped, so after this each
  // listed card stands once with the value given here.
  for (const auto& [card, value] : cards) p.set(card, value);
}

// A project card placed right after the first line (cards that act on the
// lines after them).
void put_first(project& p, const std::string& line) { p.lines.insert(p.lines.begin() + 1, line); }

// ---------------------------------------------------------------------------
// Outputs at cells and as maps

[[maybe_unused]] const bool out_cells = card_case(
    "out_cells", "overland depth, water surface, depth and discharge at two cells; VYN_HYDRO; discharge and rain maps",
    {"minimal"}, always, [](project& p) {
      // One cell file serves the three location cards below, so the outputs of depth, water
      // surface and discharge all describe the same two cells, the middle one and the outlet.
      p.write("om_cells.txt", cell_list(two_cells(p)));
      set_cards(p, {{"OVERLAND_DEPTH_LOCATION", "om_cells.txt"},
                    {"OVERLAND_DEPTHS", "om_ovdepths.out"},
                    {"OVERLAND_WSE_LOCATION", "om_cells.txt"},
                    {"OVERLAND_WSE", "om_wse.out"},
                    {"IN_CELLDEPDIS_LOCATION", "om_cells.txt"},
                    {"OUT_CELLDEPDIS_LOCATION", "om_celldepdis.out"},
                    {"VYN_HYDRO", "om_vyn.out"},
                    {"DISCHARGE", "om_discharge.dat"},
                    {"DIS_RAIN", "om_rain.dat"},
                    {"MAP_FREQ", "15"}});
    });

// The constant exists only for its initialiser, which registers the case; nothing reads it, hence
// maybe_unused. QOUT_CFS is a bare card, so set is called without a value.
[[maybe_unused]] const bool qout_cfs = card_case("qout_cfs", "QOUT_CFS: the outlet hydrograph in cubic feet per second",
                                                 {"minimal"}, always, [](project& p) { p.set("QOUT_CFS"); });

[[maybe_unused]] const bool out_soil = card_case(
    "out_soil", "soil water at two cells (IN/OUT_THETA_LOCATION); surface moisture and infiltration-rate maps",
    {"erosion"}, always, [](project& p) {
      // The middle cell comes first and the outlet second, both inside the watershed.
      p.write("om_cells.txt", cell_list(two_cells(p)));
      // IN_THETA_LOCATION names the list of cells written above, while OUT_THETA_LOCATION and the
      // two map cards name files the run is to write. Only the former needs an entry among the
      // project's files.
      set_cards(p, {{"IN_THETA_LOCATION", "om_cells.txt"},
                    {"OUT_THETA_LOCATION", "om_theta.out"},
                    {"SURF_MOIST", "om_surfmoist.dat"},
                    {"RATE_OF_INFIL", "om_infrate.dat"},
                    {"MAP_FREQ", "30"}});
    });

[[maybe_unused]] const bool sm_hotstart = card_case(
    "sm_hotstart", "READ_SM_HOTSTART: the soil starts at a water content of 0.20; WRITE_SM_HOTSTART at the end",
    {"erosion"}, always, [](project& p) {
      // The starting water content is the same in every cell, so a difference between cells later
      // in the run does not come from this map.
      p.write("om_sm_start.asc", uniform_map(p, 0.20));
      p.set("READ_SM_HOTSTART", "om_sm_start.asc");
      // Only a name is given: the map is an output of the run, under a name apart from the
      // starting map so that the input stays as written.
      p.set("WRITE_SM_HOTSTART", "om_sm_end.asc");
    });

// ---------------------------------------------------------------------------
// Sediment and constituents

[[maybe_unused]] const bool out_sediment = card_case(
    "out_sediment", "the overland sediment outputs: suspended, largest flux, net volume maps; TSS at the outlet",
    {"erosion"}, always, [](project& p) {
      // All of these but MAP_FREQ name outputs, so no input file is added, and any output name the
      // base had for one of them is replaced.
      set_cards(p, {{"VOL_SED_SUSP", "om_sedsusp.dat"},
                    {"MAX_SED_FLUX", "om_maxsedflux.dat"},
                    {"NET_SED_VOLUME", "om_netsed.dat"},
                    {"OUTLET_SED_TSS", "om_tss.out"},
                    {"MAP_FREQ", "30"}});
    });

[[maybe_unused]] const bool adjust_elev =
    card_case("adjust_elev", "ADJUST_ELEV: the ground moves by the net deposit, its elevations written at the end",
              {"erosion"}, always, [](project& p) { p.set("ADJUST_ELEV", "om_new_elev.asc"); });

// Both the erosion and the channel cards must be in the base; without either the outputs asked for
// would have nothing to describe.
[[maybe_unused]] const bool chan_sediment_out = card_case(
    "out_chan_sediment", "the channel sediment outputs: at node 1 of link 1, the channel flux, the nodes' deposits",
    {"basin_quality"}, [](const project& p) { return p.has("SOIL_EROSION") && p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // The same layout as cell_list: a count of one, then a pair. Link and node are both 1, so
      // this text does not show which of them comes first; settle that before adding another pair.
      p.write("om_sed_nodes.txt", "1\n1 1\n");
      set_cards(p, {{"IN_SED_LOC", "om_sed_nodes.txt"},
                    {"OUT_SED_LOC", "om_sed_nodes.out"},
                    {"OUT_TSS_LOC", "om_tss_nodes.out"},
                    {"CHAN_SED_FLUX", "om_chan_sed.out"},
                    {"FYSSI", "om_fyssi.out"}});
    });

[[maybe_unused]] const bool contam_out = card_case(
    "out_contam",
    "the constituent outputs: depth, concentration and mass at node 1 of link 1, every output, the overland "
    "concentration map, a load map (CONTAM_MAP)",
    {"basin_quality"}, [](const project& p) { return p.has("OV_CON_TRANS") && p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // One list of one node serves the four outputs at nodes set below: the hydrograph card's,
      // depth, concentration and mass.
      p.write("om_hyd_nodes.txt", "1\n1 1\n");
      // ALL_CONTAM_OUTPUT is a bare card, so its value is left empty; the others with OUT_ or MAP
      // in their names give output files.
      set_cards(p, {{"IN_HYD_LOCATION", "om_hyd_nodes.txt"},
                    {"OUT_HYD_LOCATION", "om_hyd_nodes.out"},
                    {"OUT_DEP_LOCATION", "om_dep_nodes.out"},
                    {"OUT_CON_LOCATION", "om_con_nodes.out"},
                    {"OUT_MASS_LOCATION", "om_mass_nodes.out"},
                    {"ALL_CONTAM_OUTPUT", ""},
                    {"OV_CON_MAP", "om_ovcon.dat"}});
      // The load map is an input in spite of its place among the outputs, so it is written here
      // before the card names it. Every cell gets the same 1.000.
      p.write("om_contam_load.asc", uniform_map(p, 1.0));
      p.set("CONTAM_MAP", "om_contam_load.asc");
    });

// The nutrient outputs the example does not write, and the carbon values
// it does not give.
[[maybe_unused]] const bool nutrients_out = card_case(
    "out_nutrients", "every overland and outlet nutrient output; the overland carbon and dispersion values",
    {"nutrients"}, [](const project& p) { return p.has("NUTRIENTS"); },
    [](project& p) {
      // Card and file name come from the same element name: "NO2" gives the card OUT_OV_NO2 with
      // the value om_ov_no2. Extending the list is enough to reach a further output.
      for (const char* n : {"NO2", "ON", "OP", "ALG", "CBOD", "DO"})
        p.set(std::string("OUT_OV_") + n, std::string("om_ov_") + matrix::lower(n));
      // The outlet's list is longer than the overland one by NH4 and DP, so the two loops cannot
      // share one list.
      for (const char* n : {"NO2", "NH4", "ON", "OP", "DP", "ALG", "CBOD", "DO"})
        p.set(std::string("OUT_HYD_") + n, std::string("om_hyd_") + matrix::lower(n));
      // These three are inputs, not outputs: plain numbers on the cards themselves, with no file
      // behind them.
      set_cards(p, {{"OV_DOC_INIT", "1.0"}, {"OV_DOC_FOC", "0.01"}, {"OV_DISPERSION", "0.1"}});
    });

// Nutrients down the channels: initial stream values and every stream output.
[[maybe_unused]] const bool nutrients_stream = card_case(
    "nutrients_stream", "NUTRIENTS in the channels: initial stream values (ST_INIT_*), every stream output", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT") && !p.has("NUTRIENTS"); },
    [](project& p) {
      // Must come first: it brings in the nutrient option that the stream cards belong to, and the
      // base is required not to have it yet. If that modifier does not fit, its not_fit passes
      // through and this case is not made either.
      apply_modifier(p, "nutrients");
      // The values are kept as text, so the cards hold exactly what is written here, with no
      // rounding on the way.
      const std::vector<std::pair<const char*, const char*>> initial = {
          {"NO2", "0.01"}, {"NO3", "1.5"}, {"NH4", "0.2"},  {"ON", "0.5"}, {"OP", "0.05"},
          {"DP", "0.02"},  {"ALG", "0.5"}, {"CBOD", "2.0"}, {"DO", "8.0"}};
      // Each element gives two cards, its initial value and its output: "NO3" sets ST_INIT_NO3 to
      // 1.5 and OUT_ST_NO3 to om_st_no3. Holding both in one loop keeps an element from having a
      // start value without an output.
      for (const auto& [n, v] : initial) {
        p.set(std::string("ST_INIT_") + n, v);
        p.set(std::string("OUT_ST_") + n, std::string("om_st_") + matrix::lower(n));
      }
      // The totals over the channels are not tied to a single element of the list, so they are set
      // by themselves.
      set_cards(p, {{"TOTAL_CHAN_N", "om_chan_n"}, {"TOTAL_CHAN_KN", "om_chan_kn"}, {"TOTAL_CHAN_P", "om_chan_p"}});
    });

// ---------------------------------------------------------------------------
// Channels

[[maybe_unused]] const bool chan_out = card_case(
    "out_channels", "the channel outputs: discharges, stages, velocities, flood depths, the end's hot start", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // The last value has no extension, in the same way as the name explic_hotstart gives to
      // EXPLIC_HOTSTART, which there stands for a pair of files.
      set_cards(p, {{"CHAN_DISCHARGE", "om_chan_q.out"},
                    {"CHAN_STAGE", "om_chan_stage.out"},
                    {"CHAN_VELOCITY", "om_chan_vel.out"},
                    {"FLOOD_STREAM", "om_flood_stream.out"},
                    {"EXPLIC_BACKWATER", "om_chan_end"}});
    });

// Needs both usual names in the base, because the case swaps them one for one: with only one
// present the swap would add an option and the run would no longer be the base's under other
// names.
[[maybe_unused]] const bool chan_aliases = card_case(
    "chan_aliases", "the explicit channels by their other names: DIFFUSIVE_WAVE, YES_NON_ORTHO", {"basin"},
    [](const project& p) { return p.has("CHAN_EXPLIC") && p.has("NON_ORTHO_CHANNELS"); },
    [](project& p) {
      // The usual names go first. If they stayed, the run would have its options from them and
      // would show nothing about the aliases.
      p.remove("CHAN_EXPLIC");
      p.remove("NON_ORTHO_CHANNELS");
      p.set("DIFFUSIVE_WAVE");
      p.set("YES_NON_ORTHO");
    });

[[maybe_unused]] const bool first_order_q = card_case(
    "first_order_q", "FIRST_ORDER_CHAN_Q 0.05: inflow into the first node of every headwater link", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT"); }, [](project& p) { p.set("FIRST_ORDER_CHAN_Q", "0.05"); });

// The text's "half" holds for a base whose time step is 10. Nothing here compares the two, so a
// change of the base's step makes the description wrong though the case still runs.
[[maybe_unused]] const bool st_time_step = card_case(
    "st_time_step", "ST_TIME_STEP 5: the channels step at half the time step", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT"); }, [](project& p) { p.set("ST_TIME_STEP", "5"); });

[[maybe_unused]] const bool overbank_max_dv = card_case(
    "overbank_max_dv", "OVERBANK_FLOW with OVERBANK_MAX_DV 0.5: at most half the water above the bank per step",
    {"basin"}, [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // The bare card switches the option on whether or not the base had it; the limit below is a
      // share, 0.5 meaning half, and belongs to that option.
      p.set("OVERBANK_FLOW");
      p.set("OVERBANK_MAX_DV", "0.5");
    });

// The reservoir model's files: a segment map of one segment, node 1 of link
// 1 in it.
[[maybe_unused]] const bool q3 = card_case(
    "q3_outputs", "the reservoir model's files: Q3_INPUT, the segment fluxes of a one-segment map", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      p.set("Q3_INPUT", "om_q3.out");
      // Written with whole numbers, so every cell reads "1" and not "1.000": the map holds segment
      // ids. A single id over the whole extent leaves no cell without a segment.
      p.write("om_segments.idx", p.map("WATERSHED_MASK").filled(1.0).text(true));
      // A count of one, then one record that puts node 1 of link 1 into segment 1. The segment
      // must be one that the map above contains, and all three numbers are 1, so their order
      // cannot be read from here.
      p.write("om_nodes_to_segs.txt", "1\n1 1 1\n");
      // Q3_FLUXES is bare and the other cards carry file names: two inputs written above and one
      // output of the run.
      set_cards(p, {{"Q3_SEGMENT_MAP", "om_segments.idx"},
                    {"Q3_NODES_TO_SEGS", "om_nodes_to_segs.txt"},
                    {"Q3_FLUXES", ""},
                    {"Q3_SEGMENT_FLUXES", "om_q3_segments.out"}});
    });

[[maybe_unused]] const bool analyzers = card_case(
    "analyzers", "ANALYZERS: the channel nodes deeper than 0.1 m every ten minutes and at the end, to a file",
    {"basin"}, [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // The threshold 0.1 is the depth in metres and 600 is the ten minutes in seconds. The
      // output's name stands inside this line and not on a card, so it has to be changed here.
      p.write("om_watch.anl", "# nodes deeper than 0.1 m\n2DS depth ts > 0.1 fc 600 om_deep_nodes.txt\n");
      p.set("ANALYZERS", "om_watch.anl");
    });

// ---------------------------------------------------------------------------
// Overland flow

// A dike across the plane: the east faces of one column closed, and a low
// spot over it whose crest stands a centimetre above that column's ground.
struct dike {
  // The cell on the west side of the dike. Its eastern neighbour must exist in the grid, because
  // put_dike marks that one as well.
  cell at;
  // Elevation of the cell west of the dike, the level from which dike_lowspot measures its crest.
  double ground = 0.0;
};

// Chooses the place and reads the ground there but changes nothing in the project. Putting the
// dike into the project is left to put_dike, so that both dike cases share one position.
dike dike_across(const project& p) {
  const std::vector<cell> cells = watershed_cells(p);
  // With a single row the list runs from west to east, and one closed face cuts the whole plane.
  // Ten cells or more leave several on either side of the dike: with ten, index 5 is the sixth
  // cell and four lie east of it, so the neighbour's column is inside the grid.
  if (p.rows() != 1 || cells.size() < 10) throw not_fit("not a strip of cells");
  const cell at = cells[cells.size() / 2];
  return {at, p.map("ELEVATION").at(at.row, at.col)};
}

// The card is a parameter because the two cases differ in it alone: the same map serves DIKE_MAP
// and EMBANKMENT.
void put_dike(project& p, const std::string& card, const dike& d) {
  // Zero closes no face, so only the two cells set below take part. On a strip of ten cells with
  // the dike at column 6 the map reads 0 0 0 0 0 2 8 0 0 0.
  grid faces = p.map("WATERSHED_MASK").filled(0.0);
  // The dike runs between the cell and its eastern neighbour: the east
  // face of the one (2) and the west face of the other (8).
  faces.at(d.at.row, d.at.col) = 2.0;
  // The shared face is closed from both sides. Keep the pair together when moving the dike, or the
  // two cells disagree about the face between them.
  faces.at(d.at.row, d.at.col + 1) = 8.0;
  // The codes are whole numbers and are written without decimals.
  p.write("om_dikes.idx", faces.text(true));
  p.set(card, "om_dikes.idx");
}

[[maybe_unused]] const bool dike_lowspot = card_case(
    "dike_lowspot", "DIKE_MAP closing the east face of the middle cell, a LOWSPOT_FILE weir 1 cm over its ground",
    {"plane"}, always, [](project& p) {
      // The dike is worked out once and used for both files, so the weir sits on the very cell
      // whose east face the map closes.
      const dike d = dike_across(p);
      put_dike(p, "DIKE_MAP", d);
      // The crest is a level in the map's heights, not a height above ground: ground at 12.345
      // gives 12.3550. Four decimals keep the added centimetre exact for elevations given to
      // three.
      p.write("om_lowspots.txt", "LOWSPOT\nSPOT " + std::to_string(d.at.row) + " " + std::to_string(d.at.col) +
                                     " 2 0.5 " + fmt(d.ground + 0.01, 4) + "\n");
      p.set("LOWSPOT_FILE", "om_lowspots.txt");
    });

// The same closed face as in dike_lowspot but without a low spot, so the map is the only thing
// added and the elevation found by dike_across goes unused.
[[maybe_unused]] const bool embankment =
    card_case("embankment", "EMBANKMENT closing the east face of the middle cell: the water upslope stays there",
              {"plane"}, always, [](project& p) { put_dike(p, "EMBANKMENT", dike_across(p)); });

// Blocked shares of every cell's area and faces, from a table over an index
// map of one id.
void block_every_cell(project& p) {
  // A single id over the whole extent makes one table row hold for every cell.
  p.write("om_block.idx", p.map("WATERSHED_MASK").filled(1.0).text(true));
  // The returned name must be used in the table. It is "om block" for a new index map, but if a
  // line of the table already read this file, that line's name comes back. No new table text is
  // passed, so a project without a mapping table ends in not_fit.
  const std::string name = p.add_index_map("om_block.idx", "om block");
  // The numbers follow the header's order: area 0.2, north 0.1, east 0.3, south 0.1, west 0.3.
  // East equals west and north equals south, so with the same row in every cell the two cells
  // beside a face give it the same blocked share.
  p.append_table("OVR_FLOW_BLOCK \"" + name + "\"\nNUM_IDS 1\nID DESCRIPTION AREA NORTH EAST SOUTH WEST\n" +
                 table_row(1, "Fenced fields", "0.2 0.1 0.3 0.1 0.3"));
  // The table alone sits in the mapping file; the bare project card names the option as well. Both
  // are needed together.
  p.set("OVR_FLOW_BLOCK");
}

[[maybe_unused]] const bool flow_block = card_case(
    "flow_block", "OVR_FLOW_BLOCK: a fifth of each cell's area and a tenth to three tenths of its faces blocked",
    {"erosion"}, [](const project& p) { return p.has("MAPPING_TABLE"); }, block_every_cell);

// The same blocks over a simulated aquifer whose table stands above the
// ground in the middle of the grid: the water seeping up stands on the open
// part of each cell, and the aquifer gives what the surface gains.
[[maybe_unused]] const bool flow_block_gw = card_case(
    "flow_block_gw",
    "OVR_FLOW_BLOCK over the aquifer, its water table 0.3 m above the ground in the middle cell and its four "
    "neighbours",
    {"groundwater"},
    [](const project& p) { return p.has("MAPPING_TABLE") && p.has("GW_SIMULATION") && p.has("WATER_TABLE"); },
    [](project& p) {
      // Blocks come from the same function as in flow_block, so the two cases differ by their base
      // and the raised water table, not by the shares blocked.
      block_every_cell(p);
      const grid ground = p.map("ELEVATION");
      // A copy of the base's water table, so all cells but the five raised below keep their own
      // level.
      grid table = p.map("WATER_TABLE");
      // Rows and columns count from 1, so a grid of 10 rows and 8 columns gives the cell at row 5,
      // column 4.
      const int r = table.rows / 2;
      const int c = table.cols / 2;
      // Row and column steps of a plus sign: the cell itself, then north, south, west and east.
      const int steps[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      // The test skips a neighbour beyond the grid's edge, where the lookup would address a wrong
      // cell or throw. The new level is taken from each cell's own ground, so the table stands 0.3
      // m above a sloping surface in all five and not at one flat height.
      for (const auto& [dr, dc] : steps)
        if (table.inside(r + dr, c + dc)) table.at(r + dr, c + dc) = ground.at(r + dr, c + dc) + 0.3;
      // Goes to a file of its own and the card is pointed to it, leaving the example's map under
      // its name as it was.
      p.write("om_table_up.asc", table.text(false, 3));
      p.set("WATER_TABLE", "om_table_up.asc");
    });

// The level is measured from the lowest watershed cell, so at least that cell starts wet. Lowest
// ground at 100 gives the value 100.0500.
[[maybe_unused]] const bool init_elev_head = card_case(
    "init_elev_head", "INIT_ELEV_HEAD: the cells below a level 5 cm over the lowest ground start with water up to it",
    {"minimal"}, always, [](project& p) { p.set("INIT_ELEV_HEAD", fmt(lowest_ground(p) + 0.05, 4)); });

// ---------------------------------------------------------------------------
// Soil

[[maybe_unused]] const bool richards_options =
    card_case("richards_options",
              "Richards' equation with arithmetic conductivities (weight 0.6), the averaged upper boundary, three "
              "iterations and a larger water-content step",
              {"erosion"}, always, [](project& p) {
                // Comes first because it chooses Richards' equation, to which the cards below
                // belong; any of them it set itself is overwritten with this case's value.
                apply_modifier(p, "inf_richards_brooks");
                set_cards(p, {{"RICHARDS_K_OPTION", "arithmetic"},
                              {"RICHARDS_WEIGHT", "0.6"},
                              {"RICHARDS_UPPER_OPTION", "average"},
                              {"RICHARDS_ITER_MAX", "3"},
                              {"RICHARDS_DTHETA_MAX", "0.005"}});
              });

// The layered soil of one soil type from a file of its own.
[[maybe_unused]] const bool soil_layer_file = card_case(
    "soil_layer_file", "INF_LAYERED_SOIL with SOIL_TYPE_MAP and a SOIL_LAYER_INPUT_FILE of one soil type", {"minimal"},
    always, [](project& p) {
      // Soil type 1 in every cell, matching the single type of the layer file. A second id in this
      // map would need a second soil in that file.
      p.write("om_soil_types.idx", p.map("WATERSHED_MASK").filled(1.0).text(true));
      // The three layer lines are not alike: the first two hold nine numbers and the last only
      // eight, ending one value sooner. Keep that shape when changing a layer, and the count of 3
      // above them in step with the lines.
      p.write("om_soil_layers.txt",
              "1\n3\n1\n1.2 0.25 11.0 0.45 0.30 0.12 0.02 0.25 30\n0.6 0.20 16.0 0.42 0.32 0.14 0.03 0.30 50\n"
              "0.2 0.15 22.0 0.40 0.34 0.16 0.04 0.32\n");
      // INF_LAYERED_SOIL is bare and only switches the option on; the soil itself comes through
      // the two files written above.
      set_cards(p, {{"INF_LAYERED_SOIL", ""},
                    {"SOIL_TYPE_MAP", "om_soil_types.idx"},
                    {"SOIL_LAYER_INPUT_FILE", "om_soil_layers.txt"}});
    });

[[maybe_unused]] const bool sacramento_pars =
    card_case("sacramento_pars", "the Sacramento accounting by its other name, SACRAMENTO_PARS", {"longterm"}, always,
              [](project& p) {
                // Lets the ordinary modifier make the parameter file and its card, so both names
                // of the option run on identical input.
                apply_modifier(p, "sacramento");
                // Must be read before the card is removed, since the value of an absent card is an
                // empty text.
                const std::string file = p.value("SACRAMENTO");
                if (file.empty()) throw not_fit("no SACRAMENTO file");
                // Without this the usual card would still be there and the run would not depend on
                // the alias.
                p.remove("SACRAMENTO");
                p.set("SACRAMENTO_PARS", file);
              });

// ---------------------------------------------------------------------------
// Groundwater

[[maybe_unused]] const bool gw_out = card_case(
    "out_groundwater", "the recharge maps and the water table at two wells (GW_WELL_LEVEL)", {"groundwater"},
    [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) {
      p.set("GW_RECHARGE_CUM", "om_gwcum.dat");
      p.set("GW_RECHARGE_INC", "om_gwinc.dat");
      // The wells are the middle cell and the outlet's cell, in the same list layout as the
      // overland outputs.
      p.write("om_wells.txt", cell_list(two_cells(p)));
      p.set("OUT_WELL_LOCATION", "om_wells.txt");
      // OUT_WELL_LOCATION, in spite of its name, holds the input list of wells; this card names
      // the file the run writes.
      p.set("GW_WELL_LEVEL", "om_well_level.out");
    });

[[maybe_unused]] const bool gw_options = card_case(
    "gw_options", "GW_LSOR_CON 1e-6 (a tighter solver) and GW_ASSIGN_THETA (soil water from the head)", {"groundwater"},
    [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) {
      // Written out in full decimals; it is the 1e-6 of the description.
      p.set("GW_LSOR_CON", "0.000001");
      p.set("GW_ASSIGN_THETA");
    });

// A fixed flux at the middle cell: out of the aquifer, or into it by the
// card's other name.
void flux_table(project& p, const std::string& card, double m3_per_day) {
  // Only the first of the two cells is used: the middle one, which is not the outlet unless the
  // watershed has a single cell.
  const cell c = two_cells(p).front();
  p.remove("USE_WELLS");  // the table is not read with the wells
  // One record: the count, then row, column and flux. A positive flux takes water out and a
  // negative one puts it in, as the two callers show. Two decimals are written, so a flux smaller
  // than 0.005 would turn into zero. The 8.64 m3 a day used here is 8.64 / 86400 = 0.0001 m3/s.
  p.write("om_flux.tbl", "1\n" + std::to_string(c.row) + " " + std::to_string(c.col) + " " + fmt(m3_per_day, 2) + "\n");
  p.set(card, "om_flux.tbl");
}

[[maybe_unused]] const bool gw_flux_out = card_case(
    "gw_flux_out", "GW_FLUXBOUNDTABLE: 8.64 m3 a day taken out of the aquifer at one cell", {"groundwater"},
    [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) { flux_table(p, "GW_FLUXBOUNDTABLE", 8.64); });

// The sign, not the card, turns the direction: -8.64 is the same amount as in gw_flux_out, put
// into the aquifer. The two cases together cover both names and both directions.
[[maybe_unused]] const bool gw_flux_in = card_case(
    "gw_flux_in", "GW_FLUX_BOUNDTABLE: 8.64 m3 a day put into the aquifer at one cell", {"groundwater"},
    [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) { flux_table(p, "GW_FLUX_BOUNDTABLE", -8.64); });

// ---------------------------------------------------------------------------
// The other weather forms: the long-term example's hourly station lines
// (HMET_TUL) written in each of them.

struct hour_record {
  // Date and hour are kept as the station line gives them. Hour 24 is not accepted by tul_records,
  // so a record that reaches a writer can carry its hour unchanged.
  int year = 0, month = 0, day = 0, hour = 0;
  double pressure = 0.0;                                            // inches of mercury
  double humidity = 0.0, sky = 0.0, wind = 0.0, temperature = 0.0;  // %, tenths, knots, F
  double direct = 0.0, global = 0.0;                                // W/m2
};

// Reads the project's weather without changing it. It must be called before use_weather, which
// removes the HMET_TUL card it depends on.
std::vector<hour_record> tul_records(const project& p) {
  if (!p.has("HMET_TUL")) throw not_fit("no HMET_TUL weather");
  std::vector<hour_record> records;
  // A line counts only if all eleven numbers can be read from its start; headings, blank lines and
  // short lines are passed over without an error, and text after the eleventh number is ignored.
  for (const std::string& line : split_lines(p.read(p.value("HMET_TUL")))) {
    std::istringstream in(line);
    // A fresh record for each line, so a line that breaks off halfway leaves nothing behind for
    // the next one.
    hour_record r;
    if (in >> r.year >> r.month >> r.day >> r.hour >> r.pressure >> r.humidity >> r.sky >> r.wind >> r.temperature >>
        r.direct >> r.global)
      records.push_back(r);
  }
  if (records.empty()) throw not_fit("no weather lines");
  // One marked value refuses the whole case. The writers convert units, and a marker would pass
  // for weather: 999 F would come out as about 537 C. The first five elements are cut off at 999,
  // the two radiations above 9999.9, and hour 24 is refused with them because the other forms
  // would need the next day's date.
  for (const hour_record& r : records)
    if (r.pressure >= 999 || r.humidity >= 999 || r.sky >= 999 || r.wind >= 999 || r.temperature >= 999 ||
        r.direct > 9999.9 || r.global > 9999.9 || r.hour == 24)
      throw not_fit("the weather has missing values");
  return records;
}

// Call this last in a case: it takes away the old weather card so that the new form is the run's
// only source of these values, and after it tul_records throws.
void use_weather(project& p, const std::string& card, const std::string& file) {
  p.remove("HMET_TUL");
  p.set(card, file);
}

// Pads a single digit: 7 becomes "07" and 12 stays "12". Dates joined without separators depend on
// this width.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// 50 F gives 18 / 1.8 = 10 C.
double celsius(double f) { return (f - 32.0) / 1.8; }

// Hourly grids of one cell over the whole watershed, listed by date.
void weather_grids(project& p, const std::string& card) {
  const std::vector<hour_record> records = tul_records(p);
  const grid mask = p.map("WATERSHED_MASK");
  // The one cell is square, so it takes the longer side of the extent. A map 300 wide and 200 high
  // gets a cell of 300 from its south-west corner, which covers all of it and reaches 100 beyond
  // the northern edge.
  const double size = std::max(mask.east - mask.west, mask.north - mask.south);
  // The heading is the same for every hour and element and is built once; only the single value
  // after it changes.
  const std::string head = "ncols 1\nnrows 1\nxllcorner " + fmt(mask.west, 2) + "\nyllcorner " + fmt(mask.south, 2) +
                           "\ncellsize " + fmt(size, 2) + "\nNODATA_value -9999\n";
  std::string list;
  // One pass for each hour adds a line to the list and eight grids to the project, so a long
  // weather file means many files.
  for (const hour_record& r : records) {
    // Year, month, day and hour run together: 5 July 2004 at 9 gives 2004070509. The list line and
    // the eight file names share this text, which is all that ties them together.
    const std::string date = std::to_string(r.year) + two(r.month) + two(r.day) + two(r.hour);
    list += date + "\n";
    // Precipitation is written as 0.0 because the records hold none. Wind is turned from knots
    // into m/s, 10 knots giving 5.144; pressure, temperature and the rest stay in the station
    // file's units, unlike in the HMET_SAMSON form.
    const std::vector<std::pair<const char*, double>> values = {
        {"_Clod", r.sky},         {"_Prcp", 0.0},      {"_Pres", r.pressure}, {"_RlHm", r.humidity},
        {"_Temp", r.temperature}, {"_Drad", r.direct}, {"_Grad", r.global},   {"_WndS", r.wind * 0.514444}};
    // An hour's temperature ends up in a file such as 2004070509_Temp.asc: the heading, then one
    // number with three decimals.
    for (const auto& [suffix, v] : values) p.write(date + suffix + ".asc", head + fmt(v, 3) + "\n");
  }
  // Cannot be empty, since tul_records throws when it finds no record.
  p.write("om_weather.lst", list);
  use_weather(p, card, "om_weather.lst");
}

[[maybe_unused]] const bool hmet_ascii =
    card_case("hmet_ascii", "HMET_ASCII: the weather as hourly grids", {"longterm"}, always,
              [](project& p) { weather_grids(p, "HMET_ASCII"); });

[[maybe_unused]] const bool hmet_ascii_pet =
    card_case("hmet_ascii_pet", "HMET_ASCII_PET: the weather as hourly grids", {"longterm"}, always,
              [](project& p) { weather_grids(p, "HMET_ASCII_PET"); });

[[maybe_unused]] const bool hmet_samson =
    card_case("hmet_samson", "HMET_SAMSON: the weather as a station file with an element header", {"longterm"}, always,
              [](project& p) {
                // The seven numbers of the second heading line name the elements in the order the
                // values follow below: global, direct, sky, temperature, humidity, pressure, wind.
                // Changing the order in one place calls for the same change in the other.
                std::string text =
                    "~99999 HILLSLOPE                      N42 00  W076 00   300\n~YR MO DA HR I    3    4    6    8   "
                    "10   11   13\n";
                for (const hour_record& r : tul_records(p)) {
                  // Here the units change: 29.92 inches of mercury become 1013.2 millibars, 50 F
                  // becomes 10.0 C and 10 knots become 5.1 m/s. Only the two radiation values
                  // carry the "?0" mark, which is joined to the number without a space.
                  text += std::to_string(r.year) + " " + std::to_string(r.month) + " " + std::to_string(r.day) + " " +
                          std::to_string(r.hour) + " 0 " + fmt(r.global, 0) + "?0 " + fmt(r.direct, 0) + "?0 " +
                          fmt(r.sky, 0) + " " + fmt(celsius(r.temperature), 1) + " " + fmt(r.humidity, 0) + " " +
                          fmt(r.pressure * 33.8639, 1) + " " + fmt(r.wind * 0.514444, 1) + "\n";
                }
                p.write("om_weather.sam", text);
                // Only after the loop, which still reads the records through the old card.
                use_weather(p, "HMET_SAMSON", "om_weather.sam");
              });

// The element-per-day file: a line per element and day, a group per hour.
[[maybe_unused]] const bool hmet_surfaways =
    card_case("hmet_surfaways", "HMET_SURFAWAYS: the weather as an element-per-day station file", {"longterm"}, always,
              [](project& p) {
                // Taken once and kept, because the loop below walks the list by index and looks
                // ahead to find where each day ends.
                const std::vector<hour_record> records = tul_records(p);
                // Makes a sign and at least five digits: 72 becomes " 00072" and -5 becomes
                // "-00005". The minimum keeps the subtraction from wrapping round for a longer
                // number, which is then written in full.
                const auto five = [](long v) {
                  std::string s = std::to_string(std::labs(v));
                  return std::string(v < 0 ? "-" : " ") + std::string(5 - std::min<std::size_t>(5, s.size()), '0') + s;
                };
                std::string text;
                // There is no step in the loop's heading: first moves on to last at the end of the
                // body, one day at a time.
                for (std::size_t first = 0; first < records.size();) {
                  // Starts at the day's own first record, which always matches itself, so last
                  // ends at least one past first and the outer loop moves forward.
                  std::size_t last = first;
                  while (last < records.size() && records[last].day == records[first].day &&
                         records[last].month == records[first].month)
                    ++last;
                  const hour_record& d = records[first];
                  // Date and number of hours in fixed width: a full day on 5 July 2004 gives
                  // "200407  05024", where 024 is the count. The count is taken from the group
                  // itself and so agrees with the number of values on the line.
                  const std::string date = std::to_string(d.year) + two(d.month) + "  " + two(d.day) +
                                           std::string(3 - std::to_string(last - first).size(), '0') +
                                           std::to_string(last - first);
                  // The format holds whole numbers only, so each element is scaled to keep its
                  // decimals: pressure 29.92 becomes 29920, a sky of 7 tenths becomes 700 and
                  // radiation of 512.3 becomes 5123. The wind's speed in knots is added to a
                  // constant 27000, so 12 knots give 27012.
                  const std::vector<std::pair<const char*, std::function<long(const hour_record&)>>> elements = {
                      {"TM", [](const hour_record& r) { return std::lround(r.temperature); }},
                      {"RH", [](const hour_record& r) { return std::lround(r.humidity); }},
                      {"TS", [](const hour_record& r) { return std::lround(r.sky * 100.0); }},
                      {"WI", [](const hour_record& r) { return 27000 + std::lround(r.wind); }},
                      {"PR", [](const hour_record& r) { return std::lround(r.pressure * 1000.0); }},
                      {"DR", [](const hour_record& r) { return std::lround(r.direct * 10.0); }},
                      {"GR", [](const hour_record& r) { return std::lround(r.global * 10.0); }}};
                  for (const auto& [code, value] : elements) {
                    // The station text, the two-letter element code and the blanks have fixed
                    // widths, so the date starts in the same column on every line.
                    std::string line = std::string("STATION0001") + code + "    " + date;
                    // Each hour adds a group such as "0900 00072" followed by two blanks; those
                    // after the last group are cut off below.
                    for (std::size_t k = first; k < last; ++k)
                      line += two(records[k].hour) + "00" + five(value(records[k])) + "  ";
                    while (!line.empty() && line.back() == ' ') line.pop_back();
                    text += line + "\n";
                  }
                  // Goes on with the first record of the next day; without it the loop would not
                  // end.
                  first = last;
                }
                p.write("om_weather.sfa", text);
                use_weather(p, "HMET_SURFAWAYS", "om_weather.sfa");
              });

// An upper gage 400 m above the station, 2.5 C colder.
[[maybe_unused]] const bool hmet_orog_gages = card_case(
    "hmet_orog_gages", "HMET_OROG_GAGES: a ridge gage 400 m up and 2.5 C colder sets each hour's lapse rate",
    {"longterm"}, always, [](project& p) {
      // The two elevations, 300 and 700, make the 400 m between the station and the ridge. With
      // the 2.5 C taken off below this is a steady 6.25 C per 1000 m.
      std::string text =
          "Temperatures of the ridge gage, degrees C\nSTATION 300 RIDGE 700\nyear month day hour temperature\n";
      // The temperature is changed to Celsius first and lowered afterwards: 50 F gives 10 C and
      // then 7.50. Taking 2.5 off the Fahrenheit value would give a smaller difference.
      for (const hour_record& r : tul_records(p))
        text += std::to_string(r.year) + " " + std::to_string(r.month) + " " + std::to_string(r.day) + " " +
                std::to_string(r.hour) + " " + fmt(celsius(r.temperature) - 2.5, 2) + "\n";
      p.write("om_ridge.tmp", text);
      // HMET_TUL stays in the project here: the ridge gage adds to the station's weather and does
      // not replace it.
      p.set("HMET_OROG_GAGES", "om_ridge.tmp");
    });

[[maybe_unused]] const bool hmet_elev_gage = card_case(
    "hmet_elev_gage", "OROGVAR_HMET with the weather gage's elevation (HMET_ELEV_GAGE) 20 m below the lowest ground",
    {"longterm"}, always, [](project& p) {
      // A bare card; the lapse rate and the gage's elevation below are the values it works with.
      p.set("OROGVAR_HMET");
      p.set("HMET_LAPSE_RATE", "-6.5");
      // With the gage under the lowest watershed cell, every cell lies at least 20 m above it, so
      // the elevation correction has the same sign everywhere.
      p.set("HMET_ELEV_GAGE", fmt(lowest_ground(p) - 20.0, 2));
    });

// The temperature-index snow by two elevation bands, and the snow's
// temperatures written.
[[maybe_unused]] const bool snow_bands = card_case(
    "snow_bands", "NWSRFS_ELEV_SNOW: the snow's parameters in two elevation bands; SNOW_TEMP written", {"longterm"},
    [](const project& p) { return p.has("NWSRFS_SNOW"); },
    [](project& p) {
      const grid elev = p.map("ELEVATION");
      // Started the wrong way round so that the first cell sets both. Only watershed cells count,
      // and there is at least one.
      double low = INFINITY, high = -INFINITY;
      for (const cell& c : watershed_cells(p)) {
        low = std::min(low, elev.at(c.row, c.col));
        high = std::max(high, elev.at(c.row, c.col));
      }
      // Kept as text and used for both bands: the upper limit of the first and the lower limit of
      // the second are the same digits, with no gap or overlap from rounding. Elevations from 200
      // to 300 give 250.000.
      const std::string middle = fmt((low + high) / 2.0, 3);
      // The outermost limits, -1000 and 100000000, are there to take in every cell below and above
      // the midpoint. The upper band differs in MF_Min, MF_Max and SCF; the remaining columns are
      // the same in both, so differences between the bands come from those three.
      p.write("om_bands.txt",
              "Number_Bands: 2\nLower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n"
              "-1000 " +
                  middle + " 0.2 1.0 1.0 0.0 0.2 0.15 0.18 0.05\n" + middle +
                  " 100000000 0.3 1.4 1.1 0.0 0.2 0.15 0.18 0.05\n");
      p.set("NWSRFS_ELEV_SNOW", "om_bands.txt");
      // An output name only; the case asks for it together with the bands and adds no file for it.
      p.set("SNOW_TEMP", "om_snow_temp.out");
    });

// ---------------------------------------------------------------------------
// The host environment and the ecological model

// Two storms five days apart, at one gage in the watershed's middle.
void two_storms(project& p) {
  // The gage stands at the centre of the map's extent, which need not be a cell of the watershed.
  const grid mask = p.map("WATERSHED_MASK");
  // Used for both events, so the gage does not move between the storms.
  const std::string coord =
      "COORD " + fmt((mask.east + mask.west) / 2.0, 1) + " " + fmt((mask.north + mask.south) / 2.0, 1) + " \"Gage\"\n";
  // NRPDS must equal the number of GAGES lines in its event, three in each. The first storm ends
  // on the 15th at 14:00 and the second begins on the 20th at 06:00.
  p.write("om_two_storms.gag",
          "EVENT \"First storm\"\nNRGAG 1\nNRPDS 3\n" + coord +
              "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 13 45 6.0\nGAGES 2004 07 15 14 00 0.0\n"
              "EVENT \"Second storm\"\nNRGAG 1\nNRPDS 3\n" +
              coord + "GAGES 2004 07 20 06 00 0.0\nGAGES 2004 07 20 06 15 4.0\nGAGES 2004 07 20 06 30 0.0\n");
  // The base's own way of giving rain is taken out first, so that the gage file is the only
  // source; RAIN_THIESSEN goes because RAIN_INV_DISTANCE is set in its place.
  for (const char* card : {"PRECIP_UNIF", "RAIN_INTENSITY", "RAIN_DURATION", "RAIN_THIESSEN"}) p.remove(card);
  // The cards that tie the run to the host come with the storms, so both cases that call this get
  // ZEL and OMBA without setting them.
  set_cards(p, {{"PRECIP_FILE", "om_two_storms.gag"}, {"RAIN_INV_DISTANCE", ""}, {"ZEL", ""}, {"OMBA", "om_omba.txt"}});
}

// The ZEL cases need a plain event run: no long-term simulation and no command-line mode in front
// of the project file.
bool event_run(const project& p) { return !p.has("LONG_TERM") && p.mode_args.empty(); }

[[maybe_unused]] const bool zel_omba = card_case(
    "zel_omba",
    "ZEL with OMBA: two storms; at each event's end the infiltration, conductivity, roughness and porosity grids "
    "for the ecological model, the roughness read back between the events",
    {"erosion"}, event_run, [](project& p) {
      // Brings in ZEL and OMBA as well as the rain; the exchange cards below have a meaning only
      // with them.
      two_storms(p);
      // ROUGH_TO_OMBA and ROUGH_FROM_OMBA name the same file on purpose: the grid written at the
      // end of the first event is the one read back before the second.
      set_cards(p, {{"MOIST_TO_OMBA", "om_moist.asc"},
                    {"KSAT_TO_OMBA", "om_ksat.asc"},
                    {"POROS_TO_OMBA", "om_poros.asc"},
                    {"ROUGH_TO_OMBA", "om_rough.asc"},
                    {"ROUGH_FROM_OMBA", "om_rough.asc"}});
      // Gives the case an entry in the exchange folder, as it brings no grid of its own to put
      // there; zel_omba_first has two.
      p.write("exchange/om_readme.txt", "the ecological model's exchange folder\n");
    });

// The ecological model first: it left soil water and conductivity grids;
// the host calls the second event.
[[maybe_unused]] const bool zel_omba_first = card_case(
    "zel_omba_first",
    "ZEL with OMBA_FIRST, ZEL_EVENT_NUM 2: the second storm alone, starting from the ecological model's soil water "
    "and conductivity grids",
    {"erosion"}, event_run, [](project& p) {
      // The file still holds both storms. Which one runs is decided by ZEL_EVENT_NUM below and not
      // by leaving one out.
      two_storms(p);
      p.set("OMBA_FIRST");
      // Events count from 1, so 2 is the storm of 20 July.
      p.set("ZEL_EVENT_NUM", "2");
      // The grids are stored under exchange/ while the cards below give bare names, so moving them
      // to the case's own folder means changing more than the cards.
      p.write("exchange/om_moist_in.asc", uniform_map(p, 0.20));
      p.write("exchange/om_ksat_in.asc", uniform_map(p, 0.5));
      p.set("MOIST_FROM_OMBA", "om_moist_in.asc");
      p.set("KSAT_FROM_OMBA", "om_ksat_in.asc");
    });

// A ZEL event call reads no weather: nothing but its end test ends it, so the
// rules that hold an event whose outlet is below the cutoff must let go.
void zel_event_call(project& p, const std::string& storm) {
  // The caller passes only the GAGES lines. They must be exactly three, because the heading
  // written below says NRPDS 3, and the first should fall at the start that starts_at_the_storm
  // demands.
  const grid mask = p.map("WATERSHED_MASK");
  const std::string coord =
      "COORD " + fmt((mask.east + mask.west) / 2.0, 1) + " " + fmt((mask.north + mask.south) / 2.0, 1) + " \"Gage\"\n";
  p.write("om_storm.gag", "EVENT \"Storm\"\nNRGAG 1\nNRPDS 3\n" + coord + storm);
  // As in two_storms, no other rain card may remain beside the gage file.
  for (const char* card : {"PRECIP_UNIF", "RAIN_INTENSITY", "RAIN_DURATION", "RAIN_THIESSEN"}) p.remove(card);
  // The event number is 1 because the gage file written above holds a single event.
  set_cards(p, {{"PRECIP_FILE", "om_storm.gag"},
                {"RAIN_INV_DISTANCE", ""},
                {"ZEL", ""},
                {"OMBA", "om_omba.txt"},
                {"ZEL_EVENT_NUM", "1"}});
  // Unlike two_storms, this puts the file named by the OMBA card into the exchange folder before
  // the run starts.
  p.write("exchange/om_omba.txt", "");
}

// The storms of the two cases are written with fixed dates, so a base fits only if it starts at
// that very minute, 15 July 2004 at 13:30. A missing date or time gives NaN, which equals nothing,
// so such a base is turned down without a test of its own.
bool starts_at_the_storm(const project& p) {
  return event_run(p) && p.number("START_DATE", 0) == 2004 && p.number("START_DATE", 1) == 7 &&
         p.number("START_DATE", 2) == 15 && p.number("START_TIME", 0) == 13 && p.number("START_TIME", 1) == 30;
}

// A closed depression: the cell nearest the watershed's middle whose four
// neighbours are in it, lowered 1.5 m below the lowest of them. No
// infiltration card takes the water it holds: its standing water stops
// changing, and the event must end.
[[maybe_unused]] const bool zel_pit = card_case(
    "zel_pit",
    "a ZEL event call on land with a closed depression that holds part of a one-hour storm for good (no "
    "infiltration)",
    {"minimal"}, starts_at_the_storm, [](project& p) {
      // A copy to be changed; the project keeps its elevations until the map is written back
      // below.
      grid elev = p.map("ELEVATION");
      const grid mask = p.map("WATERSHED_MASK");
      const int out_row = static_cast<int>(p.number("OUTROW")), out_col = static_cast<int>(p.number("OUTCOL"));
      // Rows count from 1, so the middle of 10 rows is 5.5, between rows 5 and 6.
      const double mid_row = (mask.rows + 1) / 2.0, mid_col = (mask.cols + 1) / 2.0;
      // Keeps row 0 until a cell qualifies, which is how the search reports that it found none.
      cell pit;
      double best = INFINITY;
      for (const cell& c : watershed_cells(p)) {
        // The outlet must stay as it is: a pit there would hold back the flow that the event's end
        // test watches.
        if (c.row == out_row && c.col == out_col) continue;
        bool enclosed = true;
        // The test for being inside the grid comes before the look at the mask, and the && stops
        // there for a neighbour beyond the edge, so the mask is not read outside its rows and
        // columns.
        for (const auto& [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
          enclosed = enclosed && mask.inside(c.row + dr, c.col + dc) && mask.at(c.row + dr, c.col + dc) != 0.0;
        // Distance in cells, not in metres; only the comparison matters.
        const double d = std::hypot(c.row - mid_row, c.col - mid_col);
        // A tie goes to the cell met first, from north to south and west to east: in a full grid
        // of 10 by 10 the four central cells are equally near and (5,5) is taken.
        if (enclosed && d < best) {
          best = d;
          pit = c;
        }
      }
      if (pit.row == 0) throw not_fit("no cell with four neighbours in the watershed");
      // The four neighbours' elevations decide, not the cell's own. Neighbours at 10.2, 10.0, 10.4
      // and 10.3 put the pit at 8.5, so water has to stand 1.5 m deep before it can leave over the
      // lowest side.
      double lowest = INFINITY;
      for (const auto& [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
        lowest = std::min(lowest, elev.at(pit.row + dr, pit.col + dc));
      elev.at(pit.row, pit.col) = lowest - 1.5;
      // Stored under the name the ELEVATION card already has: the changed text takes the place of
      // the example's map when the project is read, and the card needs no edit.
      p.write(p.value("ELEVATION"), elev.text(false, 3));
      // Three lines over one hour, as zel_event_call requires, starting at the minute the base was
      // tested for.
      zel_event_call(p, "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 00 10.0\nGAGES 2004 07 15 14 30 10.0\n");
    });

// A steady inflow at the channel's head that a withdrawal downstream takes
// whole (the withdrawal of chan_pointsource, ten times the inflow, for the
// whole run), under a drizzle that never brings the outlet to the cutoff:
// the inflow's node stays above the cutoff with nothing left to reach the
// outlet, and the event must end once the channel's flows stop changing.
[[maybe_unused]] const bool zel_source_withdrawn = card_case(
    "zel_source_withdrawn",
    "a ZEL event call under a drizzle with a steady channel inflow that a withdrawal downstream takes whole",
    {"basin"}, [](const project& p) { return starts_at_the_storm(p) && p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // Sets up the inflow, the withdrawal and the series card; only the contents of its series
      // file are replaced below.
      apply_modifier(p, "chan_pointsource");
      // Both series cover 13:30 to 16:30, three hours from the run's start.
      const std::string start = "2004 7 15 13 30 ", end = "2004 7 15 16 30 ";
      // Each series has the same value at both ends and is therefore steady. The withdrawal is
      // negative, -5.0 against 0.5. The names om_point_in and om_point_out link the series to
      // their users and have to stay.
      p.write(p.value("TIME_SERIES_FILE"),
              "Steady inflow into a channel node, m3/s.\nWADRO_TS\nom_point_in\nABSOLUTE\n" + start + "0.5\n" + end +
                  "0.5\nEND_TS\nWithdrawal of ten times the inflow (negative), m3/s.\nWADRO_TS\nom_point_out\n"
                  "ABSOLUTE\n" +
                  start + "-5.0\n" + end + "-5.0\nEND_TS\n");
      // A far weaker storm than in zel_pit: one line of 1.0 where that has two of 10.0. More rain
      // could raise the outlet above the cutoff, and the case would no longer test what it is for.
      zel_event_call(p, "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 30 1.0\nGAGES 2004 07 15 15 30 0.0\n");
    });

// ---------------------------------------------------------------------------
// XY boundary inputs and outputs

// Two hours around the run's start, as the series lines write them.
std::pair<std::string, std::string> hours_around(const project& p) {
  if (!p.has("START_DATE")) throw not_fit("no START_DATE");
  const long y = std::lround(p.number("START_DATE", 0)), mo = std::lround(p.number("START_DATE", 1)),
             d = std::lround(p.number("START_DATE", 2));
  // Only the hour is taken, so 13:30 counts as 13:00. An absent START_TIME counts as midnight.
  const long h = p.has("START_TIME") ? std::lround(p.number("START_TIME", 0)) : 0;
  const long start = matrix::minutes_of(y, mo, d, h, 0);
  // The order of the two arguments matters: std::max gives back its first when the second is NaN,
  // so a project without TOT_TIME gets 60. The 120 minutes on top more than make up for the
  // minutes dropped from the start. For 13:30 and 180 minutes the window runs from 12:00 to 18:00,
  // and the run ends at 16:30.
  const long span = std::lround(std::max(60.0, p.number("TOT_TIME"))) + 120;
  return {matrix::date_text(start - 60), matrix::date_text(start + span)};
}

[[maybe_unused]] const bool xy_ovdep =
    card_case("xy_ovdep", "XYBDYINPUT_OVDEP: the middle cell held at 2 cm of water by a nested run's boundary series",
              {"minimal"}, always, [](project& p) {
                // Both times lie outside the run, so the series covers it from the first step to
                // the last.
                const auto [from, to] = hours_around(p);
                const cell c = two_cells(p).front();
                // The column's heading is the cell's number among the watershed's cells, not its
                // row and column. Equal values at both times hold the depth at 0.02 m throughout.
                p.write("om_xy_ovdep.txt", "XY_OV_DEPTH\n1\nDATE TIME " + std::to_string(c.number) + "\n" + from +
                                               " 0.02\n" + to + " 0.02\nEND_TS\n");
                p.set("XYBDYINPUT_OVDEP", "om_xy_ovdep.txt");
              });

// The interpolated input sets the overland boundary cells of type 8 (an
// OVERLAND_BOUNDARY block) from the points near them.
[[maybe_unused]] const bool xy_ovdep_interp = card_case(
    "xy_ovdep_interp",
    "XYBDYINPUT_OVDEPTHINTERP: an OVERLAND_BOUNDARY cell of type 8 held at 2 cm by the point at its centre",
    {"erosion"}, [](const project& p) { return p.has("MAPPING_TABLE") && !p.has("OV_BOUNDARY"); },
    [](project& p) {
      const auto [from, to] = hours_around(p);
      const cell c = two_cells(p).front();
      // Id 1 everywhere means no boundary; the single cell set to 2 below gets the row with type
      // 8.
      grid ids = p.map("WATERSHED_MASK").filled(1.0);
      ids.at(c.row, c.col) = 2.0;
      p.write("om_xy_boundary.idx", ids.text(true));
      // As with the flow blocks, the table has to use the returned name, which could be that of a
      // line already there.
      const std::string name = p.add_index_map("om_xy_boundary.idx", "om xy boundary");
      // NUM_IDS must match the two rows. Each row gives a type and a value: 0 for no boundary, and
      // 8 for the cell whose depth comes from the series, with its own value left at 0.
      p.append_table("OVERLAND_BOUNDARY \"" + name + "\"\nNUM_IDS 2\nID DESCRIPTION TYPE VALUE\n" +
                     table_row(1, "No boundary", "0 0") + table_row(2, "Nested run's boundary", "8 0"));
      p.set("OV_BOUNDARY");
      // The same cell gives the boundary and the point, so the point lies at the centre of the one
      // cell that needs a value.
      const auto [x, y] = centre(p, c);
      // Unlike the plain form in xy_ovdep, the point is given by its coordinates and not by a cell
      // number.
      p.write("om_xy_ovdep.txt", "XY_OV_DEPTH_INTERP\n1\nX COORD " + fmt(x, 2) + "\nY COORD " + fmt(y, 2) + "\n" +
                                     from + " 0.02\n" + to + " 0.02\nEND_TS\n");
      p.set("XYBDYINPUT_OVDEPTHINTERP", "om_xy_ovdep.txt");
    });

// The head at the middle cell held where the initial water table stands.
std::pair<cell, double> held_head(const project& p) {
  // Without the map there is no head to hold, and the case is given up as one that does not fit.
  if (!p.has("WATER_TABLE")) throw not_fit("no WATER_TABLE map");
  // Cell and head are returned together, so a caller cannot pair the head of one cell with the
  // number or centre of another.
  const cell c = two_cells(p).front();
  return {c, p.map("WATER_TABLE").at(c.row, c.col)};
}

[[maybe_unused]] const bool xy_gwhead = card_case(
    "xy_gwhead", "XYBDYINPUT_GWHEAD: the head of the middle cell held at its initial water table", {"groundwater"},
    [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) {
      const auto [from, to] = hours_around(p);
      const auto [c, head] = held_head(p);
      // The head is an elevation and not a depth, written to three decimals at both times. Holding
      // it at the initial table means the boundary by itself starts no sudden change.
      p.write("om_xy_gwhead.txt", "XY_GW_HEAD\n1\nDATE TIME " + std::to_string(c.number) + "\n" + from + " " +
                                      fmt(head, 3) + "\n" + to + " " + fmt(head, 3) + "\nEND_TS\n");
      p.set("XYBDYINPUT_GWHEAD", "om_xy_gwhead.txt");
    });

[[maybe_unused]] const bool xy_gwhead_interp = card_case(
    "xy_gwhead_interp",
    "XYBDYINPUT_GWHEADINTERP: a groundwater boundary cell of type 8 held at its initial water table by the point at "
    "its centre",
    {"groundwater"}, [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) {
      const auto [from, to] = hours_around(p);
      const auto [c, head] = held_head(p);
      // The point is the centre of the same cell that is turned into type 8 below.
      const auto [x, y] = centre(p, c);
      // The interpolated input sets the groundwater boundary cells of type 8.
      grid types = p.map("GW_BOUNDFILE");
      // Only this cell changes its type; the rest of the base's boundary map is kept, because it
      // is read first and then edited.
      types.at(c.row, c.col) = 8.0;
      p.write("om_gwbound.idx", types.text(true));
      // Pointed to the new map only after the old one was read through this same card above.
      p.set("GW_BOUNDFILE", "om_gwbound.idx");
      p.write("om_xy_gwhead.txt", "XY_GW_HEAD_INTERP\n1\nX COORD " + fmt(x, 2) + "\nY COORD " + fmt(y, 2) + "\n" +
                                      from + " " + fmt(head, 3) + "\n" + to + " " + fmt(head, 3) + "\nEND_TS\n");
      p.set("XYBDYINPUT_GWHEADINTERP", "om_xy_gwhead.txt");
    });

// The first stream cell's centre: where a nested run takes its inflow.
std::pair<double, double> first_stream_point(const project& p) {
  const std::vector<std::pair<int, int>> stream = p.stream_cells();
  // Also reached when the project has no grid-stream file, since stream_cells is then empty.
  if (stream.empty()) throw not_fit("no stream cells");
  // The number stays 0 because centre looks only at the row and column.
  return centre(p, {stream.front().first, stream.front().second, 0});
}

[[maybe_unused]] const bool xy_stflow = card_case(
    "xy_stflow", "XYBDYINPUT_STFLOW: 0.5 m3/s into the channel at its first stream cell", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // The window reaches past both ends of the run, so the 0.5 m3/s flows during all of it.
      const auto [from, to] = hours_around(p);
      const auto [x, y] = first_stream_point(p);
      // The inflow's place is given by coordinates alone; they are a cell centre, so rounding to
      // two decimals does not take the point out of its stream cell.
      p.write("om_xy_stflow.txt", "XY_STREAM_HYDROGRAPHS\n1\nX " + fmt(x, 2) + "\nY " + fmt(y, 2) + "\n" + from +
                                      " 0.5\n" + to + " 0.5\nEND_TS\n");
      p.set("XYBDYINPUT_STFLOW", "om_xy_stflow.txt");
    });

// Fits only a base without a TIME_SERIES_FILE, because the card set below would replace the base's
// series.
[[maybe_unused]] const bool xy_sttimeseries = card_case(
    "xy_sttimeseries", "XYBDYINPUT_STTIMESERIES: a series of the TIME_SERIES_FILE into node 1 of link 1", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT") && !p.has("TIME_SERIES_FILE"); },
    [](project& p) {
      // RELATIVE times count from the run's start as year, month, day, hour and minute: nothing at
      // 0, 0.5 after 30 minutes and nothing again after 2 hours. No date is needed, so
      // hours_around is not used here.
      p.write("om_series.ts", "WADRO_TS\nom_inflow\nRELATIVE\n0 0 0 0 0 0.0\n0 0 0 0 30 0.5\n0 0 0 2 0 0.0\nEND_TS\n");
      p.set("TIME_SERIES_FILE", "om_series.ts");
      // The name om_inflow must be the one in the series file; it is all that links the two files.
      p.write("om_xy_st.txt", "WADRO_XY_ST_BDY_TS\nWADRO_TS\nLINKNODE 1 1\nTIMESERIES om_inflow\nEND_TS\n");
      p.set("XYBDYINPUT_STTIMESERIES", "om_xy_st.txt");
    });

// The points of the outputs: the middle cell's centre by a points file, or
// the edge cells of a mask (the stream flow is written for a mask's points
// only).
const bool xy_outputs = card_case(
    "xy_outputs", "XYBDYOUTPUT_PTS: the overland depth and head at a point, for a nested run", {"groundwater"},
    [](const project& p) { return p.has("GW_SIMULATION"); },
    [](project& p) {
      const auto [x, y] = centre(p, two_cells(p).front());
      // A count of one, then the point's coordinates and a final 1.
      p.write("om_xy_points.txt", "1\n" + fmt(x, 2) + " " + fmt(y, 2) + " 1\n");
      set_cards(p, {{"XYBDYOUTPUT_PTS", "om_xy_points.txt"},
                    {"XYBDYOUTPUT_OVDEP", "om_xy_ovdep.out"},
                    {"XYBDYOUTPUT_GWHEAD", "om_xy_gwhead.out"}});
    });

const bool xy_outputs_mask = card_case(
    "xy_outputs_mask", "XYBDYOUTPUT_MASK: the overland depth and stream flow at the edge cells of a mask", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // A copy of the watershed mask, with its values written as whole numbers, so the edge cells
      // are those of the watershed itself.
      p.write("om_xy_mask.idx", p.map("WATERSHED_MASK").text(true));
      set_cards(p, {{"XYBDYOUTPUT_MASK", "om_xy_mask.idx"},
                    {"XYBDYOUTPUT_OVDEP", "om_xy_ovdep.out"},
                    {"XYBDYOUTPUT_STFLOW", "om_xy_stflow.out"}});
    });

// ---------------------------------------------------------------------------
// Replacement keys: the roughness read from the second line of a values file.

[[maybe_unused]] const bool replace_keys =
    card_case("replace_keys", "REPLACE_PARAMS, REPLACE_LINE 2 and REPLACE_VALS: MANNING_N given as a key", {"strip"},
              always, [](project& p) {
                // Must be read before the card is overwritten with the key at the end.
                const std::string manning = p.value("MANNING_N");
                if (manning.empty()) throw not_fit("no MANNING_N");
                p.write("om_keys.txt", "1\n[manning] \"%lf\"\n");
                // The second line holds the base's own roughness and the first a different value.
                // REPLACE_LINE 2 has to pick the second, so the run should match the base; taking
                // the first line would give a roughness of 0.100.
                p.write("om_values.txt", "0.100\n" + manning + "\n");
                // Each call inserts right after the first line, so the last call ends up on top:
                // the project reads REPLACE_PARAMS, REPLACE_LINE, REPLACE_VALS. They must stand
                // before MANNING_N, the line they act on.
                put_first(p, "REPLACE_VALS om_values.txt");
                put_first(p, "REPLACE_LINE 2");
                put_first(p, "REPLACE_PARAMS om_keys.txt");
                // The key must match the one in om_keys.txt, brackets included.
                p.set("MANNING_N", "[manning]");
              });

// ---------------------------------------------------------------------------
// The stream mapping table, the soil constituents' other cards, the
// aquifer's exchange at channel nodes, strict Julian dates, a channel hot
// start.

// The channels' roughness from a stream mapping table over a stream map
// that gives every link id 1.
[[maybe_unused]] const bool st_mapping_table = card_case(
    "st_mapping_table", "ST_MAPPING_TABLE: the channels' Manning n (0.035) from a stream map and its ROUGHNESS block",
    {"basin"}, [](const project& p) { return p.has("CHANNEL_INPUT") && !p.has("ST_MAPPING_TABLE"); },
    [](project& p) {
      // Stays 0 when the channel file has no LINKS line or no number after the word, and the case
      // is then given up below.
      int links = 0;
      for (const std::string& line : split_lines(p.read(p.value("CHANNEL_INPUT")))) {
        // Splitting by blanks lets the line be indented in any way, but the word must be LINKS in
        // capitals.
        std::istringstream words(line);
        std::string word;
        if (words >> word && word == "LINKS") words >> links;
      }
      if (links < 1) throw not_fit("no LINKS line in the channel input file");
      // One id for each link: three links give "1 1 1 ". The count written beside them comes from
      // the same variable.
      std::string ids;
      for (int l = 0; l < links; ++l) ids += "1 ";
      p.write("om_links.smap", "STREAM_MAP\nLINKS " + std::to_string(links) + "\n" + ids + "\n");
      // The name "links" joins the two parts: the index map is declared under it and the ROUGHNESS
      // block refers to it. One table row is enough, as all links have id 1.
      p.write("om_stream.cmt",
              "WADRO_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP om_links.smap \"links\"\nROUGHNESS \"links\"\n"
              "NUM_IDS 1\nID DESCRIPTION MANNING_N\n" +
                  table_row(1, "Every link", "0.035"));
      p.set("ST_MAPPING_TABLE", "om_stream.cmt");
    });

[[maybe_unused]] const bool soil_contam = card_case(
    "soil_contam", "SOIL_CONTAM: the soil constituents by the other name of SOIL_CON_TRANS", {"nutrients"},
    [](const project& p) { return p.has("SOIL_CON_TRANS"); },
    [](project& p) {
      // The usual card goes away, so the constituents in the soil depend on the other name alone.
      p.remove("SOIL_CON_TRANS");
      p.set("SOIL_CONTAM");
    });

[[maybe_unused]] const bool soil_static_conc = card_case(
    "soil_static_conc", "SOIL_STATIC_CONC: the soil constituents' concentrations held fixed", {"nutrients"},
    [](const project& p) { return p.has("SOIL_CON_TRANS"); }, [](project& p) { p.set("SOIL_STATIC_CONC"); });

// Groundwater under the channels, its exchange written at node 1 of link 1.
[[maybe_unused]] const bool gwflux_location = card_case(
    "gwflux_location", "the aquifer's exchange with the channel at node 1 of link 1 (IN/OUT_GWFLUX_LOCATION)",
    {"basin"}, [](const project& p) { return p.has("CHANNEL_INPUT"); },
    [](project& p) {
      // Puts the aquifer under the channels first; without it there would be no exchange to write.
      apply_modifier(p, "gw_add_stream");
      // A count of one, then link 1 and node 1, in the layout of the other node lists.
      p.write("om_gwflux_nodes.txt", "1\n1 1\n");
      p.set("IN_GWFLUX_LOCATION", "om_gwflux_nodes.txt");
      p.set("OUT_GWFLUX_LOCATION", "om_gwflux_nodes.out");
    });

[[maybe_unused]] const bool strict_julian =
    card_case("strict_julian", "STRICT_JULIAN_DATE: the outlet hydrograph's times as Julian days", {"minimal"}, always,
              [](project& p) { p.set("STRICT_JULIAN_DATE"); });

// The channels start 5 cm deep at every node: a channel hot start written
// from the channel input file's node elevations, read by the explicit
// scheme's card. The routing's nodes lie between the file's nodes (a link
// of n nodes routes n - 1), their beds midway.
[[maybe_unused]] const bool explic_hotstart = card_case(
    "explic_hotstart", "EXPLIC_HOTSTART: the channels start 5 cm deep at every node, from a hot-start file", {"basin"},
    [](const project& p) { return p.has("CHANNEL_INPUT") && !p.has("READ_CHAN_HOTSTART"); },
    [](project& p) {
      // Ordered by link number, so the hot start lists the links in rising order whatever their
      // order in the channel file.
      std::map<int, std::vector<double>> beds;  // link -> the file's node elevations in order
      // Zero means that no LINK line has come yet; an ELEV line before the first one is ignored.
      int link = 0;
      for (const std::string& line : split_lines(p.read(p.value("CHANNEL_INPUT")))) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        // Such a link has no plain row of nodes from which beds midway could be made, so the whole
        // case is refused and not just that link.
        if (word == "LAKE" || word == "STRUCTURE" || word == "RESERVOIR") throw not_fit("a link that is not a channel");
        // All ELEV lines that follow belong to this link until the next LINK line, so their order
        // in the file is the order of the nodes.
        if (word == "LINK") words >> link;
        double elev = 0.0;
        if (word == "ELEV" && words >> elev && link > 0) beds[link].push_back(elev);
      }
      std::string stages, flows;
      for (const auto& [l, elevs] : beds)
        for (std::size_t j = 0; j + 1 < elevs.size(); ++j) {
          // Node number and link, counted from 1. A link with elevations at four nodes gives the
          // routing nodes 1 to 3, and one with a single elevation gives none.
          const std::string at = std::to_string(j + 1) + " " + std::to_string(l) + " ";
          // The stage is a level, not a depth: the bed midway plus 5 cm. Elevations of 10.0 and
          // 9.8 give 9.9 + 0.05, written 9.9500.
          stages += at + fmt((elevs[j] + elevs[j + 1]) / 2.0 + 0.05, 4) + "\n";
          // One flow line for each stage line, under the same node and link, so the two files list
          // the same nodes. The water starts at rest.
          flows += at + "0.0\n";
        }
      if (stages.empty()) throw not_fit("no node elevations in the channel input file");
      // Stages and flows go to two files that differ only in extension, and the card below gives
      // their common name without one. Renaming calls for all three to change together.
      p.write("om_chan_start.dht", stages);
      p.write("om_chan_start.qht", flows);
      p.set("EXPLIC_HOTSTART", "om_chan_start");
    });

// Tile drains: the storm drains' pipes made leaky over an aquifer whose
// water table stands 0.8 m below the ground, above the pipes; the grid-pipe
// file puts each pipe under the cell its first node's NODE record names.
[[maybe_unused]] const bool tile_drains = card_case(
    "tile_drains",
    "leaky pipes (tile drains) taking groundwater in, their cells from a GRID_PIPE file; PIPE_TILE written",
    {"drains_longterm"}, [](const project& p) { return p.has("STORM_SEWER"); },
    [](project& p) {
      // Supplies the aquifer from which the leaky pipes take their water, and has to come before
      // the drains are changed.
      apply_modifier(p, "gw_add_gain");
      std::string network;
      // A cell may hold several pipes, from one superlink or more, so each keeps a list in the
      // order of the network file.
      std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> nodes_under;  // cell -> (superlink, node)
      // Both describe the superlink being read. Its number of pipes is needed to leave out the
      // last node: with three pipes the nodes are 1 to 4, and node 4 has no pipe below it.
      int superlink = 0, pipes = 0;
      for (const std::string& line : split_lines(p.read(p.value("STORM_SEWER")))) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        if (!w.empty() && w[0] == "SLINK" && w.size() >= 3) {
          // NODE lines carry no superlink number, so they are taken to belong to the SLINK line
          // before them.
          superlink = std::stoi(w[1]);
          pipes = std::stoi(w[2]);
        }
        // Node j of a superlink lies at the head of its pipe j: the last
        // node has no pipe below it.
        if (!w.empty() && w[0] == "NODE" && w.size() >= 8 && superlink > 0 && std::stoi(w[1]) <= pipes)
          nodes_under[{std::stoi(w[6]), std::stoi(w[7])}].emplace_back(superlink, std::stoi(w[1]));
        // Only a PIPE line of exactly ten words is rewritten, since its last two are replaced by
        // position. The words are joined again with single blanks, so the original column spacing
        // of such a line is lost.
        if (!w.empty() && w[0] == "PIPE" && w.size() == 10) {
          w[8] = "0.5";   // conductivity, cm/h
          w[9] = "20.0";  // drain spacing, m
          std::string leaky;
          for (const std::string& word : w) leaky += (leaky.empty() ? "" : " ") + word;
          network += leaky + "\n";
          continue;
        }
        // Every other line is copied as it stands, so the network differs from the base's in the
        // pipes' two values alone.
        network += line + "\n";
      }
      // Without a node in any cell no pipe could take water in, and the case would run without
      // testing anything.
      if (nodes_under.empty()) throw not_fit("no pipe nodes");
      const std::vector<cell> cells = watershed_cells(p);
      // The count is that of all watershed cells, because each gets a record below, even one with
      // no pipe under it.
      std::string grid_pipe = "GRIDPIPEFILE\nPIPECELLS " + std::to_string(cells.size()) + "\n";
      for (const cell& c : cells) {
        // The search goes from the watershed's cells to the pipes, so a node outside the watershed
        // gets no record.
        const auto found = nodes_under.find({c.row, c.col});
        // A cell without pipes has no entry to look into; the count of 0 also keeps the loop below
        // from touching it.
        const std::size_t m = found == nodes_under.end() ? 0 : found->second.size();
        grid_pipe +=
            "CELLIJ " + std::to_string(c.row) + " " + std::to_string(c.col) + "\nNUMPIPES " + std::to_string(m) + "\n";
        // One SPIPE line for each pipe, giving its superlink, its number there and 1.0. A cell
        // with two pipes has NUMPIPES 2 and two such lines.
        for (std::size_t k = 0; k < m; ++k)
          grid_pipe += "SPIPE " + std::to_string(found->second[k].first) + " " +
                       std::to_string(found->second[k].second) + " 1.0\n";
      }
      // The changed network gets a name of its own, and the card is moved to it only now that the
      // base's network has been read through it.
      p.write("om_network.net", network);
      p.set("STORM_SEWER", "om_network.net");
      p.write("om_tiles.gpi", grid_pipe);
      p.set("GRID_PIPE", "om_tiles.gpi");
      p.set("PIPE_TILE", "om_tile.out");
    });

}  // namespace
