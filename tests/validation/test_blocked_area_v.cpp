// Cells whose area is partly blocked (OVR_FLOW_BLOCK) on a Green-Ampt
// plane: the water the run was given is the water it accounts for. The
// blocked part sheds its rain onto the open part, so the rain booked is the
// whole cell's, and every store counts a blocked cell's depth over its open
// part only, whichever overland scheme routes it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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

}  // namespace blocked_area_v
