// Sediment classes, constituent growth and the contaminant inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/grid_readers.h"
#include "input/mapping_table.h"
#include "input/quality_inputs.h"
#include "tests/input/grid_fixture.h"

namespace {

class QualityInputs : public grid_input_test {
 protected:
  static std::string row(int id, const std::string& values) {
    std::string line = std::to_string(id);
    line.resize(86, ' ');
    return line + values + "\n";
  }
  static std::string sediment_row(const std::string& description, const std::string& values) {
    std::string line = description;
    line.resize(40, ' ');
    return line + values + "\n";
  }
  // A mapping table with a SEDIMENTS block of three classes (0.01 mm,
  // exactly SAND_SIZE 0.0625 mm, 0.5 mm) and its erosion properties.
  void sediment_mapping_table() {
    write("soil.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
    m->mapping_table =
        write("t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n\nSEDIMENTS\nNUM_SED 3\ntitle\n" +
                           sediment_row("clay", "2.65 0.01 0.1 clay.out") +
                           sediment_row("silt", "2.65 0.0625 0.1 silt.out") +
                           sediment_row("sand", "2.65 0.5 0.1 sand.out") +
                           "\nSOIL_EROSION_PROPS Soils\nNUM_IDS 1\nNUM_SED 3\ntitle\n" +
                           row(1, "1 2 3 4 5 0.2 0.3 0.5") + "\n");
    m->mapping_table_on = 1;
    check_mapping_tables(m->mapping_table, m->mapping_block_found, 0, 1);
  }
};

}  // namespace

TEST(SedimentPhysics, ViscosityAndFallVelocity) {
  // Water at 20 degrees C: about 1.0e-6 m2/s, less when warmer.
  EXPECT_NEAR(water_kinematic_viscosity(20.0), 1.0e-6, 0.02e-6);
  EXPECT_LT(water_kinematic_viscosity(30.0), water_kinematic_viscosity(20.0));
  const double nu = 1.0e-6;
  // Up to 0.1 mm: Stokes' law, (G - 1) g d^2 / (18 nu).
  EXPECT_DOUBLE_EQ(particle_fall_velocity(2.65, 1e-4, nu), 1.65 * 9.81 * 1e-8 / (18 * nu));
  EXPECT_DOUBLE_EQ(particle_fall_velocity(2.65, 1e-5, nu), 1.65 * 9.81 * 1e-10 / (18 * nu));
  // Above: the drag form, slower than Stokes and close to it just above.
  const double d = 1.001e-4;
  const double v = particle_fall_velocity(2.65, d, nu);
  EXPECT_LT(v, 1.65 * 9.81 * d * d / (18 * nu));
  EXPECT_NEAR(v, 1.65 * 9.81 * d * d / (18 * nu), 0.1 * v);
  // Known values for quartz (2.65) in water at 20 degrees C: 0.05 mm on the
  // Stokes side, 0.2 mm on the drag side.
  const double nu20 = water_kinematic_viscosity(20.0);
  EXPECT_NEAR(nu20, 9.98821e-7, 1e-12);
  EXPECT_NEAR(particle_fall_velocity(2.65, 0.05e-3, nu20), 2.25078e-3, 1e-8);
  EXPECT_NEAR(particle_fall_velocity(2.65, 0.2e-3, nu20), 2.69510e-2, 1e-7);
  const double r = std::pow(1.65 * 9.81 / (nu * nu), 0.3333333) * 5e-4;
  EXPECT_DOUBLE_EQ(particle_fall_velocity(2.65, 5e-4, nu), (std::sqrt(0.0139 * r * r * r + 1) - 1) * 8 * nu / 5e-4);
}

TEST_F(QualityInputs, SedimentClassesAsConstituents) {
  m->sed.soil_erosion = 1;
  read_fixture_cells();
  sediment_mapping_table();
  m->run_params.soil_erosion = 11;  // mode 2, formula 1
  m->run_params.sand_size = 0.0625;
  m->run_params.water_temp = -4.0;
  m->run_params.outlet_sed_flux = "sed_outlet.out";
  capture(read_sediment_tables);
  ASSERT_EQ(global_error.fatal, 0);
  ASSERT_NE(m->sed_params, nullptr);
  const ov_sediment_record& s = *m->sed_params;
  EXPECT_EQ(s.erosion_mode, 2);
  EXPECT_EQ(s.erosion_formula, 1);
  EXPECT_EQ(s.water_temp, 0.0);
  EXPECT_EQ(m->ov_con_trans, 1);
  EXPECT_EQ(m->num_contam, 3);
  EXPECT_EQ(m->sed.num_sed_classes, 3);
  // A class of exactly SAND_SIZE is sand; fine classes are listed first.
  EXPECT_EQ(m->sand, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(s.sed_class, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(m->sed.num_fine_classes, 1);
  EXPECT_EQ(m->sed.num_sand_classes, 2);
  EXPECT_DOUBLE_EQ(s.sed_density[1], 2.65 * 998.2 * 1000);
  EXPECT_DOUBLE_EQ(s.fall_velocity[1], particle_fall_velocity(2.65, 1e-5, s.water_viscosity));
  EXPECT_DOUBLE_EQ(s.splash_K[4], 1.0);
  EXPECT_DOUBLE_EQ(s.sed_K[4], 5.0);
  EXPECT_DOUBLE_EQ(s.sed_fract[4][3][1], 0.5);
  EXPECT_NE(m->sed.outlet_sed_flux_file.file, nullptr);
}

// WATER_TEMP between absolute zero and 0 is taken (the sediments count it
// as 0, as above); absolute zero and below are refused, as is a grain size
// below 0. Cards that no part of this run uses are not checked.
TEST_F(QualityInputs, QualityCardsAreCheckedOnlyWhereTheRunUsesThem) {
  struct card_case {
    double water_temp;
    double sand_size;
    int erosion;
    const char* says;  // "" when accepted
  };
  const card_case cases[] = {
      {-4.0, 0.0625, 1, ""},
      {-273.15, 0.0625, 1, "Error: WATER_TEMP is -273.15; a water temperature lies above absolute zero"},
      {-300.0, 0.0625, 0, ""},  // neither sediments nor nutrients
      {20.0, -0.1, 1, "Error: SAND_SIZE is -0.1; a grain size lies between 0 and 10000 mm"},
  };
  for (const card_case& c : cases) {
    global_error = error_record{};
    m->sed.soil_erosion = c.erosion;
    m->run_params.water_temp = c.water_temp;
    m->run_params.sand_size = c.sand_size;
    const std::string out = capture(check_quality_cards);
    EXPECT_EQ(global_error.fatal, c.says[0] != '\0' ? 1 : 0) << c.water_temp << " " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST_F(QualityInputs, MissingSedimentBlocksAndBadOutputs) {
  struct case_t {
    bool map;
    const char* outlet;
    int code_seen;  // 0: only fatal is checked
  };
  for (const case_t& k : {case_t{false, "sed_outlet.out", 92}, case_t{true, "no_dir/sub/out", 4}}) {
    SCOPED_TRACE(k.outlet);
    fresh_model();
    m->sed.soil_erosion = 1;
    read_fixture_cells();
    if (k.map) sediment_mapping_table();
    m->run_params.outlet_sed_flux = k.outlet;
    if (k.code_seen == 4) {
      write("no_dir", "a file, not a folder");
    }
    capture(read_sediment_tables);
    EXPECT_EQ(global_error.fatal, 1);
    if (k.code_seen == 4) {
      EXPECT_EQ(global_error.code, 4);
      EXPECT_EQ(global_error.file_kind, "outlet sediment hydrograph");
    }
  }
}

TEST_F(QualityInputs, NutrientBlockAfterTwoContaminants) {
  read_fixture_cells();
  m->soil_con_trans = 1;
  m->nutrients = 1;
  add_constituents(*m, 2, 7, 0);
  add_constituents(*m, 9, 7, 1);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->num_contam, 15);
  EXPECT_EQ(m->num_nsm_contam, 13);
  EXPECT_EQ(m->first_nsm_contam, 3);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(m->constituent_type[i], i <= 2 ? 1 : (i <= 11 ? 2 : 3)) << i;
  EXPECT_EQ(m->contam_conc.count(), 15);
  EXPECT_EQ(m->contam_conc.row_len(), 7);
  EXPECT_EQ(m->OV_MASS_INIT.count(), 15);
  EXPECT_EQ(m->soil_mass.count(), 15);
  EXPECT_FALSE(m->contam_names[3].empty());
  EXPECT_EQ(m->ov_source_rate.size(), 8u);
}

TEST_F(QualityInputs, NoConstituentsLeaveTheListEmpty) {
  read_fixture_cells();
  add_constituents(*m, 0, 7, 0);
  EXPECT_EQ(m->num_contam, 0);
  EXPECT_EQ(m->first_nsm_contam, -1);
  EXPECT_EQ(m->contam_conc.count(), 0);
}

TEST_F(QualityInputs, UniformContaminantValues) {
  read_fixture_cells();
  m->ov_con_trans = 1;
  m->num_contam_table = 2;
  m->ov_disp_coef = 0.1;
  m->ov_decay_coef = 0.2;
  m->ov_uptake_rate = 0.3;
  m->ov_mass_load = 0.4;
  const std::string out = capture(read_contaminant_inputs);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_NE(out.find("using uniform contaminant transport values\n"), std::string::npos);
  EXPECT_EQ(m->num_contam, 2);
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= 7; ++c) {
      EXPECT_DOUBLE_EQ(m->contam_disp[i][c], 0.1);
      EXPECT_DOUBLE_EQ(m->contam_decay[i][c], 0.2);
      EXPECT_DOUBLE_EQ(m->contam_uptake[i][c], 0.3);
      EXPECT_DOUBLE_EQ(m->contam_load[i][c], 0.4);
    }
}

// No card gives a number of uniform contaminants, so none is added. With
// NUTRIENTS the species to come are the run's constituents and the run goes
// on; without them the list would stay empty and the run is refused with
// code 125's message and one naming both cards.
TEST_F(QualityInputs, NoUniformContaminantCountAddsNoneAndNeedsAnotherConstituent) {
  for (const int nutrients : {1, 0}) {
    SCOPED_TRACE(nutrients);
    fresh_model();
    read_fixture_cells();
    m->ov_con_trans = 1;
    m->nutrients = nutrients;
    const std::string out = capture(read_contaminant_inputs);
    EXPECT_NE(out.find("using uniform contaminant transport values\n"), std::string::npos);
    EXPECT_EQ(m->num_contam_table, 0);
    EXPECT_EQ(m->num_contam, 0);
    if (nutrients) {
      EXPECT_EQ(global_error.code, 0);
      EXPECT_EQ(global_error.fatal, 0);
      EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    } else {
      EXPECT_EQ(global_error.fatal, 1);
      EXPECT_NE(out.find("Error: The number of contaminants is not a positive value.\n"), std::string::npos) << out;
      const std::size_t named = out.find("OV_CON_TRANS");
      EXPECT_NE(named, std::string::npos) << out;
      EXPECT_NE(out.find("CONTAMINANT_TRANSPORT", named), std::string::npos) << out;
    }
  }
}

TEST_F(QualityInputs, ContaminantLoadMapGoesToTheFirstConstituent) {
  m->contam_map_on = 1;
  read_fixture_cells();
  m->ov_con_trans = 1;
  m->num_contam_table = 1;
  m->contam_map_file = write("load.map", map_text("0 1 2 0\n3 4 5 0\n0 6 7 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->contam_input_file, m->contam_map_file, "r"));
  const std::string out = capture(read_contaminant_inputs);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_NE(out.find("reading contamimant load map from file: "), std::string::npos);
  for (int c = 1; c <= 7; ++c) EXPECT_DOUBLE_EQ(m->contam_load[1][c], c);
}

// The classes must be listed from the finest to the coarsest: a class finer
// than the one before it is refused, naming it; equal diameters pass.
TEST_F(QualityInputs, SedimentDiametersMustNotDescend) {
  struct case_t {
    const char* second;
    const char* third;
    bool refused;
  };
  for (const case_t& k : {case_t{"0.5", "0.0625", true}, case_t{"0.0625", "0.0625", false}}) {
    SCOPED_TRACE(k.third);
    fresh_model();
    m->sed.soil_erosion = 1;
    read_fixture_cells();
    write("soil.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
    m->mapping_table = write(
        "t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n\nSEDIMENTS\nNUM_SED 3\ntitle\n" +
                     sediment_row("clay", "2.65 0.01 0.1 clay.out") +
                     sediment_row("b", std::string("2.65 ") + k.second + " 0.1 b.out") +
                     sediment_row("c", std::string("2.65 ") + k.third + " 0.1 c.out") +
                     "\nSOIL_EROSION_PROPS Soils\nNUM_IDS 1\nNUM_SED 3\ntitle\n" + row(1, "1 2 3 4 5 0.2 0.3 0.5") +
                     "\n");
    m->mapping_table_on = 1;
    check_mapping_tables(m->mapping_table, m->mapping_block_found, 0, 1);
    m->run_params.soil_erosion = 1;
    m->run_params.outlet_sed_flux = "sed_outlet.out";
    const std::string out = capture(read_sediment_tables);
    if (k.refused) {
      EXPECT_EQ(global_error.fatal, 1);
      EXPECT_NE(out.find("sediment class 3 of the SEDIMENTS table has the diameter 0.0625 mm, finer than the 0.5 mm "
                         "of class 2"),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(global_error.fatal, 0) << out;
      EXPECT_EQ(m->sed_params->cell_outflow.size(), 8u);  // the erosion step's work arrays are sized
      EXPECT_EQ(m->sed_params->settle_fraction.size(), 4u);
    }
  }
}
