// The drains example with its pipes cut into short elements near the
// junctions, ade-pc overland routing, Green-Ampt silt loam and an upland
// cell held 5 cm deep: the held cell's water reaches one side's grate, the
// full-capture junction fills and backs up into the empty pipe of the other
// side. That pipe once carried its backwater uphill through its dry middle
// node, each sub-step more (a dry node passed on the flow it could not give
// by drawing it from its neighbour, and the junction below gave what it did
// not hold), until the flows reached hundreds of m3/s, the heads NaN and
// the run stopped two minutes in on a "singular" junction matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/errors.h"
#include "output/negative_stores.h"
#include "output/water_balance.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// The example's mask with `held` on the cell at (row, col) and 1 elsewhere.
std::string drains_map_with(int row, int col, int held) {
  const std::string mask = read_file("mask.asc");
  const std::size_t body = mask.find("cols: 21\n") + 9;
  std::string text = mask.substr(0, body);
  for (int r = 1; r <= 16; ++r)
    for (int c = 1; c <= 21; ++c)
      text += std::to_string(r == row && c == col ? held : 1) + (c == 21 ? "\n" : " ");
  return text;
}

void write_backwater_case(int row, int col, double level) {
  bundled::copy_example_inputs("drains", ".");
  write_file("soils.idx", drains_map_with(0, 0, 1));
  write_file("held.idx", drains_map_with(row, col, 2));
  const std::string pad(72, ' ');
  write_file("drains.cmt",
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nINDEX_MAP held.idx Boundaries\n\n"
             "GREEN_AMPT_INFILTRATION Soils\nNUM_IDS 1\n"
             "ID    DESCRIPTION" + pad + "KSAT(cm/h) PSI(cm) POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING\n"
             "1     Silt loam" + pad + "  0.65 16.68 0.501 0.211 0.015 0.330 0.133\n\n"
             "GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 1\nID    DESCRIPTION" + pad + "THETA\n"
             "1     Silt loam" + pad + "  0.25\n\n"
             "OVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\nID    DESCRIPTION" + pad + "TYPE VALUE\n"
             "1     Inside" + pad + "     0 0\n"
             "2     Held" + pad + "       2 " + std::to_string(level) + "\n");
  write_file("drains.prj", read_file("drains.prj") +
                               "SUPERLINK_C_OPT\nMAPPING_TABLE drains.cmt\nGREEN_AMPT\nCONDUCTIVITY\nCAPILLARY\n"
                               "POROSITY\nMOISTURE\nOV_BOUNDARY\nOVERTYPE ade-pc\n");
}

// Manning's full-pipe flow of a circular pipe, m3/s.
double full_pipe_flow(double d, double n, double slope) {
  const double area = M_PI * d * d / 4.0;
  return area * std::pow(d / 4.0, 2.0 / 3.0) * std::sqrt(slope) / n;
}

TEST(DrainBackwater, AnEmptyPipeTakesOnlyTheBackwaterItsJunctionHolds) {
  // Held cells on both sides and rows: each stopped the old solver between
  // minutes 1.4 and 2.2 (singular matrix or NaN heads).
  struct held_cell {
    int row, col;
    double level;  // m, 5 cm over the ground
  };
  const held_cell cells[] = {{1, 1, 56.05}, {3, 2, 55.35}, {3, 5, 54.45}, {3, 17, 54.45}};
  // The pipes' full flows: 0.45 m at 0.47 % and 0.60 m at 2.89 %; the
  // pipes never surcharge here, so no flow exceeds them by far.
  const double capacity[] = {0.0, full_pipe_flow(0.45, 0.013, 0.0047), full_pipe_flow(0.45, 0.013, 0.0047),
                             full_pipe_flow(0.60, 0.013, 0.0289)};
  for (const held_cell& h : cells) {
    SCOPED_TRACE("held cell " + std::to_string(h.row) + " " + std::to_string(h.col));
    temp_dir dir(true);
    write_backwater_case(h.row, h.col, h.level);
    global_error = error_record{};
    run_request request;
    request.project_path = "drains.prj";
    simulation_run run(std::move(request));
    double peak[4] = {0.0, 0.0, 0.0, 0.0};
    double lowest_junction = 0.0;  // head less bottom, m
    bool ended = false;
    const std::string console = stdout_of([&] {
      if (!run.open() || !run.start()) return;
      while (run.step()) {
        const model& m = *run.state();
        if (m.sjunc_head.size() < 4) continue;  // the network has not been solved yet
        for (int s = 1; s <= 3 && s <= m.num_superlinks; ++s)
          for (int k = 1; k <= m.superlink_cnodes[static_cast<std::size_t>(s)]; ++k)
            peak[s] = std::max(peak[s], std::fabs(m.slink_elem_Q[k][s]));
        for (int j = 1; j <= 3; ++j)
          lowest_junction = std::min(lowest_junction, m.sjunc_head[static_cast<std::size_t>(j)] -
                                                          m.sjunc_bottom_elev[static_cast<std::size_t>(j)]);
      }
      ended = run.end();
    });
    ASSERT_TRUE(ended) << console;
    const model& m = *run.state();
    EXPECT_NEAR((m.current_time - m.start_time) * 1440.0, 60.0, 0.05);
    EXPECT_EQ(console.find("is negative"), std::string::npos) << console;
    for (int s = 1; s <= 3; ++s) {
      EXPECT_TRUE(std::isfinite(peak[s])) << s;
      EXPECT_LT(peak[s], 1.5 * capacity[s]) << "superlink " << s;
    }
    EXPECT_GT(peak[3], 0.1);  // the drains ran
    EXPECT_GE(lowest_junction, -0.001 - 1e-9);
    EXPECT_TRUE(negative_store_warnings(m).empty());
    // The network's books: what it took in is what it gave and holds.
    ASSERT_NE(run.balance(), nullptr);
    EXPECT_GT(m.vol_ov_to_drains, 100.0);
    EXPECT_LT(std::fabs(run.balance()->drain_error), 1e-6 * m.vol_ov_to_drains);
    run.close();
  }
  global_error = error_record{};
}

}  // namespace
