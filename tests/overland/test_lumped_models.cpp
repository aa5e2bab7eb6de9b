// The lumped models: the Sacramento file and its hourly accounting, the
// conceptual groundwater file and its two reservoirs, and the multiple-flow
// passes that give the topographic index and the upslope area.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "input/grid_map.h"
#include "input/lumped_files.h"
#include "overland/lumped_inputs.h"
#include "overland/lumped_models.h"
#include "overland/overland_steps.h"
#include "run/clock.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double hour = 1.0 / 24.0;

// Standard output and standard error of body.
struct printed {
  std::string out;
  std::string err;
};
template <class F>
printed printed_by(F&& body) {
  testing::internal::CaptureStderr();
  printed p;
  p.out = stdout_of(body);
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

// rows x cols cells of dx metres, all in the watershed, at the elevations
// given row by row.
std::unique_ptr<model> grid(int rows, int cols, double dx, const std::vector<double>& z) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = rows;
  m->cols = m->grid_cols = cols;
  m->grid_size = dx;
  m->num_cells = rows * cols;
  m->mask.assign(mask_elements(rows, cols), 0);
  m->elev.assign(static_cast<std::size_t>(rows * cols) + 1, 0.0);
  int k = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      m->mask[mask_index(r, c, cols)] = ++k;
      m->elev[static_cast<std::size_t>(k)] = z[static_cast<std::size_t>(k - 1)];
    }
  }
  m->step_days = 1.1574074074074074e-7;
  m->current_time = 2453000.0;
  m->sac.area = m->num_cells * dx * dx;
  return m;
}

// text with each `from` replaced by its `to`.
std::string replaced(std::string text, std::initializer_list<std::pair<const char*, const char*>> changes) {
  for (const auto& [from, to] : changes) text.replace(text.find(from), std::string(from).size(), to);
  return text;
}

class Lumped : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
  temp_dir dir_{true};
};

printed read_congw(model& m, const std::string& text);

// ---------------------------------------------------------------------------
// Sacramento

// Only primary baseflow moves: lower tension water full, every other store
// empty, no input and no evapotranspiration.
const char* const baseflow_cards =
    "uztwm 50\nuzfwm 50\nuzk 0.3\nzperc 2\nrexp 1.5\nlztwm 100\nlzfsm 100\nlzfpm 200\nlzsk 0.1\n"
    "lzpk 0.02\npfree 0.1\nsaved 0\nuztwc 0\nuzfwc 0\nlztwc 1\nlzfsc 0\nlzfpc 0.25\n";

std::string sacramento_file(const std::string& cards) {
  return "WADRO_SACRAMENTO parameters\nnum_basins 1\nbasin 1\n" + cards;
}

// Reads `text` as the Sacramento file of a one-cell model of 100 m cells.
printed read_sacramento(model& m, const std::string& text) {
  write_file("sac.txt", text);
  m.sacramento_on = 1;
  m.sacramento = "sac.txt";
  return printed_by([&] { open_sacramento_file(m); });
}

// Due every hour from now.
void start_sacramento_clock(model& m) {
  m.sac_timestep_days = hour;
  m.sac_next_time = m.current_time;
}

TEST_F(Lumped, SacramentoPrimaryBaseflowDrainsAtItsRate) {
  auto m = grid(1, 1, 100.0, {0.0});
  read_sacramento(*m, sacramento_file(baseflow_cards));
  ASSERT_FALSE(global_error.fatal);
  const sacramento_params& s = m->sac;
  EXPECT_EQ(s.initial, (std::array<double, 5>{0.0, 0.0, 100.0, 50.0, 0.0}));
  EXPECT_DOUBLE_EQ(s.pbase, 0.02 * 200.0 + 0.1 * 100.0);
  EXPECT_EQ(s.num_basins, 1);
  start_sacramento_clock(*m);
  for (int step = 0; step < 40; ++step) {
    sacramento_step(*m);
    sacramento_step(*m);  // not due again within the hour
    m->current_time = m->sac_next_time;
  }
  EXPECT_EQ(s.calls, 40);
  EXPECT_NEAR(s.lzfpc, 50.0 * std::pow(0.98, 40), 1e-9);
  EXPECT_NEAR(s.lzfpc, 22.285, 5e-4);
  EXPECT_NEAR(s.chan_inflow_total, 27.715, 5e-4);
  EXPECT_NEAR(s.lzfpc + s.chan_inflow_total, 50.0, 1e-9);
  EXPECT_LT(std::fabs(s.balance), 1e-9);
  EXPECT_DOUBLE_EQ(s.initial_total, 150.0);
  EXPECT_DOUBLE_EQ(s.lztwc, 100.0);
  // The last hour's inflow as a discharge over the 10,000 m2.
  EXPECT_NEAR(s.sac_chan_rate, s.chan_inflow * 10000.0 / 1000.0 / 3600.0, 1e-15);
  EXPECT_NEAR(s.chan_inflow, 0.02 * 50.0 * std::pow(0.98, 39), 1e-12);
}

// Contents outside 0..1 and rates above 1 are repaired with their warnings
// (all upper checks first); saved above the primary content takes it.
// A whole number written as a real is the same whole number:
// "num_basins 1.0" as a spreadsheet writes it; "1.5" is still refused.
TEST_F(Lumped, SacramentoTakesAWholeNumberWrittenAsAReal) {
  for (const char* written : {"1.0", "1e0"}) {
    SCOPED_TRACE(written);
    auto m = grid(1, 1, 100.0, {0.0});
    read_sacramento(*m, std::string("WADRO_SACRAMENTO parameters\nnum_basins ") + written + "\nbasin 1\n" +
                            baseflow_cards);
    EXPECT_FALSE(global_error.fatal);
    EXPECT_EQ(m->sac.num_basins, 1);
    global_error = error_record{};
  }
  auto m = grid(1, 1, 100.0, {0.0});
  read_sacramento(*m, std::string("WADRO_SACRAMENTO parameters\nnum_basins 1.5\nbasin 1\n") + baseflow_cards);
  EXPECT_TRUE(global_error.fatal);
  global_error = error_record{};
}

TEST_F(Lumped, SacramentoRepairsContentsRatesAndSaved) {
  auto m = grid(1, 1, 100.0, {0.0});
  const std::string cards = replaced(baseflow_cards, {{"uztwc 0", "uztwc 1.5"},
                                                     {"uzfwc 0", "uzfwc -0.2"},
                                                     {"lzfsc 0", "lzfsc 1.5"},
                                                     {"uzk 0.3", "uzk 1.5"},
                                                     {"saved 0", "saved 80"}});
  const printed p = read_sacramento(*m, sacramento_file(cards));
  ASSERT_FALSE(global_error.fatal);
  EXPECT_EQ(p.err,
            "WARNING:uztwc changed!\nWARNING:lzfsc changed!\nWARNING:uzfwc changed!\nWARNING:uzk changed!\n"
            "WARNING:saved changed!\n");
  EXPECT_DOUBLE_EQ(m->sac.uztwc, 0.99 * 50.0);
  EXPECT_DOUBLE_EQ(m->sac.uzfwc, 0.01 * 50.0);
  EXPECT_DOUBLE_EQ(m->sac.lzfsc, 0.99 * 100.0);
  EXPECT_DOUBLE_EQ(m->sac.uzk, 0.5);
  EXPECT_DOUBLE_EQ(m->sac.saved, 50.0);
}

struct bad_file {
  const char* what;
  std::string text;
  const char* out;  // expected on standard output ("" for none)
  const char* err;  // expected on standard error ("" for none)
};

// Each file is refused: code 4000 with its lines on standard output and
// standard error (nothing on standard error when none is expected).
template <std::size_t N>
void expect_refused(const bad_file (&cases)[N], printed (*read)(model&, const std::string&)) {
  for (const bad_file& c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    auto m = grid(1, 1, 100.0, {0.0});
    const printed p = read(*m, c.text);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(p.out.find(c.out), std::string::npos) << p.out;
    EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
    if (*c.err == '\0') {
      EXPECT_EQ(p.err, "");
    }
  }
}

TEST_F(Lumped, SacramentoBadFilesStopWithTheirMessages) {
  std::string cards = baseflow_cards;
  const std::string ten = cards.substr(0, cards.find("pfree"));  // uztwm .. lzpk
  const std::string twice = "uztwm 40\n" + cards.substr(0, cards.find("lzfpc"));
  const std::string no_room = replaced(cards, {{"lzfsm 100", "lzfsm 0"}});
  const bad_file cases[] = {
      {"header", "WADRO_SACRAMENT\n" + cards, "",
       "The specified Sacramento model input parameter file does not\n"
       "have the proper header: WADRO_SACRAMENTO \nProgram terminated in read_sacramento\n"},
      {"lower-case header", "wadro_sacramento\n" + cards, "", "have the proper header"},
      {"card twice", sacramento_file(twice), "",
       "Duplicate cards read in Sacramento parameter file.\nThere should be only 21 different cards in the file\n"
       "with no duplicates.\nProgram terminated in read_sacramento\n"},
      {"card twice, 16 cards", sacramento_file(twice.substr(0, twice.find("lzfsc"))),
       "Only 16 parameters read.\n", ""},
      {"ten cards", sacramento_file(ten),
       "Premature end-of-file in the Sacramento parameter input file.\n"
       "The channel input file does not contain all the required parameters.\n"
       "The file should contain 21 parameters.  Only 10 parameters read.\n"
       "Program terminated in read_sacramento_input.\n",
       ""},
      {"no supplementary room", sacramento_file(no_room), "", "capacity lzfsm must be above 0"},
  };
  expect_refused(cases, read_sacramento);
}

sacramento_params wet_stores() {
  sacramento_params s;
  s.uztwm = 50.0;
  s.uzfwm = 40.0;
  s.uzk = 0.3;
  s.zperc = 40.0;
  s.rexp = 2.0;
  s.lztwm = 120.0;
  s.lzfsm = 25.0;
  s.lzfpm = 60.0;
  s.lzsk = 0.05;
  s.lzpk = 0.01;
  s.pfree = 0.3;
  s.saved = 5.0;
  s.uztwc = 20.0;
  s.uzfwc = 10.0;
  s.lztwc = 60.0;
  s.lzfsc = 10.0;
  s.lzfpc = 30.0;
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  return s;
}

double contents(const sacramento_params& s) { return s.uztwc + s.uzfwc + s.lztwc + s.lzfsc + s.lzfpc; }

// Storms and dry hours: every interval keeps the water (its error stays at
// rounding), and no store leaves its range.
TEST(SacramentoInterval, StormsAndDryHoursKeepTheWater) {
  sacramento_params s = wet_stores();
  const double inputs[] = {0.0, 3.0, 25.0, 80.0, 0.004, 0.0, 12.0, 0.0, 0.0, 40.0};
  const double before = contents(s);
  double in = 0.0;
  double out = 0.0;
  for (int hour_index = 0; hour_index < 200; ++hour_index) {
    const double input = inputs[hour_index % 10];
    double et = hour_index % 3 == 0 ? 0.4 : 0.0;
    sac_sma_step(s, et, input);
    in += input;
    out += et + s.chan_inflow;
    for (double c : {s.uztwc, s.uzfwc, s.lztwc, s.lzfsc, s.lzfpc}) ASSERT_GE(c, 0.0) << hour_index;
    ASSERT_LE(s.uztwc, s.uztwm + 1e-9);
    ASSERT_LE(s.uzfwc, s.uzfwm + 1e-9);
    ASSERT_LE(s.lztwc, s.lztwm + 1e-9);
    ASSERT_LE(s.lzfsc, s.lzfsm + 1e-9);
    ASSERT_LE(s.lzfpc, s.lzfpm + 1e-9);
  }
  EXPECT_LT(std::fabs(s.balance), 1e-9);
  EXPECT_NEAR(before + in - out, contents(s), 1e-9);
}

// Evapotranspiration takes upper tension water in proportion to its
// fullness; a demand beyond the store takes what there is, then free water.
TEST(SacramentoInterval, EvapotranspirationFromTheUpperZone) {
  sacramento_params s = wet_stores();
  s.uzfwc = 0.0;
  double et = 2.0;
  sac_sma_step(s, et, 0.0);
  EXPECT_NEAR(et, 2.0 * 20.0 / 50.0, 1e-12);

  s = wet_stores();
  s.uztwm = 1.0;
  s.uztwc = 0.5;
  et = 3.0;
  sac_sma_step(s, et, 0.0);
  EXPECT_NEAR(et, 3.0, 1e-12);  // 0.5 of tension water, 2.5 of free water
  EXPECT_LT(std::fabs(s.balance), 1e-12);
}

// The lower zone full: nothing percolates, the water runs off above, and
// nothing turns into NaN.
TEST(SacramentoInterval, FullLowerZoneTakesNoPercolation) {
  sacramento_params s = wet_stores();
  s.lztwc = s.lztwm;
  s.lzfsc = s.lzfsm;
  s.lzfpc = s.lzfpm;
  s.lzpk = s.lzsk = 0.0;
  s.uzfwc = 35.0;
  double et = 0.0;
  sac_sma_step(s, et, 30.0);
  for (double c : {s.uztwc, s.uzfwc, s.lztwc, s.lzfsc, s.lzfpc, s.chan_inflow, s.balance})
    EXPECT_TRUE(std::isfinite(c));
  EXPECT_DOUBLE_EQ(s.lztwc, s.lztwm);
  EXPECT_DOUBLE_EQ(s.lzfsc, s.lzfsm);
  EXPECT_DOUBLE_EQ(s.lzfpc, s.lzfpm);
  EXPECT_GT(s.chan_inflow, 0.0);
  EXPECT_LT(std::fabs(s.balance), 1e-9);
}

// The hourly step takes the infiltration since its last call (m summed over
// cells) as a depth over the watershed, and the weather's demand in cm.
TEST_F(Lumped, SacramentoStepTakesTheInfiltrationSinceItsLastCall) {
  auto m = grid(1, 4, 100.0, {0.0, 0.0, 0.0, 0.0});
  read_sacramento(*m, sacramento_file(baseflow_cards));
  start_sacramento_clock(*m);
  m->sac_inf_input = 0.008;  // 2 mm on each of 4 cells
  m->sac_et_demand = 0.01;
  sacramento_step(*m);
  EXPECT_DOUBLE_EQ(m->sac.input_total, 2.0);
  EXPECT_DOUBLE_EQ(m->sac.input_volume, 2.0 * 40000.0 / 1000.0);
  EXPECT_DOUBLE_EQ(m->sac.pet, 0.1);
  EXPECT_DOUBLE_EQ(m->sac.pet_total, 0.1);
  EXPECT_NEAR(m->sac.uztwc, 2.0, 1e-12);  // an empty store gives no evapotranspiration
  m->current_time = m->sac_next_time;
  sacramento_step(*m);
  EXPECT_DOUBLE_EQ(m->sac.input_total, 2.0);  // nothing new
  EXPECT_LT(std::fabs(m->sac.balance), 1e-12);
}

// The weather step stores the Sacramento demand as the land cells' mean;
// the end of an event leaves it as it is (no second division by the cell
// count).
TEST_F(Lumped, EventEndKeepsTheWeatherStepsMeanDemand) {
  for (const int cells : {4, 0}) {
    auto m = grid(1, 4, 10.0, {0.0, 0.0, 0.0, 0.0});
    m->num_cells = cells;
    m->sacramento_on = 1;
    m->event_over = 1;
    m->toolbox_run = 1;
    m->long_term = 1;
    m->sac_et_demand = 8.0;
    stdout_of([&] { finish_event(*m); });
    EXPECT_DOUBLE_EQ(m->sac_et_demand, 8.0);
  }
}

// ---------------------------------------------------------------------------
// Topographic index and upslope area

// A pit of 3 x 3 cells of 10 m: the rim at 1 m, the centre at 0.
TEST_F(Lumped, PitGathersItsRimAndFlatCellsTakeTheirIndex) {
  auto m = grid(3, 3, 10.0, {1, 1, 1, 1, 0, 1, 1, 1, 1});
  m->topo_index_on = 1;
  topodex(*m);
  ASSERT_FALSE(global_error.fatal);
  // Corners drain diagonally (weight 0.25 x 1 m), edges straight (0.5 x 1 m).
  EXPECT_NEAR(m->topo_dex[1], std::log(100.0 / 0.25), 1e-12);
  EXPECT_NEAR(m->topo_dex[2], std::log(100.0 / 0.5), 1e-12);
  const double s = (4.0 * (1.0 / 10.0) + 4.0 * (1.0 / (std::sqrt(2.0) * 10.0))) / 8.0;
  EXPECT_NEAR(m->topo_dex[5], std::log(900.0 / (2.0 * 10.0 * s)), 1e-12);

  m->upslope_area.assign(10, 0.0);
  produce_upslope_area(*m);
  EXPECT_NEAR(m->upslope_area[5], 900.0, 1e-9);
  EXPECT_NEAR(m->upslope_area[1], 100.0, 1e-12);
  EXPECT_EQ(read_file("upslope.out"),
            "north: 1000030.000000\nsouth: 1000000.000000\neast:  100030.000000\nwest:  100000.000000\n"
            "rows:  3\ncols:  3\n\n\n\n");

  auto flat = grid(3, 3, 10.0, std::vector<double>(9, 5.0));
  topodex(*flat);
  for (int c = 1; c <= 9; ++c) EXPECT_DOUBLE_EQ(flat->topo_dex[static_cast<std::size_t>(c)], 0.333) << c;
}

// A strip rising against the scan needs a pass per cell: 1000 pass, 1001 do
// not.
TEST_F(Lumped, PassLimitStopsTheIndex) {
  for (const int cells : {1000, 1001}) {
    global_error = error_record{};
    std::vector<double> z(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c) z[static_cast<std::size_t>(c)] = c;
    auto m = grid(1, cells, 10.0, z);
    const printed p = printed_by([&] { topodex(*m); });
    EXPECT_EQ(global_error.fatal, cells > 1000 ? 1 : 0);
    EXPECT_EQ(p.err.find("After 1000 iterative passes through the DEM to calculate\n") != std::string::npos,
              cells > 1000);
  }
}

// A drop larger than the area over the weights gives a negative index.
TEST_F(Lumped, NegativeIndexStopsTheRun) {
  auto m = grid(1, 2, 1.0, {10.0, 0.0});
  const printed p = printed_by([&] { topodex(*m); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(p.out.find("Warning: topodex routine has computed a negative topodex value\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Conceptual groundwater

std::string congw_file(const std::string& cards) { return "WADRO_CONCEPTUAL_GW\n" + cards; }

const char* const reservoir_cards =
    "slow_max 100\nfast_max 50\nslow_rate 0\nfast_rate 0\nslow_content 0.2\nfast_content 0.2\n"
    "underflow_percent 0.5\n";

printed read_congw(model& m, const std::string& text) {
  write_file("cgw.txt", text);
  m.conceptual_gw_on = 1;
  m.conceptual_gw = "cgw.txt";
  return printed_by([&] { open_conceptual_gw_file(m); });
}

TEST_F(Lumped, ReservoirsShareTheInputByTheirRoom) {
  auto m = grid(1, 1, 100.0, {0.0});
  read_congw(*m, congw_file(reservoir_cards));
  ASSERT_FALSE(global_error.fatal);
  congw_params& g = m->congw;
  EXPECT_DOUBLE_EQ(g.slow_content, 20.0);
  EXPECT_DOUBLE_EQ(g.fast_content, 10.0);
  EXPECT_DOUBLE_EQ(m->upslope_area[1], 10000.0);

  // 10 mm over the cell through the hourly step.
  m->congw_timestep_days = hour;
  m->congw_next_time = m->current_time;
  m->congw_inf_input = 0.01;
  const std::string out = stdout_of([&] { congw_step(*m); });
  EXPECT_NEAR(g.slow_content - 20.0, 20.0 / 3.0, 1e-12);
  EXPECT_NEAR(g.fast_content - 10.0, 10.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(g.congw_chan_rate, 0.0);
  EXPECT_NEAR(g.balance_error, 0.0, 1e-12);
  EXPECT_EQ(out, "congw_input 0.010000 \ncongw_qlat  0.000000 \n");

  // Draining only, then overfilling the slow reservoir.
  g.slow_rate = 0.1;
  g.fast_rate = 0.5;
  double slow = 0.0;
  double fast = 0.0;
  const double before_slow = g.slow_content;
  const double before_fast = g.fast_content;
  EXPECT_DOUBLE_EQ(congw_reservoirs(0.0, g, slow, fast), 0.1 * before_slow + 0.5 * before_fast);
  EXPECT_DOUBLE_EQ(g.slow_content, 0.9 * before_slow);
  g.slow_rate = g.fast_rate = 0.0;
  g.slow_content = 99.0;
  g.fast_content = 0.0;
  congw_reservoirs(10.0, g, slow, fast);
  EXPECT_DOUBLE_EQ(g.slow_content, 100.0);
  EXPECT_DOUBLE_EQ(g.fast_content, 9.0);

  // Both full: the slow reservoir takes nothing, nothing is NaN.
  g.slow_content = 100.0;
  g.fast_content = 50.0;
  congw_reservoirs(10.0, g, slow, fast);
  EXPECT_DOUBLE_EQ(g.slow_content, 100.0);
  EXPECT_DOUBLE_EQ(g.fast_content, 60.0);
}

TEST_F(Lumped, ConceptualFileRepairsAndRefusals) {
  {
    auto m = grid(1, 1, 100.0, {0.0});
    const std::string cards = replaced(reservoir_cards, {{"slow_max 100", "slow_max -5"},
                                                         {"fast_max 50", "fast_max -5"},
                                                         {"underflow_percent 0.5", "underflow_percent 3"}});
    const printed p = read_congw(*m, congw_file(cards));
    ASSERT_FALSE(global_error.fatal);
    EXPECT_EQ(p.err, "WARNING:slow_max changed!\nWARNING:fast_max changed!\nWARNING:underflow_percent changed!\n");
    EXPECT_DOUBLE_EQ(m->congw.slow_max, 10.0);
    EXPECT_DOUBLE_EQ(m->congw.fast_content, 2.0);
  }
  const std::string cards = reservoir_cards;
  const bad_file cases[] = {
      {"header", "WADRO_CONCEPTUAL\n" + cards, "",
       "The specified Sacramento model input parameter file does not\n"
       "have the proper header: WADRO_CONCEPTUAL_GW \nProgram terminated in read_conceptual_gw\n"},
      {"card twice", congw_file("slow_rate 1\n" + cards), "",
       "Duplicate cards read in Conceptual_GW parameter file.\nThere should be only 8 different cards in the file\n"
       "with no duplicates.\nProgram terminated in read_conceptual_gw\n"},
      {"five cards", congw_file(cards.substr(0, cards.find("fast_content"))),
       "Premature end-of-file in the Conceptual GW parameter input file.\n"
       "The channel input file does not contain all the required parameters.\n"
       "The file should contain 9 parameters.  Only 5 parameters read.\n"
       "Program terminated in read_conceptual_gw.\n",
       ""},
  };
  expect_refused(cases, read_congw);
}

TEST_F(Lumped, UnwritableUpslopeFileStopsTheRun) {
  std::filesystem::create_directory("upslope.out");
  auto m = grid(1, 1, 100.0, {0.0});
  const printed p = read_congw(*m, congw_file(reservoir_cards));
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(p.out.find("Can't open debug file in produce upslope area\n"), std::string::npos);
}

}  // namespace
