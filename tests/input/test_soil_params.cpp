// Soil hydraulic parameters and initial soil water: unit conversions, the
// area reduction, redistribution requirements and the aquifer bottom.
#include <gtest/gtest.h>

#include <string>

#include "input/grid_readers.h"
#include "input/soil_params.h"
#include "tests/input/grid_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the infiltration and water table readers on small hand-written maps and checks the unit
// conversions, the working copies of the soil water, and the refusals. A test first sets the card
// flags on the model, then reads the fixture's cells, then opens its map files or names them, and
// then calls the reader. Cell values such as init_moisture are written after the cells are read
// and before the reader runs, because the reader copies and bounds them. Results are read back
// from the model's arrays, which count cells from 1 to 7, and from global_error and the captured
// output.
class SoilParams : public grid_input_test {
 protected:
  // A map of the fixture with one value on every active cell.
  std::string uniform_map(const std::string& name, const std::string& v) {
    // The 4 by 4 pattern has 2, 3 and 2 active cells in its first three rows, numbered row by row
    // from 1 to 7. The zeros stand at the inactive positions, so a value that leaks in from there
    // shows up as 0.
    return write(name, map_text("0 " + v + " " + v + " 0\n" + v + " " + v + " " + v + " 0\n0 " + v + " " + v +
                                " 0\n0 0 0 0\n"));
  }
  // Sets both halves of a map input: the model's file name, through the path reference, and the
  // open handle the reader takes its values from. It returns void because ASSERT_TRUE can only be
  // used in a function without a return value.
  void open_map(file_object& f, std::string& path, const std::string& name, const std::string& v) {
    path = uniform_map(name, v);
    ASSERT_TRUE(file_open(f, path, "r"));
  }
};

}  // namespace

TEST_F(SoilParams, GreenAmptMapsAreConvertedToSiUnits) {
  m->green_ampt_on = 1;
  m->conductivity_on = m->capillary_on = m->porosity_on = 1;
  read_fixture_cells();
  open_map(m->conductivity_map_file, m->conductivity, "ks.map", "3.6");
  open_map(m->capillary_map_file, m->capillary, "hc.map", "25");
  open_map(m->porosity_map_file, m->porosity_file, "por.map", "0.43");
  // One negative and one ordinary content, so that the bound at 0 is seen to act on cell 3 and to
  // leave cell 4 alone.
  m->init_moisture[3] = -0.1;
  m->init_moisture[4] = 0.2;
  read_infiltration_params(*m);
  ASSERT_EQ(global_error.fatal, 0);
  for (int c = 1; c <= 7; ++c) {
    // 3.6 cm/h is 0.036 m in 3600 s, which is 1e-5 m/s. The tolerance of 1e-20 leaves room for a
    // few units in the last place of the division.
    EXPECT_NEAR(m->hyd_cond[c], 1e-5, 1e-20);  // 3.6 cm/h
    EXPECT_DOUBLE_EQ(m->cap_head[c], 0.25);    // 25 cm
    EXPECT_DOUBLE_EQ(m->porosity[c], 0.43);
  }
  // The surface copy is taken before a negative content is set to 0.
  EXPECT_DOUBLE_EQ(m->surf_moisture[3], -0.1);
  EXPECT_DOUBLE_EQ(m->init_moisture[3], 0.0);
  EXPECT_DOUBLE_EQ(m->surf_moisture[4], 0.2);
}

TEST_F(SoilParams, AreaReductionIsStoredAsTheRemainingFraction) {
  m->green_ampt_on = 1;
  m->area_reduction_on = 1;
  read_fixture_cells();
  // This input is given as a path without an open handle; the reader opens the file itself. The
  // other maps in these tests are opened beforehand with open_map.
  m->run_params.area_reduction = uniform_map("ar.map", "0.3");
  read_infiltration_params(*m);
  ASSERT_EQ(global_error.fatal, 0);
  // The map holds the fraction taken away: 0.3 becomes 1 - 0.3 = 0.7.
  for (int c = 1; c <= 7; ++c) EXPECT_DOUBLE_EQ(m->area_reduction_frac[c], 0.7);
}

TEST_F(SoilParams, MissingAreaReductionFileIsFatal) {
  m->green_ampt_on = 1;
  m->area_reduction_on = 1;
  read_fixture_cells();
  m->run_params.area_reduction = "no_such.map";
  const std::string out = capture(read_infiltration_params);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Can't open area reduction file named: no_such.map\n"), std::string::npos);
}

// Neither case sets residual_sat_on. With the pore index off the reader stops at its first check;
// with it on, that check passes and the reader stops at the residual saturation, which shows the
// order of the two checks.
TEST_F(SoilParams, RedistributionNeedsPoreIndexAndResidualSaturation) {
  struct case_t {
    int pore_index_on;
    const char* message;
  };
  for (const case_t& k : {case_t{0, "For infiltration redistribution, pore index map must be specified\n"},
                          case_t{1, "residual saturation map must be specified"}}) {
    SCOPED_TRACE(k.message);
    // Flags and maps of the case before must not carry over, so each case builds its own model.
    fresh_model();
    m->inf_redist_on = 1;
    m->pore_index_on = k.pore_index_on;
    read_fixture_cells();
    if (k.pore_index_on) open_map(m->pore_index_map_file, m->pore_index_file, "pi.map", "0.4");
    // A nonzero content, so that the surface copy would read 0.3 if the reader went on after the
    // refusal.
    m->init_moisture[1] = 0.3;
    // These refusals go to stderr, which capture does not return, so it is captured separately
    // around the call.
    testing::internal::CaptureStderr();
    capture(read_infiltration_params);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(err.find(k.message), std::string::npos);
    EXPECT_NE(err.find("Program stopped.\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(m->surf_moisture[1], 0.0);  // the rest of the reader is skipped
  }
}

TEST_F(SoilParams, RedistributionCopiesTheInitialContent) {
  m->inf_redist_on = 1;
  m->pore_index_on = m->residual_sat_on = m->porosity_on = 1;
  read_fixture_cells();
  open_map(m->porosity_map_file, m->porosity_file, "por.map", "0.45");
  open_map(m->pore_index_map_file, m->pore_index_file, "pi.map", "0.4");
  open_map(m->residual_sat_map_file, m->residual_sat, "rs.map", "0.05");
  // A different content in each cell, 0.1 to 0.7, makes a shifted cell index visible. Cells 5 to 7
  // lie above the porosity of 0.45 and are still expected to be copied unchanged.
  for (int c = 1; c <= 7; ++c) m->init_moisture[c] = 0.1 * c;
  read_infiltration_params(*m);
  ASSERT_EQ(global_error.fatal, 0);
  for (int c = 1; c <= 7; ++c) {
    EXPECT_DOUBLE_EQ(m->surf_moisture[c], 0.1 * c);
    EXPECT_DOUBLE_EQ(m->redist_theta[c], 0.1 * c);
    EXPECT_DOUBLE_EQ(m->redist_theta_surf[c], 0.1 * c);
    EXPECT_DOUBLE_EQ(m->pore_index[c], 0.4);
    EXPECT_DOUBLE_EQ(m->resid_sat[c], 0.05);
  }
}

TEST_F(SoilParams, RedistributionNeedsAPorosityAboveTheResidualContent) {
  struct soil_case {
    const char* porosity;  // POROSITY map value; "" for no POROSITY map
    const char* residual;
    bool ok;
  };
  // The refused rows are a missing map, a porosity of 0, one above 1, one equal to the residual
  // content and a negative residual content. The equal pair 0.3 and 0.3 shows that the porosity
  // must be strictly greater.
  for (const soil_case& k : {soil_case{"0.45", "0.05", true}, soil_case{"", "0.05", false},
                             soil_case{"0", "0", false}, soil_case{"1.2", "0.05", false},
                             soil_case{"0.3", "0.3", false}, soil_case{"0.45", "-0.01", false}}) {
    SCOPED_TRACE(testing::Message() << "porosity " << k.porosity << " residual " << k.residual);
    fresh_model();
    m->inf_redist_on = 1;
    m->pore_index_on = m->residual_sat_on = 1;
    // This tests the first character, not the number: the text "0" still counts as a given map, so
    // the zero porosity reaches the reader's own check.
    m->porosity_on = *k.porosity ? 1 : 0;
    read_fixture_cells();
    if (*k.porosity) open_map(m->porosity_map_file, m->porosity_file, "por.map", k.porosity);
    open_map(m->pore_index_map_file, m->pore_index_file, "pi.map", "0.4");
    open_map(m->residual_sat_map_file, m->residual_sat, "rs.map", k.residual);
    testing::internal::CaptureStderr();
    capture(read_infiltration_params);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_error.fatal, k.ok ? 0 : 1);
    // The comparison works in both directions: the accepted pair must not print the message, the
    // others must. Cell 1 is named because the maps are uniform and the first cell already fails.
    EXPECT_EQ(err.find("For infiltration redistribution, grid cell 1 needs a porosity above 0") != std::string::npos,
              !k.ok)
        << err;
  }
}

TEST_F(SoilParams, MoistureMapReachesTheWorkingCopies) {
  // The MOISTURE map is read with the ET maps, after the Green-Ampt maps;
  // the working copies and the bound on negative contents follow it.
  for (const bool redistribution : {false, true}) {
    SCOPED_TRACE(redistribution ? "redistribution" : "Green-Ampt");
    fresh_model();
    m->moisture_on = 1;
    if (redistribution) {
      m->inf_redist_on = 1;
      m->pore_index_on = m->residual_sat_on = m->porosity_on = 1;
    } else {
      m->green_ampt_on = 1;
    }
    read_fixture_cells();
    if (redistribution) {
      open_map(m->porosity_map_file, m->porosity_file, "por.map", "0.45");
      open_map(m->pore_index_map_file, m->pore_index_file, "pi.map", "0.4");
      open_map(m->residual_sat_map_file, m->residual_sat, "rs.map", "0.05");
    }
    // Cell 2 gets the negative content, the other six 0.25. The test does not write init_moisture
    // itself, so a 0.25 in the working copies has come through this map.
    m->moisture = write("sm.map", map_text("0 0.25 -0.1 0\n0.25 0.25 0.25 0\n0 0.25 0.25 0\n0 0 0 0\n"));
    ASSERT_TRUE(file_open(m->moisture_map_file, m->moisture, "r"));
    const std::string out = capture(read_infiltration_params);
    ASSERT_EQ(global_error.fatal, 0) << out;
    EXPECT_DOUBLE_EQ(m->surf_moisture[1], 0.25);
    EXPECT_DOUBLE_EQ(m->surf_moisture[2], -0.1);  // the surface copy is taken first
    if (redistribution) {
      EXPECT_DOUBLE_EQ(m->redist_theta[1], 0.25);
      // Cell 7 is the last one, so the copy has to run to the end of the cell range.
      EXPECT_DOUBLE_EQ(m->redist_theta_surf[7], 0.25);
      // The negative content of cell 2 draws no message with redistribution; the Green-Ampt branch
      // below both reports it and sets it to 0, without a fatal error.
      EXPECT_EQ(out.find("negative"), std::string::npos);
    } else {
      EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.25);
      EXPECT_DOUBLE_EQ(m->init_moisture[2], 0.0);
      EXPECT_NE(out.find("initial water content of cell 2 is negative"), std::string::npos) << out;
    }
  }
}

TEST_F(SoilParams, DerivedAquiferBottomNeverLiesAboveTheGround) {
  m->richards_on = 1;
  m->water_table_on = 1;
  read_fixture_cells();
  // Cell 1 (ground 11) has its table at 12; the others 1 m under the ground.
  m->water_table = write("wt.map", map_text("0 12 11 0\n12 13 14 0\n0 15 16 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->water_table_file, m->water_table, "r"));
  const std::string out = capture(read_water_table_maps);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->aquifer_delta_z, 0.1);
  // The derived bottom is the table less the spacing, 12 - 0.1 = 11.9, which is above the ground
  // at 11, so the ground elevation is taken. The message below still quotes the 11.9.
  EXPECT_DOUBLE_EQ(m->bottom_elev[1], 11.0);
  // Ground is 10 + c and the table 1 m lower, so the bottom is 10 + c - 1 - 0.1. For cell 2 that
  // gives 12 - 1.1 = 10.9, below the ground and therefore left as derived.
  for (int c = 2; c <= 7; ++c) EXPECT_NEAR(m->bottom_elev[c], 10.0 + c - 1.1, 1e-12);
  EXPECT_NE(out.find("Aquifer bottom elevation 11.900000 for cell 1 is at or above ground surface elevation "
                     "11.000000 \nAquifer bottom elevation set to ground elevation \n"),
            std::string::npos);
  EXPECT_EQ(m->water_table_file.file, nullptr);  // closed after reading
}

TEST_F(SoilParams, WaterTableFileThatIsNotOpenIsReported) {
  m->richards_on = 1;
  m->water_table_on = 1;
  read_fixture_cells();
  // Only the name is set. Unlike the area reduction map, this file has to be open before the
  // reader is called.
  m->water_table = "wt.map";
  capture(read_water_table_maps);
  EXPECT_EQ(global_error.fatal, 1);
}

namespace {

// A multi-layer soil table of two types; value 8 of a layer line is the
// initial water content (layer 3 carries eight values).
std::string layered_table() {
  // The initial contents encode their origin: 0.2x belongs to type 1 and 0.3x to type 2, with x
  // the layer. A value taken from the wrong type or layer is thus recognisable.
  return "2\n0\n"
         "1\n1 0.3 0 0.45 0.2 0.1 0.05 0.21 10\n1 0.3 0 0.45 0.2 0.1 0.05 0.22 20\n1 0.3 0 0.45 0.2 0.1 0.05 0.23\n"
         "2\n1 0.3 0 0.45 0.2 0.1 0.05 0.31 10\n1 0.3 0 0.45 0.2 0.1 0.05 0.32 20\n1 0.3 0 0.45 0.2 0.1 0.05 0.33\n";
}

}  // namespace

TEST_F(SoilParams, LayeredSoilTypesGiveTheLayerWaterContents) {
  m->multi_layer_on = 1;
  read_fixture_cells();
  // An ASSERT that fails inside the helper leaves only the helper; this wrapper ends the test as
  // well, before the reader runs on files that did not open.
  ASSERT_NO_FATAL_FAILURE(open_soil_files("0 1 2 0\n2 1 1 0\n0 2 2 0\n0 0 0 0\n", layered_table()));
  capture(read_infiltration_params);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->soiltype, (std::vector<int>{0, 1, 2, 2, 1, 1, 2, 2}));
  EXPECT_DOUBLE_EQ(m->surf_moisture[1], 0.21);
  // The first index is the cell, the second the layer. Cell 2 has type 2, so its layers start with
  // 0.31, while cell 4 has type 1 and ends with 0.23.
  EXPECT_DOUBLE_EQ(m->THETA_ML[2][1], 0.31);
  EXPECT_DOUBLE_EQ(m->THETA_ML[2][2], 0.32);
  EXPECT_DOUBLE_EQ(m->THETA_ML[4][3], 0.23);
}

TEST_F(SoilParams, LayeredSoilTypeMissingFromTheTableIsFatal) {
  m->multi_layer_on = 1;
  read_fixture_cells();
  // The 3 is the third active cell of the second row, so cell 5; the table holds types 1 and 2.
  ASSERT_NO_FATAL_FAILURE(open_soil_files("0 1 2 0\n2 1 3 0\n0 2 2 0\n0 0 0 0\n", layered_table()));
  const std::string out = capture(read_infiltration_params);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("cell 5 has soil type 3"), std::string::npos) << out;
}

TEST_F(SoilParams, EvapotranspirationMapsAndTheMoistureMap) {
  m->long_term = 1;
  m->et_calc_penman = 1;
  m->green_ampt_on = 1;
  m->albedo_map_on = m->canopy_map_on = m->wilting_point_map_on = 1;
  m->moisture_on = 1;
  read_fixture_cells();
  open_map(m->albedo_map_file, m->albedo_file, "alb.map", "0.23");
  open_map(m->wilting_point_map_file, m->wilting_point, "wp.map", "0.08");
  open_map(m->moisture_map_file, m->moisture, "sm.map", "0.27");
  const std::string summary = (dir_ / "summary.txt").string();
  ASSERT_TRUE(file_open(m->summary_file, summary, "w"));
  const std::string out = capture(read_infiltration_params);
  // Closing flushes the summary, so that its text is on disk when it is read back below.
  file_close_checked(m->summary_file);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->et_param_maps[0][6], 0.23);
  EXPECT_DOUBLE_EQ(m->wilting_theta[6], 0.08);
  EXPECT_DOUBLE_EQ(m->init_moisture[6], 0.27);
  // The canopy map comes from the table: the summary file gets its own line.
  EXPECT_NE(out.find("reading canopy resistance table and map from the master table file\n"), std::string::npos);
  const std::string text = read_file(summary);
  EXPECT_NE(text.find("reading canopy resistance map from file\n"), std::string::npos);
  EXPECT_EQ(text.find("reading canopy resistance table"), std::string::npos);
}
