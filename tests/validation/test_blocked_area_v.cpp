// Cells whose area is partly blocked (OVR_FLOW_BLOCK) on a Green-Ampt
// plane: the water the run was given is the water it accounts for. The
// blocked part sheds its rain onto the open part, so the rain booked is the
// whole cell's, and every store counts a blocked cell's depth over its open
// part only, whichever overland scheme routes it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/validation/validation_support.h"

namespace blocked_area_v {

// 3 x 30 cells of 10 m, 36 mm/h for 45 of 90 minutes: 900 m2 x 0.036 m/h
// x 0.75 h per row of 30 cells.
constexpr double rain_volume = 3 * 30 * 100.0 * 0.036 * 0.75;

// A table row: the id and description in the first 86 columns.
std::string row(const std::string& head, const std::string& values) {
  return head + std::string(86 - head.size(), ' ') + values + "\n";
}

struct blocked_case {
  const char* name;
  const char* scheme;   // OVERTYPE
  const char* upper;    // area and faces of the upslope half's cells
  const char* lower;    // and of the downslope half's, the outlet among them
};

// Generates the plane in `dir`, gives it the blockage and the soil of the
// case and runs it; the summary.
std::string run_case(const blocked_case& c, const temp_dir& dir) {
  EXPECT_EQ(validation::generate(dir.path(), "plane",
                                 "--rows 3 --cols 30 --cell 10 --slope 0.02 --manning 0.03 --rain 36 "
                                 "--rain-minutes 45 --minutes 90 --timestep 5"),
            0);
  const std::string mask = read_file(dir.file("mask.asc"));
  std::string ids = mask.substr(0, mask.find("cols: 30\n") + 9);
  for (int r = 0; r < 3; ++r)
    for (int k = 1; k <= 30; ++k) ids += std::string(k <= 15 ? "1" : "2") + (k < 30 ? " " : "\n");
  write_file(dir.file("halves.idx"), ids);
  write_file(dir.file("plane.cmt"),
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"halves.idx\" \"Halves\"\n\n"
             "GREEN_AMPT_INFILTRATION \"Halves\"\nNUM_IDS 2\n" +
                 row("ID    DESCRIPTION", "KSAT(cm/h) PSI(cm) POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING") +
                 row("1     Upper", "0.65 16.68 0.501 0.211 0.015 0.330 0.133") +
                 row("2     Lower", "0.34 8.89 0.463 0.220 0.027 0.270 0.117") +
                 "\nGREEN_AMPT_INITIAL_SOIL_MOISTURE \"Halves\"\nNUM_IDS 2\n" + row("ID    DESCRIPTION", "THETA") +
                 row("1     Upper", "0.25") + row("2     Lower", "0.20") +
                 "\nOVR_FLOW_BLOCK \"Halves\"\nNUM_IDS 2\n" +
                 row("ID    DESCRIPTION", "AREA NORTH EAST SOUTH WEST") + row("1     Upper", c.upper) +
                 row("2     Lower", c.lower));
  write_file(dir.file("plane.prj"),
             read_file(dir.file("plane.prj")) +
                 "MAPPING_TABLE plane.cmt\nGREEN_AMPT\nCONDUCTIVITY\nCAPILLARY\nPOROSITY\nMOISTURE\n"
                 "OVR_FLOW_BLOCK\nOVERTYPE " + c.scheme + "\n");
  const int status = validation::run_model(dir.path(), "plane.prj");
  EXPECT_EQ(status, 0) << read_file(dir.file("console.txt"));
  return read_file(dir.file("plane.sum"));
}

double after(const std::string& text, const std::string& label) {
  const double v = validation::value_after(text, label);
  EXPECT_FALSE(std::isnan(v)) << "no line " << label << "\n" << text;
  return v;
}

TEST(BlockedArea, RainIsInfiltrationOutflowAndStoresWithBlockedCells) {
  const blocked_case cases[] = {
      {"ADE, a fifth of every cell blocked", "ADE", "0.2 0 0 0 0", "0.2 0 0 0 0"},
      {"ADE, a fifth of the upper half blocked", "ADE", "0.2 0 0 0 0", "0 0 0 0 0"},
      {"ADE, faces and half the lower half blocked", "ADE", "0 0.1 0.3 0.1 0.3", "0.5 0.1 0.3 0.1 0.3"},
      {"explicit, a fifth of every cell blocked", "explicit", "0.2 0 0 0 0", "0.2 0 0 0 0"},
      {"explicit, a fifth of the upper half blocked", "explicit", "0.2 0 0 0 0", "0 0 0 0 0"},
      {"explicit, faces and half the lower half blocked", "explicit", "0 0.1 0.3 0.1 0.3", "0.5 0.1 0.3 0.1 0.3"},
      {"ADE-PC, a fifth of every cell blocked", "ADE-PC", "0.2 0 0 0 0", "0.2 0 0 0 0"},
  };
  for (const blocked_case& c : cases) {
    SCOPED_TRACE(c.name);
    const temp_dir dir;
    const std::string summary = run_case(c, dir);
    // The rain is the whole cells' rain, blocked parts and all.
    EXPECT_NEAR(after(summary, "volume of rainfall to overland:"), rain_volume, 0.05);
    const double infiltrated = after(summary, "volume of infiltrated water:");
    const double discharged = after(summary, "volume of discharge:");
    const double left = after(summary, "volume remaining on surface:");
    EXPECT_GT(infiltrated, 0.1 * rain_volume);
    EXPECT_GT(discharged, 0.1 * rain_volume);
    // The printed terms (one decimal each) add up to the rain ...
    EXPECT_NEAR(infiltrated + discharged + left, rain_volume, 0.2);
    // ... and the balances, computed from the unrounded volumes, close
    // within a millionth of the rain (their errors print in percent).
    EXPECT_LE(std::fabs(after(summary, "mass conservation error:")), 1e-4);
    EXPECT_LE(std::fabs(after(summary, "Overall mass balance error =")), 1e-4);
    EXPECT_LE(std::fabs(after(summary, "Mass balance error of surface components =")), 1e-4);
  }
}

// The Richards columns under blocked cells: a column spans its whole cell
// while its pond stands on the open part, so the depth the pond loses is
// the column's intake over the open share. The erosion example with a
// fifth of every cell blocked: the columns' books close (they gained 2.2 %
// more than the ponds gave when the two were taken over the same area).
TEST(BlockedArea, RichardsColumnsTakeWhatTheOpenPartsPondsGive) {
  const temp_dir dir;
  bundled::copy_example_inputs("erosion", dir.path());
  std::string table = read_file(dir.file("erosion.cmt"));
  table.insert(table.find("\n") + 1, "INDEX_MAP mask.asc Blocks\n");
  table += "\nOVR_FLOW_BLOCK Blocks\nNUM_IDS 1\n" + row("ID DESCRIPTION", "AREA NORTH EAST SOUTH WEST") +
           row("1     Fenced fields", "0.2 0.1 0.3 0.1 0.3") +
           "\nRICHARDS_EQN_INFILTRAIION_HAVERCAMP Soils\nNUM_IDS 2\nNUM_SOIL_LAYERS 3\n"
           "ID KS(cm/h) THETAS THETAR THETA THETAWP THETAFC THICKNESS(cm) ALPHA(cm) BETA AHAV BHAV DZ(cm)\n"
           "1 0.34 0.434 0.027 0.25 0.117 0.25 10 40 3.0 100000 3.5 2\n"
           "  0.20 0.434 0.027 0.27 0.117 0.25 20 40 3.0 100000 3.5 4\n"
           "  0.10 0.450 0.020 0.30 0.130 0.30 30 60 2.5 100000 3.0 5\n"
           "2 1.09 0.412 0.041 0.18 0.095 0.20 10 30 3.5 200000 4.0 2\n"
           "  0.60 0.412 0.041 0.20 0.095 0.20 20 30 3.5 200000 4.0 4\n"
           "  0.34 0.434 0.027 0.25 0.117 0.25 30 40 3.0 100000 3.5 5\n";
  write_file(dir.file("erosion.cmt"), table);
  std::string project;
  std::istringstream lines(read_file(dir.file("erosion.prj")));
  for (std::string line; std::getline(lines, line);) {
    const std::string word = line.substr(0, line.find(' '));
    if (word != "GREEN_AMPT" && word != "CONDUCTIVITY" && word != "CAPILLARY" && word != "POROSITY" &&
        word != "MOISTURE")
      project += line + "\n";
  }
  write_file(dir.file("erosion.prj"), project + "OVR_FLOW_BLOCK\nINF_RICHARDS\nRICHARDS_C_OPTION havercamp\n");
  ASSERT_EQ(validation::run_model(dir.path(), "erosion.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("erosion.sum"));
  EXPECT_GT(after(summary, "net vol infiltrated to soil (cu. m.):"), 100.0);
  EXPECT_LE(std::fabs(after(summary, "Richard equation mass balance error")), 1e-3);
  EXPECT_LE(std::fabs(after(summary, "Overall mass balance error =")), 1e-4);
  EXPECT_LE(std::fabs(after(summary, "Mass balance error of surface components =")), 1e-3);
}

}  // namespace blocked_area_v
