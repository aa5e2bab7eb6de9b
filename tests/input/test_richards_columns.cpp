// The Richards soil columns: node properties from the soil table, the
// initial heads and contents, and the initial water table in the column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "input/grid_readers.h"
#include "input/richards_columns.h"
#include "tests/input/grid_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// One Brooks-Corey soil type: layers of 10, 20 and 30 cm with node spacings
// of 2, 5 and 10 cm and conductivities 1, 0.5 and 0.25 cm/h; saturated
// 0.45, residual 0.05, initial 0.3, pore index 0.5, bubbling head 20 cm.
std::string brooks_table() {
  auto layer = [](double ks, double thickness, double spacing) {
    return std::to_string(ks) + " 0.45 0.05 0.3 0.1 0.2 " + std::to_string(thickness) + " 0.5 20 " +
           std::to_string(spacing) + "\n";
  };
  return "1\n0\n1\n" + layer(1.0, 10, 2) + layer(0.5, 20, 5) + layer(0.25, 30, 10);
}

class RichardsColumns : public grid_input_test {
 protected:
  // Richards on with the soil table and type map open, as the file table
  // leaves them.
  void prepare(bool water_table) {
    m->richards_on = 1;
    m->richards_c_option_mode = 1;
    m->dt_copy = 60.0;
    m->soil_moist_depth = 40.0;
    m->water_table_on = water_table ? 1 : 0;
    read_fixture_cells();
    ASSERT_NO_FATAL_FAILURE(open_soil_files("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n", brooks_table()));
    if (water_table) {
      // Cell 1 (ground 11) under a table at 12; every other cell's table
      // 0.35 m below its ground.
      m->water_table = write("wt.map", map_text("0 12 11.65 0\n12.65 13.65 14.65 0\n0 15.65 16.65 0\n0 0 0 0\n"));
      ASSERT_TRUE(file_open(m->water_table_file, m->water_table, "r"));
    }
  }
};

}  // namespace

TEST_F(RichardsColumns, NodesTakeTheirHorizonAndTheClosedFormHeads) {
  prepare(false);
  read_infiltration_params(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->richards_node_count, 15);  // 13 nodes + 2
  EXPECT_EQ(m->PHEAD.cols(), 15);
  EXPECT_EQ(m->PHEAD.rows(), 7);
  EXPECT_TRUE(m->ALPHA.empty());  // Havercamp arrays only for option 2
  EXPECT_EQ(m->ABCD.size(), 16u);
  for (int c = 1; c <= 7; ++c) {
    EXPECT_EQ(m->numcells[c], 13);
    EXPECT_DOUBLE_EQ(m->totaldz[c], 60.0);
    EXPECT_DOUBLE_EQ(m->avgks[c], (1.0 * 10 + 0.5 * 20 + 0.25 * 30) / 60.0);
    EXPECT_DOUBLE_EQ(m->dtr[c], 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(m->root_depth[c], 0.4);
    EXPECT_DOUBLE_EQ(m->surf_moisture[c], 0.3);
  }
  const int c = 4;
  EXPECT_DOUBLE_EQ(m->DZ[c][5], 2.0);
  EXPECT_DOUBLE_EQ(m->DZ[c][6], 5.0);
  EXPECT_DOUBLE_EQ(m->DZ[c][10], 10.0);
  EXPECT_DOUBLE_EQ(m->DZ[c][0], 2.0);
  // Interface conductivities at the first node of horizons 2 and 3.
  EXPECT_DOUBLE_EQ(m->KS[c][6], 7.0 / (2.0 / 1.0 + 5.0 / 0.5));
  EXPECT_DOUBLE_EQ(m->KS[c][10], 15.0 / (5.0 / 0.5 + 10.0 / 0.25));
  EXPECT_DOUBLE_EQ(m->KS[c][7], 0.5);
  // thehac and BChc from the pore index: (2/l)/(2/l + 1) = 0.8.
  EXPECT_DOUBLE_EQ(m->thehac[c][3], 0.45 * 0.8);
  EXPECT_NEAR(m->BChc[c][3], -20.0 * std::pow(0.8, -2.0), 1e-12);
  // theta 0.3 lies on the dry branch: h = hb / Se^(1/l), Se = 0.625.
  EXPECT_NEAR(m->PHEAD[c][1], -20.0 / (0.625 * 0.625), 1e-12);
  EXPECT_NEAR(m->KHEAD[c][1], std::pow(51.2 / 20.0, -3.5), 1e-12);
  EXPECT_EQ(m->KHEAD[c][0], m->KHEAD[c][1]);
  EXPECT_GT(m->WATCAP[c][1], 0.0);
}

TEST_F(RichardsColumns, TheInitialWaterTableEndsTheColumn) {
  prepare(true);
  read_infiltration_params(*m);
  ASSERT_EQ(global_error.fatal, 0);
  // Cell 1: table above the ground; one saturated node under pressure.
  EXPECT_EQ(m->numcells[1], 1);
  EXPECT_EQ(m->yes_exfil[1], 1);
  EXPECT_EQ(m->exfil_at_start, 1);
  EXPECT_NEAR(m->PHEAD[1][1], 1.0 + 100.0, 1e-9);
  EXPECT_DOUBLE_EQ(m->THETA[1][1], 0.45);
  // Its aquifer bottom (table - 0.1 = 11.9) was lowered to the ground.
  EXPECT_DOUBLE_EQ(m->bottom_elev[1], 11.0);
  EXPECT_DOUBLE_EQ(m->aquifer_delta_z, 0.1);

  // Cell 2: ground 12, table 11.65. Nodes 1-5 (2 cm) and 6-9 (5 cm) lie
  // above the table; node 10 (10 cm, top 11.70) is cut to 5 cm, node 11
  // ends the column.
  const int c = 2;
  EXPECT_EQ(m->yes_exfil[c], 0);
  EXPECT_EQ(m->numcells[c], 11);
  EXPECT_NEAR(m->PHEAD[c][1], (11.65 - 11.98) * 100.0 - 1.0, 1e-9);
  EXPECT_NEAR(m->PHEAD[c][9], (11.65 - 11.70) * 100.0 - 2.5, 1e-9);
  EXPECT_NEAR(m->DZ[c][10], 5.0, 1e-9);
  EXPECT_NEAR(m->PHEAD[c][10], -2.5, 1e-9);
  EXPECT_NEAR(m->PHEAD[c][11], m->DZ[c][11] / 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(m->THETA[c][11], m->THETAS[c][11]);
  // Contents follow the heads: near the table a node is on the parabola.
  const double set = (0.36 - 0.05) / 0.4;
  const double h_star = -20.0 * std::pow(set, -2.0);
  const double r = m->PHEAD[c][10] / h_star;
  EXPECT_NEAR(m->THETA[c][10], 0.05 + 0.4 * (1.0 - (1.0 - set) * r * r), 1e-12);
  EXPECT_NEAR(m->THETA[c][1], 0.05 + 0.4 * std::pow(-20.0 / m->PHEAD[c][1], 0.5), 1e-12);
  EXPECT_DOUBLE_EQ(m->surf_moisture[c], m->THETA[c][1]);
}

TEST_F(RichardsColumns, UnusableSettingsStopWithAMessage) {
  // Without RICHARDS_C_OPTION neither relation can be used.
  prepare(false);
  m->richards_c_option_mode = 0;
  const std::string out = capture(read_infiltration_params);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("RICHARDS_C_OPTION"), std::string::npos);
  EXPECT_TRUE(m->PHEAD.empty());
}

TEST_F(RichardsColumns, ZeroPoreIndexIsRefusedBeforeAnyNaN) {
  prepare(false);
  file_close_checked(m->soil_layer_file);
  std::string table = brooks_table();
  table.replace(table.find("0.5 20 2"), 8, "0.0 20 2");
  m->soil_layer_input_file = write("soil0.tbl", table);
  ASSERT_TRUE(file_open(m->soil_layer_file, m->soil_layer_input_file, "r"));
  const std::string out = capture(read_infiltration_params);
  EXPECT_EQ(global_error.fatal, 1);
  // Refused where it is read, naming the line and the column.
  EXPECT_NE(out.find("(card SOIL_LAYER_INPUT_FILE), line 4: LAM of layer 1 of soil type 1 is 0; a Brooks-Corey "
                     "pore-size distribution index lies above 0."),
            std::string::npos)
      << out;
}

TEST_F(RichardsColumns, HavercampColumnsUseTheHavercampRelations) {
  prepare(false);
  m->richards_c_option_mode = 2;
  file_close_checked(m->soil_layer_file);
  const std::string layer10 = "1.0 0.45 0.05 0.25 0.1 0.2 10 40 2.5 1.2e6 4.7 2\n";
  const std::string layer20 = "0.5 0.45 0.05 0.25 0.1 0.2 20 40 2.5 1.2e6 4.7 5\n";
  const std::string layer30 = "0.25 0.45 0.05 0.25 0.1 0.2 30 40 2.5 1.2e6 4.7 10\n";
  m->soil_layer_input_file = write("hav.tbl", "1\n0\n1\n" + layer10 + layer20 + layer30);
  ASSERT_TRUE(file_open(m->soil_layer_file, m->soil_layer_input_file, "r"));
  capture(read_infiltration_params);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_FALSE(m->ALPHA.empty());
  // Half saturation (Se = 0.5) lies at |h| = alpha.
  EXPECT_NEAR(m->PHEAD[3][2], -40.0, 1e-9);
  EXPECT_NEAR(m->KHEAD[3][2], 1.2e6 / (1.2e6 + std::pow(40.0, 4.7)), 1e-15);
}

TEST_F(RichardsColumns, ColumnAboveTheTableIsHydrostaticAndItsWaterIsBooked) {
  prepare(true);
  const std::string summary = (dir_ / "summary.txt").string();
  ASSERT_TRUE(file_open(m->summary_file, summary, "w"));
  capture(read_infiltration_params);
  file_close_checked(m->summary_file);
  ASSERT_EQ(global_error.fatal, 0);

  // Brooks-Corey content at head h (cm): lambda 0.5, hb -20, theta_s 0.45,
  // theta_r 0.05, the parabola from h* to 0.
  const double set = (0.36 - 0.05) / 0.4;
  const double h_star = -20.0 * std::pow(set, -2.0);
  auto theta_of = [&](double h) {
    if (h <= -31.25) return 0.05 + 0.4 * std::sqrt(-20.0 / h);
    const double r = h / h_star;
    return 0.05 + 0.4 * (1.0 - (1.0 - set) * r * r);
  };
  // Cells 2 to 7: the table 35 cm below the ground. Nodes of 2 cm (5), 5 cm
  // (4), then the 10 cm node cut to the 5 cm above the table.
  const double spacing[] = {0, 2, 2, 2, 2, 2, 5, 5, 5, 5, 5};
  double column = 0.0;
  for (int c = 2; c <= 7; ++c) {
    ASSERT_EQ(m->numcells[c], 11);
    double top = 0.0;  // depth of the node top below the ground, cm
    for (int j = 1; j <= 10; ++j) {
      const double centre = top + spacing[j] / 2.0;
      EXPECT_NEAR(m->DZ[c][j], spacing[j], 1e-9);
      EXPECT_NEAR(m->PHEAD[c][j], -(35.0 - centre), 1e-9) << "cell " << c << " node " << j;
      EXPECT_NEAR(m->THETA[c][j], theta_of(-(35.0 - centre)), 1e-12);
      column += spacing[j] * theta_of(-(35.0 - centre));
      top += spacing[j];
    }
  }
  // Cell 1 is saturated to the surface: its single node adds nothing. The
  // total is in cm x m2 / 100.
  char expected[128];
  std::snprintf(expected, sizeof expected, "Inital volume of water in soil column= %lf \n \n", column * 900.0 / 100.0);
  EXPECT_NE(read_file(summary).find(expected), std::string::npos) << read_file(summary);
}
