#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "output/event_summary.h"
#include "output/output_steps.h"
#include "output/summary_lines.h"
#include "run/clock.h"
#include "tests/output/quality_output_fixture.h"

namespace {

const std::string rule = "\n\n" + std::string(78, '-') + "\n";

class EventSummary : public testing::Test {
 protected:
  output_test_folder dir_;
};

TEST_F(EventSummary, EventWithoutRainPrintsItsNotes) {
  auto m = small_grid_model();
  m->dt = 30.0;
  m->event_start_date[0] = 2024;
  m->event_start_date[1] = 7;
  m->event_start_date[2] = 4;
  m->event_start_date[3] = 6;
  m->event_start_date[4] = 5;
  const std::string text = summary_of(*m, dir_, write_event_summary);
  EXPECT_EQ(text.rfind("         WADRO EVENT RUNOFF SIMULATION SUMMARY\n"
                       "            Event began on 07/04/2024 at 06:05\n",
                       0),
            0u);
  EXPECT_DOUBLE_EQ(m->event_mass_error, -1.0);
  const std::size_t created = text.find("Note: positive mass conservation error indicates mass was lost.\n");
  const std::size_t no_rain = text.find("Note: no rainfall was input.\n");
  ASSERT_NE(created, std::string::npos);
  ASSERT_NE(no_rain, std::string::npos);
  EXPECT_LT(created, no_rain);
  EXPECT_NE(text.find("mass conservation error:                         -100.000000 percent\n"), std::string::npos);
  EXPECT_NE(text.find("timestep                                    30.0 seconds\n"), std::string::npos);
  EXPECT_NE(text.find("volume of discharge:                              0.0\n"), std::string::npos);
  EXPECT_NE(text.find("initial volume of overland flow:" + std::string(6 + 13, ' ') + "0.0\n"), std::string::npos);
  EXPECT_EQ(text.find(rule), std::string::npos);
}

// The error is (in - out) / in: a positive figure is water the books lost
// (1000 m3 of rain, 900 accounted for: +10 percent, mass lost), a negative
// one water they gained. The note under the figure says which.
TEST_F(EventSummary, BalanceNoteAgreesWithTheSignOfTheError) {
  for (const double out : {900.0, 1100.0}) {
    auto m = small_grid_model();
    m->rain_volume = 1000.0;
    m->outlet_vol_event = out;
    const std::string text = summary_of(*m, dir_, write_event_summary);
    const bool lost = out < 1000.0;
    EXPECT_NEAR(m->event_mass_error, lost ? 0.1 : -0.1, 1e-12);
    EXPECT_NE(text.find("mass conservation error:                         " +
                        std::string(lost ? "10.000000" : "-10.000000") + " percent\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(lost ? "Note: positive mass conservation error indicates mass was lost.\n"
                             : "Note: negative mass conservation error indicates mass was gained.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("mass was created"), std::string::npos);
  }
}

TEST_F(EventSummary, SecondLongTermEventStartsWithTheRule) {
  auto m = small_grid_model();
  m->long_term = 1;
  m->events_done = 1;
  std::string first = summary_of(*m, dir_, write_event_summary);
  EXPECT_EQ(first.rfind("       WADRO LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT 1\n", 0), 0u);
  m->events_finished = 1;
  m->events_done = 2;
  std::string second = summary_of(*m, dir_, write_event_summary);
  EXPECT_EQ(second.rfind(rule + "       WADRO LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT 2\n", 0), 0u);
}

TEST_F(EventSummary, WarningsFollowTheErrorAndTheSurfaceShare) {
  auto m = small_grid_model();
  m->rain_volume = 1000.0;
  m->event_vol_surface_final = 10.0;  // 1 percent left on the surface
  m->outlet_vol_event = 990.0;         // balanced
  std::string text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\nNo Warnings.\n"), std::string::npos);
  EXPECT_NE(text.find("mass conservation error:                          0.000000 percent\n"), std::string::npos);

  m->event_vol_surface_final = 100.0;  // 10 percent left: counted, no text
  m->outlet_vol_event = 900.0;
  text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n\n THE FOLLOWING INPUTS WERE READ:"), std::string::npos);

  m->outlet_vol_event = 500.0;  // 40 percent lost
  text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("-Mass conservation error (absolute) is larger than typical values (<2 percent).\n"),
            std::string::npos);
}

// The start-up checks of the ground (outlet cell, water held in closed
// depressions) stand in the warning list of every event.
TEST_F(EventSummary, GroundWarningsOfTheStartUpAreListed) {
  auto m = small_grid_model();
  m->rain_volume = 1000.0;
  m->outlet_vol_event = 1000.0;
  m->ground_warnings.push_back("-check OUTROW and OUTCOL: the outlet cell ...\n\n");
  const std::string text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n-check OUTROW and OUTCOL: the outlet cell ...\n\n\n "
                      "THE FOLLOWING INPUTS WERE READ:"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No Warnings."), std::string::npos);
}

// A channel depth above a look-up table's top row is warned of, and
// counted, in the event that saw it; the next event starts without it, and
// the run's summary still gives it.
TEST_F(EventSummary, TableRangeWarningIsTheEventsAndTheRuns) {
  const std::string warning =
      "-Depths exceeded the range of look-up table X-section data.\n"
      " This is usually a source of error, particularly near hydrograph peaks.\n";
  auto m = small_grid_model();
  const auto balanced_event = [&] {
    m->rain_volume = 1000.0;
    m->outlet_vol_event = 1000.0;
  };
  balanced_event();
  m->xsec_range_exceeded = 1;
  std::string text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n" + warning + "\n THE FOLLOWING INPUTS WERE READ:"),
            std::string::npos)
      << text;

  m->step_days = 1.0;  // the clock stands at the next event's start
  m->toolbox_run = 1;
  testing::internal::CaptureStdout();
  init_event(*m);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m->xsec_range_exceeded, 0);
  balanced_event();
  text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\nNo Warnings.\n"), std::string::npos) << text;

  text = summary_of(*m, dir_, write_run_summary);
  // After the overall balance and its gap in m3.
  EXPECT_NE(text.find(" 0.00\n \n" + warning), std::string::npos) << text;
}

// The volume block of an event with lakes and channels: labels padded to
// 38 ("initial" lines) or 37 columns, values "%16.1lf".
std::string vol(const char* label, double value, int width = 37, const char* end = "\n") {
  std::string line = label;
  line.append(static_cast<std::size_t>(width) - line.size(), ' ');
  char number[32];
  std::snprintf(number, sizeof number, "%16.1lf", value);
  return line + number + end;
}

TEST_F(EventSummary, VolumeBlockOfALakeAndChannelEvent) {
  auto m = small_grid_model();
  m->lakes_on = 1;
  m->chan_explicit_on = 1;
  m->num_lakes = 2;
  m->lake_volume = {0.0, 1000.25, 234.25};
  m->event_vol_lakes_init = 1200.0;
  m->rain_volume = 500.0;
  m->rain_volume_total = 40.0;  // rain on the lakes
  m->event_vol_channel_init = 30.0;
  m->event_vol_channel_final = 35.0;
  m->outlet_vol_event = 300.0;
  m->lake_in_event = 12.0;
  m->lake_out_event = 7.0;
  m->lake_chan_in_event = 9.5;
  m->lake_chan_out_event = 3.25;
  m->event_vol_surface_final = 20.0;
  m->lateral_in_event = 300.5;
  m->lateral_out_event = 0.25;
  m->stream_point_in_event = 4.0;
  m->stream_point_out_event = 1.5;
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string block =
      "Note: all volumes in cubic meters.\n" + vol("initial volume in lakes", 1200.0, 38) +
      vol("initial volume of overland flow:", 0.0, 38) + vol("initial volume in channels:", 30.0, 38) +
      vol("initial liquid-equiv. volume of snow:", 0.0, 38, "\n \n") + vol("volume of rainfall to overland:", 500.0) +
      vol("volume of interception:", 0.0) + vol("volume of direct evaporation:", 0.0) +
      vol("volume of infiltrated water:", 0.0) + vol("volume of water exfiltrated:", 0.0) +
      vol("volume of discharge:", 300.0) + vol("net volume of lateral inflow:", 300.25) +
      vol("lateral flow into channel", 300.5) + vol("lateral flow out of channel", 0.25) +
      vol("volume precip to lake:", 40.0) + vol("volume overland to lake:", 12.0) +
      vol("volume overland from lake:", 7.0) + vol("volume channel to lake:", 9.5) +
      vol("volume channel from lake:", 3.25) + vol("volume of stream point sources:", 4.0) +
      vol("volume of stream point sinks:", 1.5) + vol("volume of lake point sources:", 0.0) +
      vol("volume of lake point sinks:", 0.0) + vol("volume of lake evaporation:", 0.0) +
      vol("volume from overland point sources:", 0.0) + "\n" +
      vol("volume remaining in lakes", 1234.5) + vol("volume remaining on surface:", 20.0) +
      vol("final volume in channels (cu. m):", 35.0) + vol("final volume of snow (cu. m):", 0.0, 37, "\n \n") +
      "mass conservation error:";
  EXPECT_NE(text.find(block), std::string::npos) << text;
}

// The soil step's pond evaporation, the exfiltration, the overland point
// sources and the lake evaporation of the event are their run totals less
// their values at the event start; the event balance counts them all with
// the lake's water at the start and the end (1000 m3 of rain: 900
// infiltrates, 60 evaporates from the ponds, 15 comes back up, 5 from a point
// source, 60 leaves; the lake of 50 m3 loses 7.5 m3 to evaporation: balanced).
TEST_F(EventSummary, SoilAndLakeVolumesAreTheEventsShare) {
  auto m = small_grid_model();
  m->lakes_on = 1;
  m->chan_explicit_on = 1;
  m->num_lakes = 1;
  m->event_vol_lakes_init = 50.0;
  m->lake_volume = {0.0, 42.5, 0.0};
  m->rain_volume = 1000.0;
  m->event_vol_infiltration = 900.0;
  m->outlet_vol_event = 60.0;
  m->vol_direct_evap = 100.0;
  m->event_direct_evap_start = 40.0;
  m->exfil_vol_total = 35.0;
  m->event_exfil_start = 20.0;
  m->vol_ov_point_sources = 12.0;
  m->event_ov_sources_start = 7.0;
  m->cumulative_lake_evap = 9.5;
  m->event_lake_evap_start = 2.0;
  const std::string text = summary_of(*m, dir_, write_event_summary);
  for (const std::string& line :
       {vol("volume of direct evaporation:", 60.0), vol("volume of water exfiltrated:", 15.0),
        vol("volume from overland point sources:", 5.0), vol("volume of lake evaporation:", 7.5)})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_NEAR(m->event_mass_in, 1070.0, 1e-9);
  EXPECT_NEAR(m->event_mass_out, 1070.0, 1e-9);
  EXPECT_NEAR(m->event_mass_error, 0.0, 1e-12);
}

// The Sacramento lines follow the interception, padded to 39 columns: the
// event's share of the model's run totals and its stores' water (mm over the
// watershed) at the event's start and end.
TEST_F(EventSummary, SacramentoVolumesOfTheEvent) {
  auto m = small_grid_model();
  m->sacramento_on = 1;
  m->sac.area = 2000.0;
  m->sac.uztwc = 10.0;
  m->sac.lzfpc = 15.0;  // 25 mm over 2000 m2: 50 m3
  m->vol_lumped_to_chan = 80.0;  // what the channels received
  m->event_lumped_to_chan_start = 30.0;
  m->event_sac_storage_start = 65.0;
  m->sac.et_volume = 12.0;
  m->event_sac_et_start = 2.5;
  m->sac.input_volume = 40.0;
  m->event_sac_input_start = 15.0;
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string block = vol("volume of interception:", 0.0) +
                            vol("volume of base flow from Sacramento:", 50.0, 39) +
                            vol("volume of subsurface at event start:", 65.0, 39) +
                            vol("volume of subsurface at event end:", 50.0, 39) +
                            vol("volume of et removed water:", 9.5, 39) +
                            vol("volume of infil water SAC recieves:", 25.0, 39) +
                            vol("volume of direct evaporation:", 0.0);
  EXPECT_NE(text.find(block), std::string::npos) << text;
  // The base flow enters the event's balance.
  EXPECT_NEAR(m->event_mass_in - m->event_initial_volume - m->rain_volume, 50.0, 1e-9);
  m->sacramento_on = 0;
  EXPECT_EQ(summary_of(*m, dir_, write_event_summary).find("Sacramento"), std::string::npos);
}

// The Richards block: 100 m3 in the columns at the start, 50 infiltrated of
// which 10 evaporated from the soil (the columns' 13 less the ponds' 3),
// 20 drained from the columns' bottoms, 120 left at the end of two columns:
// the 140 that came in are all accounted for. Without a water table a
// column holds its water in every node but its bottom boundary node.
TEST_F(EventSummary, RichardsBlockBalancesTheColumns) {
  auto m = small_grid_model(1, 2);
  m->richards_on = 1;
  m->event_vol_infiltration = 50.0;
  m->richards_et_vol_total = 17.0;
  m->event_richards_evap_start = 4.0;
  m->vol_direct_evap = 3.0;  // from the ponds, booked by the columns too
  m->vol_downward_flux = 25.0;
  m->event_downward_flux_start = 5.0;
  m->event_richards_soil_start = 100.0;
  m->event_richards_cells_start = 1;
  m->numcells = {0, 2, 2};
  m->THETA.reset(3, 2);
  m->DZ.reset(3, 2);
  m->THETA[1][2] = m->THETA[2][2] = 0.4;  // the bottom nodes: not soil water
  m->DZ[1][2] = m->DZ[2][2] = 50.0;
  m->THETA[1][1] = 0.5;
  m->DZ[1][1] = 60.0;  // 0.3 m of water on a 100 m2 cell: 30 m3
  m->THETA[2][1] = 0.45;
  m->DZ[2][1] = 200.0;  // 0.9 m: 90 m3
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string block =
      "\n \n Richard's EQ. Computations \n \n"
      "volume lost due to dir. evap (cu. m):       10.0\n"
      "net vol infiltrated to soil (cu. m.):       40.0\n"
      "vol groundwater recharge (cu. m):           20.0\n"
      "Initial volume in soils (cu. m.):          100.0\n"
      "Final volume in soils (cu. m.):            120.0\n"
      "Richard equation mass balance error         0.0000 percent\n"
      "Richard equation mass balance gap (cu. m):      0.0\n"
      "Number of cells at start of event              1\n"
      "Number of cells at end of event                2\n"
      "net volume of infiltration is infiltration minus evaporation\n";
  EXPECT_NE(text.find(block), std::string::npos) << text;
}

// The groundwater block: each event volume is its run total less the value
// it had when the event began; the sat/unsat total counts water into the
// aquifer, the line water out of it. Channel and lake lines come with their
// processes, the drain line with the storm drains.
std::string gw(const char* label, double value) {
  char line[128];
  std::snprintf(line, sizeof line, "%-62s%9.1lf\n", label, value);
  return line;
}

TEST_F(EventSummary, GroundwaterLinesAreTheEventsShare) {
  auto m = small_grid_model();
  m->gw_on = 1;
  m->exfil_vol_total = 35.0;
  m->event_exfil_start = 20.0;
  m->gw_sat_unsat = -30.0;  // 40 m3 went from the aquifer to the soil in the event
  m->event_gw_sat_unsat_start = 10.0;
  m->gw_recharge = 500.0;
  m->event_gw_recharge_start = 125.0;
  m->vol_gw_to_river = 9.0;
  m->event_gw_to_river_start = 4.0;
  m->vol_river_to_gw = 3.0;
  const std::string plain = summary_of(*m, dir_, write_event_summary);
  const std::string block = "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n" +
                            gw("volume of water directly to surface from groundwater (cu. m):", 15.0) +
                            gw("beginning vol of water exfiltrated this event (cu. m):", 20.0) +
                            gw("total vol of water exfiltrated this run (cu. m):", 35.0) +
                            gw("vol from gw to unsat this event, w/o recharge (cu. m):", 40.0) +
                            gw("vol groundwater recharge (cu. m):", 375.0);
  EXPECT_NE(plain.find(block + "\n"), std::string::npos) << plain;

  m->chan_explicit_on = 1;
  m->lakes_on = 1;
  m->vol_lakes_to_gw = 6.0;
  m->event_lakes_to_gw_start = 1.0;
  m->storm_sewer_on = 1;
  m->vol_gw_to_drains = 2.5;
  const std::string full = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(full.find(block + gw("vol from gw to chan  this event (cu. m):", 5.0) +
                      gw("vol from chan to gw  this event (cu. m):", 3.0) +
                      gw("vol from gw to lakes this event (cu. m):", 0.0) +
                      gw("vol from lakes to gw this event (cu. m):", 5.0) +
                      gw("vol gw to tile dtrains (cu. m):", 2.5) + "\n"),
            std::string::npos)
      << full;
}


// ---- Constituent balances and the overland sediment -----------------------

// A number printed as nan or inf.
bool prints_bad_number(const std::string& text) {
  static const std::regex bad(R"((^|[\s-])(nan|inf)(\s|$))");
  return std::regex_search(text, bad);
}

std::string dv(const char* label, double value, int extra = 0, int decimals = 2) {
  return dotted_value_text(label, value, decimals, extra);
}

// The event's constituent part: from the soil block to the warnings.
std::string balances_of(const std::string& text) {
  const std::size_t from = text.find("\n\nSoil Contaminant");
  const std::size_t to = text.find("THE FOLLOWING WARNINGS ARE GIVEN:");
  return from < to && to != std::string::npos ? text.substr(from, to - from) : "";
}

// One contaminant with soil layers and sediment-bound mass, its event totals
// known: soil in 12.5 (initial, infiltration, exchange in), out 12.25 (final,
// seepage, decay, uptake, exchange out, the eroded 0.5); overland in 2.4
// (initial, rain, the created negative mass, uptake), out 2.352 (final,
// infiltration, outlet, decay, the sediment source's 0.1). Both 2 percent.
std::unique_ptr<model> tracer_event() {
  auto m = tracer_model();
  m->event_soil_mass_init[1] = 10.0;
  m->event_soil_mass_final[1] = 8.5;
  m->event_soil_infil_mass[1] = 2.0;
  m->event_soil_leach_mass[1] = 1.5;
  m->event_soil_decay_mass[1] = 0.25;
  m->event_soil_uptake_mass[1] = 0.5;
  m->event_soil_exch_out_mass[1] = 1.0;
  m->event_soil_exch_in_mass[1] = 0.5;
  m->event_soil_sed_mass[1] = -0.5;
  m->event_ov_mass_init[1] = 1.0;
  m->event_ov_mass_final[1] = 0.75;
  m->event_ov_attached_final[1] = 0.2;
  m->event_ov_precip_mass[1] = 1.296;
  m->event_ov_uptake_mass[1] = 0.1;
  m->event_ov_infil_mass[1] = 0.3;
  m->event_ov_mass_out[1] = 1.152;
  m->event_ov_decay_mass[1] = 0.05;
  m->event_ov_neg_mass[1] = 0.004;
  m->event_ov_sed_source_mass[1] = -0.1;
  m->event_ov_sed_contam_out[1] = 0.02;
  return m;
}

TEST_F(EventSummary, ConstituentBalancesOfOneTracer) {
  auto m = tracer_event();
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string expected =
      "\n\nSoil Contaminant Transport Summary for Tracer \n\n" + dv("Initial Mass in Soil Column", 10.0) +
      dv("Final Mass in Soil Column", 8.5, 1) + dv("Mass added by infiltration", 2.0, 1) +
      dv("Mass seepage down to GW", 1.5) + dv("Mass seepage up from GW", 0.0) + dv("Soil decay mass", 0.25) + dv("Uptake from soil", 0.5) + dv("Surface water exchange from soil", 1.0) +
      dv("Surface water exchange to soil", 0.5) + dv("Sediment eroded(-)/deposited(+)", -0.5) + "\n" +
      dv("Soil mass balance error", 2.0, 0, 4) +
      "\n \nOverland Contaminant Transport Summary for Tracer \nAmounts are total mass for event in (Kg) \n \n" +
      dv("Initial Dissolved Mass on Overland", 1.0) + dv("Final Dissolved Mass on Overland", 0.75) +
      dv("Final attached to susp seds", 0.2) + dv("Final total (attached+dissolved)", 0.95) + "\n" +
      dv("Point source mass gain", 0.0) + dv("Precipitation gain", 1.296) + dv("Uptake from soil", 0.1) + "\n" +
      dv("Infiltration", 0.3) + dv("Outlet flux", 1.152) + dv("Decay loss", 0.05) + dv("Negative mass", 0.004) +
      dv("Sediment source", -0.1) + "\n" + dv("Attached exiting outlet", 0.02) + "\n" +
      dv("Dissolved mass balance error", 2.0, 0, 4);
  EXPECT_EQ(balances_of(text), expected) << text;
  // The layout itself: dots to column 50, the point in column 66.
  EXPECT_NE(text.find("Soil mass balance error " + std::string(26, '.') + std::string(14, ' ') + "2.0000\n"),
            std::string::npos);
  EXPECT_NE(text.find("Precipitation gain " + std::string(31, '.') + std::string(14, ' ') + "1.30\n"),
            std::string::npos);
}

// The soil block's error is the gap of its own lines under every switch:
// each total is set (the seepage through the column's bottom among them,
// which the soil drains with or without a water table), the block's lines
// are read back and summed by their words, and their error is the printed
// one. A flow booked in the balance but left off the lines, or printed and
// left out, shows here.
TEST_F(EventSummary, SoilBlockErrorIsTheGapOfItsLines) {
  struct soil_case {
    const char* name;
    void (*set)(model&);
  };
  const soil_case cases[] = {
      {"no water table", [](model&) {}},
      {"water table", [](model& m) { m.water_table_on = 1; }},
      {"no contaminant table", [](model& m) { m.contam_on = 0; }},
      {"not sediment-bound", [](model& m) { m.sediment_contam = 0; }},
  };
  for (const soil_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = tracer_event();
    m->event_soil_gw_in_mass[1] = 0.75;
    m->event_soil_exfil_mass[1] = 0.25;
    c.set(*m);
    const std::string text = summary_of(*m, dir_, write_event_summary);
    const std::size_t from = text.find("Soil Contaminant Transport Summary for Tracer");
    const std::size_t to = text.find("Soil mass balance error", from);
    ASSERT_NE(to, std::string::npos) << text;
    static const std::regex row(R"(([A-Za-z][^.\n]*?) \.*\s+(-?[0-9]+\.[0-9]+)\n)");
    double in = 0.0, out = 0.0;
    const std::string block = text.substr(from, to - from);
    for (std::sregex_iterator it(block.begin(), block.end(), row), end; it != end; ++it) {
      const std::string label = (*it)[1];
      const double v = std::stod((*it)[2]);
      // The sediment's line is signed: a gain when positive.
      if (label.find("Sediment") == 0) {
        (v > 0.0 ? in : out) += std::fabs(v);
        continue;
      }
      const bool gain = label.find("Initial") == 0 || label.find("added") != std::string::npos ||
                        label.find("up from") != std::string::npos || label.find("from water") != std::string::npos ||
                        label.find("to soil") != std::string::npos;
      (gain ? in : out) += v;
    }
    const std::size_t at = text.find_first_of("-0123456789", to + 23);
    const double printed = std::stod(text.substr(at));
    EXPECT_NEAR(printed, (in - out) / in * 100.0, 5e-5) << block;
  }
}

// Each switch brings its lines and takes others away.
TEST_F(EventSummary, ConstituentLinesFollowTheSwitches) {
  struct switch_case {
    const char* name;
    void (*set)(model&);
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const switch_case cases[] = {
      {"water table", [](model& m) { m.water_table_on = 1; },
       {"Exfiltration mass loss", "Mass seepage to water table", "Mass seepage from water table", "Exfiltration gain"},
       {"Mass seepage down to GW", "Mass seepage up from GW"}},
      {"explicit channels", [](model& m) { m.chan_explicit_on = 1; },
       {"Lateral flow to streams", "Attached entering channels"},
       {"Outlet flux", "Attached exiting outlet"}},
      {"lakes", [](model& m) { m.lakes_on = 1; }, {"Flux to lake", "Attached entering lakes"}, {}},
      {"no soil layers", [](model& m) { m.soil_con_trans = 0; },
       {"Initial undissolved mass", "Final undissolved mass"},
       {"Soil Contaminant Transport Summary"}},
      {"not sediment-bound", [](model& m) { m.sediment_contam = 0; }, {},
       {"Final attached to susp seds", "Sediment eroded", "Sediment source", "Attached exiting outlet"}},
      {"static soil", [](model& m) { m.soil_static_conc = 1; },
       {"When using static soil concentrations, mass balance errors represent implied additions to soil top layer \n"},
       {}},
      {"no contaminant table", [](model& m) { m.contam_on = 0; }, {},
       {"Surface water exchange from soil", "Uptake from soil", "Decay loss"}},
      {"no overland transport", [](model& m) { m.ov_con_trans = 0; }, {"Soil Contaminant"},
       {"Overland Contaminant"}},
  };
  for (const switch_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = tracer_event();
    c.set(*m);
    const std::string text = summary_of(*m, dir_, write_event_summary);
    for (const char* label : c.present) EXPECT_NE(text.find(label), std::string::npos) << label;
    for (const char* label : c.absent) EXPECT_EQ(text.find(label), std::string::npos) << label;
    EXPECT_FALSE(prints_bad_number(text));
  }
}

// A soil-only nutrient entry has no overland block; nothing entered gives
// an error of 0, and a total that is not a number prints 0.
TEST_F(EventSummary, EmptyAndBadTotalsPrintZero) {
  auto m = tracer_model(2, 1, 0);
  m->constituent_type[1] = 3;
  m->event_soil_decay_mass[1] = std::nan("");
  const std::string text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find(dv("Soil mass balance error", 0.0, 0, 4)), std::string::npos) << text;
  EXPECT_NE(text.find(dv("Soil decay mass", 0.0)), std::string::npos) << text;
  EXPECT_EQ(text.find("Overland Contaminant"), std::string::npos);
  EXPECT_FALSE(prints_bad_number(text));
}

// ---- Channel and lake constituent blocks ----------------------------------

// One contaminant in the channels and one lake, every event total known.
// Channel in 8 (initial 4.75, overland 2, point 0.5, from the lake 0.25, the
// sediment's release 0.5), out 7.175 (final 3, outlet 2.5, decay 0.3, into
// the lake 1, the exchange 0.125 into the lake, the groundwater loss 0.25):
// 10.3125 percent. Lake in 12.125 (initial 10, rain 0.25, channel inflow 1,
// overland 0.5, exchange 0.125, release 0.25), out 11.375 (final 10.5,
// outflow 0.25, decay 0.5, groundwater loss 0.125).
std::unique_ptr<model> channel_tracer_event() {
  auto m = tracer_model(2, 0, 1);
  m->ov_con_trans = 0;
  m->chan_con_trans = 1;
  m->lakes_on = 1;
  m->num_lakes = 1;
  m->stream_loss_on = 1;
  m->lake_mass.reset(1, 1);
  m->lake_conc.reset(1, 1);
  m->lake_mass[1][1] = 10500.0;
  m->lake_conc[1][1] = 3.5;
  m->event_chan_mass_init[1] = 4.75;
  m->event_chan_mass_final[1] = 3.0;
  m->event_chan_qlat_mass[1] = 2.0;
  m->event_chan_point_mass[1] = 0.5;
  m->event_lake_chan_outflow_mass[1] = 0.25;
  m->event_lake_exchange_mass[1] = 0.125;
  m->event_chan_gw_mass[1] = -0.25;
  m->event_chan_sed_source_mass[1] = 0.5;
  m->event_lake_chan_inflow_mass[1] = 1.0;
  m->event_chan_mass_out[1] = 2.5;
  m->event_chan_decay_mass[1] = 0.3;
  m->event_ov_sed_contam_out[1] = 0.4;
  m->event_chan_attached_mass_out[1] = 0.1;
  m->event_chan_attached_final[1] = 0.2;
  m->event_chan_lake_sed_contam_mass[1] = 0.05;
  m->event_lake_mass_init[1] = 10.0;
  m->event_lake_mass_final[1] = 10.5;
  m->event_lake_precip_mass[1] = 0.25;
  m->event_lake_ov_inflow_mass[1] = 0.5;
  m->event_lake_gw_mass[1] = -0.125;
  m->event_lake_decay_mass[1] = 0.5;
  m->event_lake_sed_contam_source_mass[1] = 0.25;
  m->event_ov_lake_sed_contam_mass[1] = 0.03;
  return m;
}

// The channel and lake blocks: from the channel title to the warnings.
std::string channel_blocks_of(const std::string& text) {
  const std::size_t from = text.find("\n \nChannel Contaminant");
  const std::size_t to = text.find("THE FOLLOWING WARNINGS ARE GIVEN:");
  return from < to && to != std::string::npos ? text.substr(from, to - from) : "";
}

TEST_F(EventSummary, ChannelAndLakeBlocksOfOneTracer) {
  auto m = channel_tracer_event();
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string expected =
      "\n \nChannel Contaminant Transport Summary for Tracer \nAmounts are total for event in (Kg) \n \n"
      "Dissolved State Mass Balance... \n \n" +
      dv("Initial Dissolved Mass in Channels", 4.75) + dv("Final Dissolved Mass in Channels", 3.0, 1) +
      dv("Mass gain from overland", 2.0) + dv("Point source mass gain", 0.5) +
      dv("Flow from lake to channel", 0.25) + dv("Exchange with lakes (-)", 0.125) +
      dv("Groundwater net mass gain(+)/loss(-)", -0.25) + dv("Exhange with sediments", 0.5) +
      dv("Flows to lake", 1.0) + dv("Outlet mass flux", 2.5) + dv("Mass decay loss", 0.3) + "\n" +
      dv("Contam mass balance error", 10.3125, 0, 4) + "\n" +
      "Contaminants Attached to Sediment Mass Balance...\n \n" + dv("Lateral flow into channels", 0.4) +
      dv("Exiting watershed", 0.1) + dv("Exchange with dissolved", -0.5) + dv("Attached to suspended sed", 0.2) +
      dv("Attached entering lakes", 0.05) + dv("Total (dissolved+attached)", 3.2) + "\n" +
      "\n \nLake Contaminant Transport Summary for Tracer \nAmounts are total mass for event (Kg) \n \n"
      "Dissolved State Mass Balance...\n" +
      dv("Initial Dissolved in Lakes", 10.0) + dv("Final Dissolved in Lakes", 10.5) + "\n" + dv("Precip", 0.25) +
      dv("Inflow", 1.0) + dv("Lake/chan exchange", 0.125) + dv("Overland flux", 0.5) + dv("Point source", 0.0) +
      dv("Groundwater flux", -0.125, 1) + dv("Outflow", 0.25) + dv("Dissolved decay loss", 0.5) +
      dv("Exchange with attached", 0.25) + "\n" +
      dv("Dissolved mass balance error", (12.125 - 11.375) / 12.125 * 100.0, 0, 4) + "\n" +
      dv("Overland inflow", 0.03) + dv("Channel inflow", 0.05) + dv("Exchange with dissolved", -0.25) + "\n" +
      "Final Mass in lake 1 =                 10.50 \n"
      "Final Conc in lake (mg/L) 1 =           3.50 \n \n";
  EXPECT_EQ(channel_blocks_of(text), expected) << text;
}

// Each switch brings its lines; a soil-only nutrient entry has no channel or
// lake block, and without lakes there is no lake block at all.
TEST_F(EventSummary, ChannelAndLakeLinesFollowTheSwitches) {
  struct switch_case {
    const char* name;
    void (*set)(model&);
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const switch_case cases[] = {
      {"no lakes", [](model& m) { m.lakes_on = 0; }, {"Channel Contaminant"},
       {"Flow from lake to channel", "Flows to lake", "Attached entering lakes", "Lake Contaminant"}},
      {"nutrient species", [](model& m) { m.constituent_type[1] = 2; },
       {"Mass gained in NSM kinetics", "Mass lost in NSM kinetics"}, {"Mass decay loss"}},
      {"soil-only entry", [](model& m) { m.constituent_type[1] = 3; }, {}, {"Channel Contaminant", "Lake Contaminant"}},
      {"not sediment-bound", [](model& m) { m.sediment_contam = 0; }, {"Lake Contaminant"},
       {"Exhange with sediments", "Contaminants Attached", "Exchange with attached", "Channel inflow"}},
      {"no stream losses", [](model& m) { m.stream_loss_on = 0; }, {}, {"Groundwater net mass"}},
      {"no channel transport", [](model& m) { m.chan_con_trans = 0; }, {}, {"Channel Contaminant", "Lake Contaminant"}},
  };
  for (const switch_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = channel_tracer_event();
    c.set(*m);
    const std::string text = summary_of(*m, dir_, write_event_summary);
    for (const char* label : c.present) EXPECT_NE(text.find(label), std::string::npos) << label;
    for (const char* label : c.absent) EXPECT_EQ(text.find(label), std::string::npos) << label;
    EXPECT_FALSE(prints_bad_number(text));
  }
}

// With 0.0625 of class 1 into the drains, 6.25 percent is unaccounted. The
// balance is of running totals, so it takes the drains' run total: in a
// later event whose drains took nothing the line shows 0 and the error
// stays 6.25 percent.
TEST_F(EventSummary, OverlandSedimentSectionWithStormDrains) {
  auto m = small_grid_model(1, 3);
  two_class_sediment(*m);
  m->storm_sewer_on = 1;
  m->ov_superlink_sed.reset(2, 3);
  m->ov_superlink_sed[1][2] = 0.0625;
  m->ov_superlink_sed_run = {0.0, 0.0625, 0.0};
  m->vol_ov_to_drains = 12.5;
  m->event_ov_to_drains_start = 2.5;
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string expected =
      "Overland Sediment Summary\n"
      "Quantities, except for amounts to Superlinks, are running totals for simulation - NOT EVENT \n"
      "Quantities for amount of sediment to superlink is for the single event\n"
      "Total sediment 1 eroded from surface:              1.00000000 m3\n"
      "Total sediment 1 deposited on surface:             0.37500000 m3\n"
      "Total sediment 1 remaining in suspension:          0.37500000 m3\n"
      "Total sediment 1 routed through outlet             0.12500000 m3\n"
      "Total sediment 1 into superlinks (event)           0.06250000 m3\n"
      "\n"
      "Total water carrying sediments to superlinks (event)      10.00000000 m3\n"
      "Mass balance error for sediment 1     6.2500 percent \n"
      "\n"
      "Total sediment 2 eroded from surface:              0.00000000 m3\n"
      "Total sediment 2 deposited on surface:             0.00000000 m3\n"
      "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
      "Total sediment 2 routed through outlet             0.00000000 m3\n"
      "Total sediment 2 into superlinks (event)           0.00000000 m3\n"
      "Mass balance error for sediment 2     0.0000 percent \n"
      "\n"
      "\n"
      "THE FOLLOWING WARNINGS ARE GIVEN:";
  EXPECT_NE(text.find(expected), std::string::npos) << text;

  m->ov_superlink_sed[1][2] = 0.0;
  EXPECT_NE(summary_of(*m, dir_, write_event_summary)
                .find("Total sediment 1 into superlinks (event)           0.00000000 m3\n"
                      "\n"
                      "Total water carrying sediments to superlinks (event)      10.00000000 m3\n"
                      "Mass balance error for sediment 1     6.2500 percent \n"),
            std::string::npos);
}

// A later event of a run with storm drains (tiles included) and overland
// boundary cells: every drain and boundary line is the change of its run
// total since the event began, the drains start with the water they held.
// Balance: 100 on the surface, 50 in the channels and 1000 of rain; the
// drains give 40 to the cells and 150 to the channels and take 200; the
// boundaries give 15 + 50 and take 20 + 25 + 10; 480 leaves, 500
// infiltrates, 100 and 70 remain: 1405 in, 1405 out. The drains' own books
// close too: 25 + 200 + 10 = 40 + 150 + 45.
std::unique_ptr<model> drains_and_boundaries_event() {
  auto m = small_grid_model();
  m->chan_explicit_on = 1;
  m->storm_sewer_on = 1;
  m->superlink_tiles_on = 1;
  m->ov_boundary_on = 1;
  m->soil_moist_acct = 1;
  m->rain_volume = 1000.0;
  m->event_initial_volume = 100.0;
  m->event_vol_channel_init = 50.0;
  m->event_vol_channel_final = 70.0;
  m->event_vol_surface_final = 100.0;
  m->event_vol_infiltration = 500.0;
  m->outlet_vol_event = 480.0;
  m->vol_downward_flux = 90.0;  // no aquifer: the soil's water leaves through its bottom
  m->event_downward_flux_start = 30.0;
  m->vol_drains_final = 45.0;
  m->event_drain_storage_start = 25.0;
  m->vol_ov_to_drains = 300.0;
  m->event_ov_to_drains_start = 100.0;
  m->vol_drains_to_ov = 60.0;
  m->event_drains_to_ov_start = 20.0;
  m->vol_drains_to_chan = 230.0;
  m->event_drains_to_chan_start = 80.0;
  m->vol_gw_to_drains = 12.0;
  m->event_gw_to_drains_start = 2.0;
  m->bdy_added_vol = 30.0;
  m->bdy_removed_vol = 18.0;
  m->bdy_normal_out_vol = 50.0;
  m->bdy_source_vol = 80.0;
  m->bdy_sink_vol = 14.0;
  m->bdy_sink_deficit = 7.0;
  m->event_bdy_volumes_start = {10.0, 3.0, 25.0, 30.0, 4.0, 5.0};
  return m;
}

TEST_F(EventSummary, DrainAndBoundaryLinesAreTheEventsShareAndBalance) {
  auto m = drains_and_boundaries_event();
  const std::string text = summary_of(*m, dir_, write_event_summary);
  const std::string initial = vol("initial volume in sub-surface drains:", 25.0, 38, "\n \n") +
                              vol("initial liquid-equiv. volume of snow:", 0.0, 38, "\n \n");
  const std::string recharge = vol("volume of discharge:", 480.0) + vol("volume of groundwater recharge:", 60.0) +
                               vol("net volume of lateral inflow:", 0.0);
  const std::string block =
      vol("volume from overland point sources:", 0.0) + "\n" + vol("Volume to specified head (out):", 20.0) +
      vol("Volume from specified head (in):", 15.0) + vol("Volume to specified slope (out):", 25.0) +
      vol("Volume from specified discharge (in):", 50.0) + vol("Volume to specified discharge (out):", 10.0) +
      vol("Volume of specified discharge unmet:", 2.0) + "\n" + vol("overland inputs to superlink:", 200.0) +
      vol("volume of superlink to overland:", 40.0) + vol("volume of superlink to channels:", 150.0) +
      vol("volume of gw to tile drains:", 10.0) + "\n" + vol("volume remaining on surface:", 100.0) +
      vol("final volume in channels (cu. m):", 70.0) + vol("volume remaining in drains:", 45.0) +
      vol("final volume of snow (cu. m):", 0.0, 37, "\n \n") + "mass conservation error:";
  for (const std::string& part : {initial, recharge, block}) EXPECT_NE(text.find(part), std::string::npos) << part << text;
  EXPECT_NEAR(m->event_mass_in, 1405.0, 1e-9);
  EXPECT_NEAR(m->event_mass_out, 1405.0, 1e-9);
  EXPECT_NEAR(m->event_mass_error, 0.0, 1e-12);

  // Water the drains kept, or a boundary took, is missed by the balance
  // when it is not booked: 10 more into the drains shows as an error.
  m->vol_ov_to_drains += 10.0;
  summary_of(*m, dir_, write_event_summary);
  EXPECT_NEAR(m->event_mass_error, -10.0 / 1405.0, 1e-12);
}

// Which of the lines each switch brings.
TEST_F(EventSummary, DrainBoundaryAndEvaporationLinesFollowTheSwitches) {
  struct switch_case {
    const char* name;
    void (*set)(model&);
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  const switch_case cases[] = {
      {"point depth inputs only",
       [](model& m) { m.xybdyinput_ovdep_on = 1; },
       {"\n" + vol("volume from overland point sources:", 0.0) + "\n" + vol("Volume to specified head (out):", 0.0) +
        vol("Volume from specified head (in):", 0.0) + "\n" + vol("volume remaining on surface:", 0.0)},
       {"Volume to specified slope (out):", "superlink", "initial volume in sub-surface drains:",
        "volume of groundwater recharge:"}},
      {"drains without channels or tiles",
       [](model& m) { m.storm_sewer_on = 1; },
       {vol("overland inputs to superlink:", 0.0) + vol("volume of superlink to overland:", 0.0) + "\n",
        vol("volume remaining on surface:", 0.0) + vol("volume remaining in drains:", 0.0)},
       {"volume of superlink to channels:", "volume of gw to tile drains:", "Volume to specified head (out):"}},
      {"long-term Richards run",
       [](model& m) {
         m.long_term = 1;
         m.richards_on = 1;
         m.soil_et_vol_total = 5.0;
         m.richards_et_vol_total = 20.0;
         m.event_evaporation_start = 10.0;
       },
       {vol("volume of total evaporation:", 15.0) + vol("volume from overland point sources:", 0.0) + "\n" +
            vol("volume remaining on surface:", 0.0)},
       {"superlink", "Volume to specified head (out):"}},
      {"none of them",
       [](model&) {},
       {vol("volume from overland point sources:", 0.0) + "\n" + vol("volume remaining on surface:", 0.0)},
       {"volume of total evaporation:", "superlink", "specified", "in drains", "in sub-surface drains"}},
  };
  for (const switch_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = small_grid_model();
    c.set(*m);
    const std::string text = summary_of(*m, dir_, write_event_summary);
    for (const std::string& line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << line << text;
    for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << line << text;
  }
}

// The look-up tables read and the sediment hydrographs at chosen places
// are listed where they belong.
TEST_F(EventSummary, ListsNameLookUpTablesAndSedimentLocations) {
  auto m = small_grid_model(1, 3);
  two_class_sediment(*m);
  m->num_xsec_tables = 2;
  m->run_params.in_sed_loc_on = 1;
  const std::string text = summary_of(*m, dir_, write_event_summary);
  EXPECT_NE(text.find("Look-up table data were read.\nUniform overland roughness.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     sediment outflow at the catchment outlet.\n"
                      "     sediment hydrographs at selected locations.\n"),
            std::string::npos)
      << text;
  m->num_xsec_tables = 0;
  m->run_params.in_sed_loc_on = 0;
  const std::string plain = summary_of(*m, dir_, write_event_summary);
  EXPECT_EQ(plain.find("Look-up table data were read."), std::string::npos);
  EXPECT_EQ(plain.find("sediment hydrographs at selected locations."), std::string::npos);
}

}  // namespace
