#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "output/end_files.h"
#include "output/time_series_out.h"
#include "tests/output/output_fixture.h"
#include "tests/output/output_test_support.h"

namespace {

// Two trapezoid links of two nodes (link 1 into link 2, the outlet) with
// channel sediment of two fine classes and one sand class, on the output
// step of outlet_step_model.
std::unique_ptr<model> sediment_step_model(int long_term, int strict_julian, int cfs) {
  auto m = outlet_step_model(long_term, strict_julian, cfs);
  m->num_links = 2;
  m->links_dim = 3;
  m->nodes_dim = 3;
  m->nx = {0, 2, 2, 0};
  m->og_nx1 = {0, 2, 2, 0};
  m->ltype = {0, 4, 4, 0};
  m->chan_explicit_on = 1;
  m->chan_sed_on = 1;
  m->sed.soil_erosion = 1;
  m->sed_params = std::make_unique<ov_sediment_record>();
  m->sed.num_fine_classes = 2;
  m->sed.num_sand_classes = 1;
  m->sed.num_sed_classes = 3;
  m->fine_outflow = {0.3, 0.1, 0.2};
  m->sand_outflow = {0.05, 0.05};
  m->chan_sed_conc.reset(12, 3);
  m->qsmax.reset(12, 4);
  m->qsmax_total.reset(3, 3);
  m->chan_sed_conc[2 + 2 * 3][0] = 123.456;  // the outlet node
  return m;
}

// The outlet line carries the time, each fine class, each sand class and
// the sand total; the time field and the unit follow the run's switches.
// The TSS line is the outlet node's concentration, never scaled.
TEST(SedimentSeries, OutletLinesWithChannelSediment) {
  struct outlet_case {
    const char* label;
    int long_term, strict_julian, cfs;
    const char* flux;
    const char* tss;
  };
  const outlet_case cases[] = {
      {"event minutes, m3/s", 0, 0, 0,
       "   12.5000000000     0.1000000000     0.2000000000     0.0500000000     0.0500000000\n",
       "         12.5000         123.4560 \n"},
      {"event minutes, cfs", 0, 0, 1,
       "     12.50000000     3.5314667000     7.0629334000     1.7657333500     1.7657333500\n",
       "         12.5000         123.4560 \n"},
      {"Julian day, cfs", 0, 1, 1,
       "2451545.25000000      3.5314667000     7.0629334000     1.7657333500     1.7657333500\n",
       "    2451545.2500         123.4560 \n"},
      {"decimal year", 1, 0, 0,
       "   2000.16535747     0.1000000000     0.2000000000     0.0500000000     0.0500000000\n",
       "       2000.1654         123.4560 \n"},
  };
  for (const outlet_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    auto m = sediment_step_model(c.long_term, c.strict_julian, c.cfs);
    ASSERT_TRUE(file_open(m->sed.outlet_sed_flux_file, dir.file("sed.otl"), "w"));
    ASSERT_TRUE(file_open(m->sed.outlet_sed_tss_file, dir.file("tss.otl"), "w"));
    write_time_series(*m);
    file_close(m->sed.outlet_sed_flux_file);
    file_close(m->sed.outlet_sed_tss_file);
    EXPECT_EQ(read_file(dir.file("sed.otl")), c.flux);
    EXPECT_EQ(read_file(dir.file("tss.otl")), c.tss);
  }
}

// The listed node (link 1, node 2) gets every class's discharge and the
// slot after the last sand class, and its suspended concentration.
TEST(SedimentSeries, LocationLines) {
  temp_dir dir;
  auto m = sediment_step_model(0, 0, 0);
  m->num_stream_outputs = 1;
  m->slink = {0, 1};
  m->snode = {0, 2};
  const int p = 2 + 1 * 3;
  for (int c = 1; c <= 4; ++c) m->qsmax[p][c] = 0.001 * c;
  m->qsmax[p][0] = 99.0;
  m->chan_sed_conc[p][0] = 45.6789;
  ASSERT_TRUE(file_open(m->sed.out_sed_loc_file, dir.file("sed_loc.out"), "w"));
  ASSERT_TRUE(file_open(m->sed.out_tss_loc_file, dir.file("tss_loc.out"), "w"));
  write_time_series(*m);
  file_close(m->sed.out_sed_loc_file);
  file_close(m->sed.out_tss_loc_file);
  EXPECT_EQ(read_file(dir.file("sed_loc.out")),
            "   12.50000000     0.0010000000     0.0020000000     0.0030000000     0.0040000000 \n");
  EXPECT_EQ(read_file(dir.file("tss_loc.out")), "   12.50000000          45.6789\n");
}

// CHAN_SED_FLUX: the classes' discharges of each node in cm3/s (slot 0 and
// the slot after the sand classes left out), one numbered block per output
// step, the sums cleared after each block.
TEST(SedimentSeries, FluxBlocksSumTheClassesAndStartAgain) {
  temp_dir dir;
  auto m = sediment_step_model(0, 0, 0);
  const int p = 1 + 1 * 3;  // link 1, node 1
  m->qsmax[p][1] = 1e-6;
  m->qsmax[p][2] = 2e-6;
  m->qsmax[p][3] = 0.5e-6;
  m->qsmax[p][0] = 99.0;
  m->qsmax[p][4] = 99.0;
  m->qsmax[2 + 2 * 3][3] = 0.25e-6;  // the outlet node
  ASSERT_TRUE(file_open(m->chan_sed_flux_file, dir.file("sed_flux.out"), "w"));
  write_time_series(*m);
  ++m->step_count;
  write_time_series(*m);
  file_close(m->chan_sed_flux_file);
  const std::string block = "2   1  3.50000   1  0.00000   \n2   1  0.00000   1  0.25000   \n\n";
  EXPECT_EQ(read_file(dir.file("sed_flux.out")), "TS    0\n" + block + "TS    1\n" + block);
  EXPECT_EQ(m->qsmax_total[1][1], 0.0);
}

// The sediment profile is appended at the end of the run: per class the
// lateral sediment of every node, then the rule.
TEST(SedimentSeries, SedimentProfileAppendsOneLinePerClass) {
  output_test_folder dir;
  auto m = small_grid_model();
  m->sed.soil_erosion = 1;
  m->chan_sed_on = 1;
  m->num_links = 2;
  m->links_dim = 3;
  m->nx = {0, 2, 1, 0};
  m->sed.num_sed_classes = 2;
  m->qlat_tot_sed.reset(3, 3, 2);
  m->qlat_tot_sed[1][1][1] = 1.5;
  m->qlat_tot_sed[2][1][1] = 2.25;
  m->qlat_tot_sed[1][2][2] = 10.0;
  m->run_params.fyssi_on = 1;
  m->run_params.fyssi = dir.file("profile.txt");
  ASSERT_EQ(write_end_files(*m), 0);
  ASSERT_EQ(write_end_files(*m), 0);
  const std::string once =
      "  1.50   2.25   0.00 \n  0.00   0.00  10.00 \n\n----------------------------------------------------------\n";
  EXPECT_EQ(read_file(dir.file("profile.txt")), once + once);
}

}  // namespace
