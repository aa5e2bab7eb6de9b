// A run with channel constituents writes the constituents at the
// hydrograph points and the channel link/node series of every contaminant.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// The numbers of one line.
std::vector<double> numbers_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  double x = 0.0;
  while (in >> x) v.push_back(x);
  return v;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The paved catchment's outlet channel without its storm drains, two
// contaminants (no rain load, nothing on the ground) and the channel water
// at 5 g/m3 at the start; two hydrograph points on its link.
TEST(ConstituentLocationRun, SeriesAtThePointsAndOverTheNetwork) {
  temp_dir dir;
  bundled::copy_example_inputs("drains", dir.path());
  std::string project;
  for (const std::string& line : lines_of(read_file(dir.file("drains.prj"))))
    if (line.rfind("STORM_SEWER", 0) != 0 && line.rfind("PIPE_", 0) != 0 && line.rfind("SUPERLINK_", 0) != 0)
      project += line + "\n";
  project +=
      "MAPPING_TABLE drains.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\nINIT_CHAN_CONC 5.0\nALL_CONTAM_OUTPUT\n"
      "IN_HYD_LOCATION points.txt\nOUT_HYD_LOCATION points.hyd\nOUT_CON_LOCATION points.con\n"
      "OUT_MASS_LOCATION points.mas\n";
  write_file(dir.file("drains.prj"), project);
  write_file(dir.file("points.txt"), "2\n1 2\n1 4\n");
  const std::string title =
      "ID    DESCRIPTION                                                                     "
      "DISP DECAY UPTAKE LOAD CONC SOIL EXCH UNUSED\n";
  const std::string row =
      "1     Street                                                                          0 0 0 0 0 0 0 0\n";
  write_file(dir.file("drains.cmt"),
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"mask.asc\" \"All\"\n\nCONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n"
             "\"Red\" \"All\" \"red\"\nPRECIP_CONC 0.0\nPARTITION 0.0\nNUM_IDS 1\n" +
                 title + row + "\"Blue\" \"All\" \"blue\"\nPRECIP_CONC 0.0\nPARTITION 0.0\nNUM_IDS 1\n" + title + row);
  ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));

  // One line a minute (HYD_FREQ 1) over the 60 minutes: the elapsed
  // minutes, then per point the two contaminants' concentrations.
  const std::vector<std::string> con = lines_of(read_file(dir.file("points.con")));
  const std::vector<std::string> mass = lines_of(read_file(dir.file("points.mas")));
  ASSERT_EQ(con.size(), 61u);
  ASSERT_EQ(mass.size(), con.size());
  EXPECT_EQ(con[1].substr(0, 15), "    1.00000000 ") << con[1];
  const std::vector<double> first = numbers_of(con.front());
  ASSERT_EQ(first.size(), 5u);
  for (std::size_t k = 1; k < first.size(); ++k) EXPECT_GE(first[k], 0.0) << k;
  EXPECT_EQ(numbers_of(mass.back()).size(), 5u);
  EXPECT_EQ(con.back().find("nan"), std::string::npos);
  // "%12.6lf " columns after the time.
  EXPECT_EQ(con.front().size(), 15u + 4 * 13u);

  // The link/node files of each contaminant: mass, then concentration, a
  // block a step.
  for (const char* name : {"red.chan.mass", "red.chan.conc", "blue.chan.mass", "blue.chan.conc"}) {
    const std::string text = read_file(dir.file(name));
    EXPECT_EQ(text.rfind("WADRO_LINKNODE_", 0), 0u) << name;
    EXPECT_NE(text.find("TS    60\n"), std::string::npos) << name;
    EXPECT_EQ(text.find("nan"), std::string::npos) << name;
  }
  EXPECT_NE(read_file(dir.file("red.chan.conc")).find("WADRO_LINKNODE_CONCENTRATION\n"), std::string::npos);
}

}  // namespace
