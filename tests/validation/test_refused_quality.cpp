// Bad quality inputs run through the real program after a good run of
// examples/erosion and examples/nutrients: the mapping-table blocks of the
// sediments, the soil erosion properties, the contaminants and the nutrient
// soil pools, the aquatic environment file and the quality cards. Each must
// stop with exit status 1 at start-up, with a message naming the file, the
// line and the value as read, and leave the previous run's outputs and
// every input as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// erosion.cmt with the first `from` replaced by `to`.
std::string quality_cmt_edit(const std::string& from, const std::string& to) {
  // Since the first match is the one replaced, a search text has to carry enough of its
  // surroundings to hit the intended line. NUM_IDS 2 stands in two tables, so the soil erosion
  // cases search for it together with the NUM_SED 3 line below it, and the contaminant case
  // together with the PARTITION 2.0 line above it.
  return refused::edited("erosion", "erosion.cmt", from, to);
}

// A row line of a table: the id in characters 1-6, the description in 7-86,
// the values from character 87.
std::string quality_row(int id, const std::string& description, const std::string& values) {
  // The id goes in first and unpadded, so the resize below pads on its right: id 1 becomes a 1 and
  // five spaces.
  std::string line = std::to_string(id);
  // resize cuts as well as pads, so an id of more than six digits would lose its last ones.
  line.resize(6, ' ');
  line += description;
  // Silt loam brings the line to 15 characters and 71 spaces fill it up to 86. A description
  // longer than 80 characters would be cut here, which keeps the values in place.
  line.resize(86, ' ');
  // No line break is added. A case can therefore append " 0.1" to a row and stay on the same line,
  // a shorter values text matches just the start of a longer row, and a case that removes a whole
  // row has to add the breaks itself.
  return line + values;
}

// "mapping table file <file> (card MAPPING_TABLE), line <n>: "
std::string quality_place(const std::string& file, int line) {
  return "Error: mapping table file " + file + " (card MAPPING_TABLE), line " + std::to_string(line) + ": ";
}

// A case holds a name, the files to replace with their full new content, and the pieces of text
// expected in the message. Rows print a number as parsed, so -0.20 is expected as -0.2 and 2e6 as
// 2e+06, while text in quotes is expected exactly as typed, such as "3.0". Keep the two forms
// apart when adding a case.
TEST(RefusedQuality, ErosionSedimentAndContaminantTables) {
  using refused::bad_run;
  const auto at = [](int line) { return quality_place("erosion.cmt", line); };
  const std::string silt_loam = quality_row(1, "Silt loam", "60 2e-5 1 0 1 0.20 0.65 0.15");
  const std::string loam = quality_row(2, "Loam", "40 1e-5 1 0 1 0.20 0.40 0.40");
  refused::expect_refusals(
      "erosion", "erosion.prj",
      {
          // The soil fractions of the size classes.
          bad_run{"a negative clay fraction",
                  {{"erosion.cmt", quality_cmt_edit(silt_loam, quality_row(1, "Silt loam", "60 2e-5 1 0 1 -0.20 0.65 0.15"))}},
                  {at(28) + "the soil fraction of a size class (value 6) of row 1 (id 1) of table SOIL_EROSION_PROPS is "
                            "-0.2; a fraction lies between 0 and 1."}},
          bad_run{"a fraction above 1",
                  {{"erosion.cmt", quality_cmt_edit(loam, quality_row(2, "Loam", "40 1e-5 1 0 1 0.20 1.40 0.40"))}},
                  {at(29) + "the soil fraction of a size class (value 7) of row 2 (id 2) of table SOIL_EROSION_PROPS is "
                            "1.4"}},
          bad_run{"fractions adding up to more than 1",
                  {{"erosion.cmt", quality_cmt_edit(loam, quality_row(2, "Loam", "40 1e-5 1 0 1 0.50 0.40 0.40"))}},
                  {at(29) + "the soil fractions of the 3 size classes of row 2 (id 2) of table SOIL_EROSION_PROPS add "
                            "up to 1.3"}},
          bad_run{"a negative splash coefficient",
                  {{"erosion.cmt", quality_cmt_edit(loam, quality_row(2, "Loam", "-40 1e-5 1 0 1 0.20 0.40 0.40"))}},
                  {at(29) + "SPLASH_K (value 1) of row 2 (id 2) of table SOIL_EROSION_PROPS is -40"}},
          bad_run{"a word for a number in a row",
                  {{"erosion.cmt", quality_cmt_edit(silt_loam, quality_row(1, "Silt loam", "60 abc 1 0 1 0.20 0.65 0.15"))}},
                  {at(28) + "value 2 of row 1 (id 1) of table SOIL_EROSION_PROPS is \"abc\", not a number."}},
          bad_run{"nan in a row",
                  {{"erosion.cmt", quality_cmt_edit(loam, quality_row(2, "Loam", "40 1e-5 nan 0 1 0.20 0.40 0.40"))}},
                  {at(29) + "value 3 of row 2 (id 2) of table SOIL_EROSION_PROPS is \"nan\", not a number."}},
          bad_run{"an id listed twice",
                  {{"erosion.cmt", quality_cmt_edit(loam, quality_row(1, "Loam", "40 1e-5 1 0 1 0.20 0.40 0.40"))}},
                  {at(29) + "row 2 of table SOIL_EROSION_PROPS gives the id 1 again (row 1, line 28, gave it first)"}},
          bad_run{"NUM_IDS larger than the rows given",
                  {{"erosion.cmt", quality_cmt_edit("NUM_IDS 2\nNUM_SED 3", "NUM_IDS 3\nNUM_SED 3")}},
                  {at(30) + "row 3 of table SOIL_EROSION_PROPS does not begin with an id"}},
          bad_run{"NUM_IDS a word",
                  {{"erosion.cmt", quality_cmt_edit("NUM_IDS 2\nNUM_SED 3", "NUM_IDS two\nNUM_SED 3")}},
                  {at(25) + "NUM_IDS is \"two\"; a count is a whole number of 0 or more."}},
          bad_run{"the title line left out",
                  {{"erosion.cmt",
                    quality_cmt_edit("ID    DESCRIPTION" + std::string(69, ' ') +
                                         "SPLASH_K DETACH_COEF DETACH_EXP DETACH_CRIT SED_K CLAY SILT SAND\n",
                                     "")}},
                  {at(27) + "table SOIL_EROSION_PROPS has no title line; this line is a row of the table"}},
          bad_run{"an index-map id the table lacks",
                  {{"soils.idx", refused::edited("erosion", "soils.idx", " 2 ", " 3 ")}},
                  {"Index ID exceeds table limit, file: soils.idx"}},
          // The size classes.
          bad_run{"inf for a specific gravity",
                  {{"erosion.cmt", quality_cmt_edit("2.65 0.002", "inf 0.002")}},
                  {at(20) + "the specific gravity of size class 1 of table SEDIMENTS is \"inf\", not a number."}},
          bad_run{"a diameter of 0",
                  {{"erosion.cmt", quality_cmt_edit("2.65 0.020", "2.65 0")}},
                  {at(21) + "the particle diameter of size class 2 of table SEDIMENTS is \"0\"; a diameter lies above 0"}},
          bad_run{"a class without its values",
                  {{"erosion.cmt", quality_cmt_edit("2.65 0.300 0.0 sand.out", "")}},
                  {at(22) + "the specific gravity of size class 3 of table SEDIMENTS is missing"}},
          bad_run{"the SEDIMENTS title line left out",
                  {{"erosion.cmt", quality_cmt_edit("DESCRIPTION                             SG D(mm) FBIND FILE\n", "")}},
                  {at(19) + "table SEDIMENTS has no title line"}},
          // A number more than a line takes: a decimal comma makes two of
          // one, and the rest of the line would shift or be dropped.
          bad_run{"a decimal comma in a binding fraction",
                  {{"erosion.cmt", quality_cmt_edit("2.65 0.020 0.0 silt.out", "2.65 0.020 0,5 silt.out")}},
                  {at(21) + "size class 2 of table SEDIMENTS holds the number \"5\" where its output file name "
                            "stands; a class takes three values and its output file name"}},
          bad_run{"a number after a class's output file name",
                  {{"erosion.cmt", quality_cmt_edit("sand.out", "sand.out 0.1")}},
                  {at(22) + "size class 3 of table SEDIMENTS holds the number \"0.1\" after its output file name "
                            "\"sand.out\""}},
          bad_run{"a number after a soil's class fractions",
                  {{"erosion.cmt", quality_cmt_edit(silt_loam, silt_loam + " 0.1")}},
                  {at(28) + "row 1 (id 1) of table SOIL_EROSION_PROPS holds the number \"0.1\" after its 8 values"}},
          bad_run{"NUM_SED not a whole number",
                  {{"erosion.cmt", quality_cmt_edit("NUM_SED 3\nDESCRIPTION", "NUM_SED 2.5\nDESCRIPTION")}},
                  {at(18) + "NUM_SED is \"2.5\""}},
          // The contaminant table.
          bad_run{"a word for the rain concentration",
                  {{"erosion.cmt", quality_cmt_edit("PRECIP_CONC 0.0", "PRECIP_CONC abc")}},
                  {at(34) + "PRECIP_CONC of constituent 1 of table CONTAMINANT_TRANSPORT is \"abc\", not a number."}},
          bad_run{"a decimal comma in the rain concentration",
                  {{"erosion.cmt", quality_cmt_edit("PRECIP_CONC 0.0", "PRECIP_CONC 0,5")}},
                  {at(34) + "the PRECIP_CONC line of constituent 1 of table CONTAMINANT_TRANSPORT holds the number "
                            "\"5\" after its value \"0\"; it takes one"}},
          bad_run{"a second partition coefficient",
                  {{"erosion.cmt", quality_cmt_edit("PARTITION 2.0", "PARTITION 2.0 3.0")}},
                  {at(35) + "the PARTITION line of constituent 1 of table CONTAMINANT_TRANSPORT holds the number "
                            "\"3.0\" after its value \"2.0\""}},
          bad_run{"a negative partition coefficient",
                  {{"erosion.cmt", quality_cmt_edit("PARTITION 2.0", "PARTITION -2.0")}},
                  {at(35) + "PARTITION of constituent 1 of table CONTAMINANT_TRANSPORT is \"-2.0\"; it is 0 or more."}},
          bad_run{"a negative decay rate",
                  {{"erosion.cmt",
                    quality_cmt_edit(quality_row(1, "Silt loam", "0.0 0.05"), quality_row(1, "Silt loam", "0.0 -0.05"))}},
                  {at(38) + "DECAY (value 2) of row 1 (id 1) of table CONTAMINANT_TRANSPORT (constituent 1) is -0.05"}},
          bad_run{"a constituent without its NUM_IDS line",
                  {{"erosion.cmt", quality_cmt_edit("PARTITION 2.0\nNUM_IDS 2\n", "PARTITION 2.0\n")}},
                  {at(36) + "constituent 1 (\"Atrazine\") of table CONTAMINANT_TRANSPORT has no NUM_IDS line"}},
          bad_run{"the contaminant rows cut short",
                  {{"erosion.cmt", quality_cmt_edit(quality_row(2, "Loam", "0.0 0.05 0.0 0.0 0.0 0.5 1e-6 0\n\n"), "")}},
                  {"Error: mapping table file erosion.cmt (card MAPPING_TABLE): table CONTAMINANT_TRANSPORT "
                   "(constituent 1) ends after 1 of its 2 rows (NUM_IDS 2); the file ends at line 38."}},
          // A table without constituents ran without contaminant transport.
          bad_run{"NUM_CONTAM 0",
                  {{"erosion.cmt", quality_cmt_edit("NUM_CONTAM 1", "NUM_CONTAM 0")}},
                  {at(32) + "table CONTAMINANT_TRANSPORT gives no constituent (NUM_CONTAM 0, or no NUM_CONTAM line"}},
          bad_run{"NUM_CONTAM -1",
                  {{"erosion.cmt", quality_cmt_edit("NUM_CONTAM 1", "NUM_CONTAM -1")}},
                  {at(32) + "NUM_CONTAM is \"-1\"; a count is a whole number"}},
          bad_run{"an initial overland concentration above a million mg/L",
                  {{"erosion.cmt",
                    quality_cmt_edit(quality_row(1, "Silt loam", "0.0 0.05 0.0 0.0 0.0 2.0"),
                                     quality_row(1, "Silt loam", "0.0 0.05 0.0 0.0 2e6 2.0"))}},
                  {at(38) + "OV_CONC (value 5) of row 1 (id 1) of table CONTAMINANT_TRANSPORT (constituent 1) is 2e+06; "
                            "a concentration lies from 0 to 1000000 mg/L"}},
          bad_run{"a negative initial soil concentration",
                  {{"erosion.cmt",
                    quality_cmt_edit(quality_row(1, "Silt loam", "0.0 0.05 0.0 0.0 0.0 2.0"),
                                     quality_row(1, "Silt loam", "0.0 0.05 0.0 0.0 0.0 -2.0"))}},
                  {at(38) + "SOIL_CONC (value 6) of row 1 (id 1) of table CONTAMINANT_TRANSPORT (constituent 1) is -2"}},
          // The file itself.
          bad_run{"a directory for the mapping table",
                  {{"erosion.cmt", refused::a_directory}},
                  {"Error: mapping table file erosion.cmt (card MAPPING_TABLE) is a directory."}},
          bad_run{"an empty mapping table",
                  {{"erosion.cmt", ""}},
                  {"Error: mapping table file erosion.cmt (card MAPPING_TABLE), line 1: the file does not begin with "
                   "its header WADRO_INDEX_MAP_TABLES"}},
          // The sediment cards.
          bad_run{"WATER_TEMP below absolute zero",
                  {{"erosion.prj", refused::edited("erosion", "erosion.prj", "WATER_TEMP 20.0", "WATER_TEMP -300")}},
                  {"Error: WATER_TEMP is -300; a water temperature lies above absolute zero (-273.15 degrees C)"}},
          bad_run{"a negative SAND_SIZE",
                  {{"erosion.prj", refused::edited("erosion", "erosion.prj", "SAND_SIZE 0.0625", "SAND_SIZE -0.0625")}},
                  {"Error: SAND_SIZE is -0.0625; a grain size lies between 0 and 10000 mm"}},
          // A number that names no transport formula ran without erosion.
          bad_run{"SOIL_EROSION 99",
                  {{"erosion.prj", refused::edited("erosion", "erosion.prj", "SOIL_EROSION 1", "SOIL_EROSION 99")}},
                  {"Error: the project card SOIL_EROSION gives 99; the transport formula is a whole number from 0 to "
                   "9, with 10 added (10 to 19)"}},
          bad_run{"SOIL_EROSION -1",
                  {{"erosion.prj", refused::edited("erosion", "erosion.prj", "SOIL_EROSION 1", "SOIL_EROSION -1")}},
                  {"the project card SOIL_EROSION gives -1;"}},
          bad_run{"a negative CLAY_SIZE",
                  {{"erosion.prj",
                    refused::edited("erosion", "erosion.prj", "WATER_TEMP 20.0\n", "WATER_TEMP 20.0\nCLAY_SIZE -0.002\n")}},
                  {"Error: CLAY_SIZE is -0.002"}},
      });
}

// Works like the erosion test, but the faults are spread over the mapping table, the aquatic
// environment file, the project file and an added map. Two cases replace two files at once,
// because the bad value sits in one file and takes effect through a card in the other.
TEST(RefusedQuality, NutrientTablesAndTheAquaticEnvironmentFile) {
  using refused::bad_run;
  const auto at = [](int line) { return quality_place("nutrients.cmt", line); };
  // The two soil tables look alike, so the search text must tell them apart: the NUM_IDS cases
  // include the table's heading, and the row cases rely on the second value, 0.10 for nitrogen and
  // 0.02 for phosphorus.
  const auto cmt = [](const std::string& from, const std::string& to) {
    return refused::edited("nutrients", "nutrients.cmt", from, to);
  };
  const auto aq = [](const std::string& from, const std::string& to) {
    return refused::edited("nutrients", "aq_env.txt", from, to);
  };
  // Used for the initial value cards. Those the example does not set are inserted after the
  // OV_INIT_DO line, whose text is repeated in the replacement so that it stays in the file. The
  // value 1e308 still fits a double, so it is the range of 0 to 1000000 mg/L that refuses it and
  // not the reading of the number.
  const auto prj = [](const std::string& from, const std::string& to) {
    return refused::edited("nutrients", "nutrients.prj", from, to);
  };
  // Whole content of a map that the case adds under the name nh4_init.asc. The header gives 1 row
  // of 10 columns, and the -1 is the fourth value, so the message must name grid cell 4 at row 1,
  // column 4. Moving the -1 changes all three numbers.
  const std::string nh4_map = "north: 10.00\nsouth: 0.00\neast: 100.00\nwest: 0.00\nrows: 1\ncols: 10\n"
                              "1 1 1 -1 1 1 1 1 1 1\n";
  // A complete NSM_N table whose NO2 value of 2e6 is twice the limit of 1000000 mg/L. The title
  // text is 17 characters plus 69 spaces, which puts NO2 at character 87 like the values of the
  // row. The case sets the block in front of the NSM_SOIL_N heading by replacing that heading with
  // the block and the heading again, and takes the number off the OV_INIT_NO2 card.
  const std::string nsm_n_block = "NSM_N \"Plane\"\nNUM_IDS 1\nID    DESCRIPTION" + std::string(69, ' ') +
                                  "NO2 NO3 NH4 ON\n" + quality_row(1, "Plane", "2e6 0 0 0") + "\n";
  // Not every expected text gives a line. The message for an id past NUM_IDS names the two numbers
  // and contains a line break, which the expected string must keep. For a directory in place of
  // aq_env.txt the case looks just for the line that names the file. The limits can be checked by
  // hand: -300 lies below -273.15, a pH of 20 above 14, and a fraction of 1.5 above 1.
  refused::expect_refusals(
      "nutrients", "nutrients.prj",
      {
          // The soil nutrient pools.
          bad_run{"a negative pool content",
                  {{"nutrients.cmt", cmt("0.05 0.10 0.20", "-0.05 0.10 0.20")}},
                  {at(17) + "a pool content (value 1) of row 1 (id 1) of table NSM_SOIL_N is -0.05; a pool content is 0 "
                            "or more."}},
          bad_run{"a word for a pool content",
                  {{"nutrients.cmt", cmt("0.05 0.02 0.20", "0.05 abc 0.20")}},
                  {at(22) + "value 2 of row 1 (id 1) of table NSM_SOIL_P is \"abc\", not a number."}},
          bad_run{"NUM_IDS larger than the rows given",
                  {{"nutrients.cmt", cmt("NSM_SOIL_N \"Plane\"\nNUM_IDS 1", "NSM_SOIL_N \"Plane\"\nNUM_IDS 2")}},
                  {at(18) + "row 2 of table NSM_SOIL_N does not begin with an id"}},
          bad_run{"NUM_IDS nan",
                  {{"nutrients.cmt", cmt("NSM_SOIL_P \"Plane\"\nNUM_IDS 1", "NSM_SOIL_P \"Plane\"\nNUM_IDS nan")}},
                  {at(20) + "NUM_IDS is \"nan\""}},
          bad_run{"the title line left out",
                  {{"nutrients.cmt",
                    cmt("ID    DESCRIPTION" + std::string(69, ' ') +
                            "NH4 NO3 ORG_ACTIVE_N ORG_FRESH_N ORG_STABLE_N (per cell, kg)\n",
                        "")}},
                  {at(16) + "table NSM_SOIL_N has no title line"}},
          bad_run{"a directory for the mapping table",
                  {{"nutrients.cmt", refused::a_directory}},
                  {"Error: mapping table file nutrients.cmt (card MAPPING_TABLE) is a directory."}},
          // The aquatic environment file.
          bad_run{"an id past NUM_IDS",
                  {{"aq_env.txt", aq("1\nDEFAULT\n", "1\nDEFAULT\n2\nDEFAULT\n")}},
                  {"Error: An index [2] in the aquatic environment table is greater than the\nnumber of IDs specified [1]"}},
          bad_run{"the heading line left out",
                  {{"aq_env.txt", aq("ID  PARAMETERS\n", "")}},
                  {"Error: line 5 of the aquatic environment file aq_env.txt (card AQ_ENV) is the id 1, where the "
                   "heading line after NUM_IDS belongs."}},
          bad_run{"a word for NUM_IDS",
                  {{"aq_env.txt", aq("NUM_IDS 1", "NUM_IDS one")}},
                  {"line 4 of the aquatic environment file aq_env.txt gives NUM_IDS \"one\""}},
          bad_run{"a directory for the aquatic environment file",
                  {{"aq_env.txt", refused::a_directory}},
                  {"The aquatic environment file specified is: aq_env.txt"}},
          // The nutrient cards.
          bad_run{"WATER_TEMP below absolute zero",
                  {{"nutrients.prj", refused::edited("nutrients", "nutrients.prj", "WATER_TEMP 20.0", "WATER_TEMP -300")}},
                  {"Error: WATER_TEMP is -300; a water temperature lies above absolute zero (-273.15 degrees C)"}},
          bad_run{"CHAN_PH above 14",
                  {{"nutrients.prj", refused::edited("nutrients", "nutrients.prj", "CHAN_PH 7.2", "CHAN_PH 20")}},
                  {"Error: CHAN_PH is 20; a pH lies between 0 and 14."}},
          // The initial values: a negative concentration ran with negative
          // masses, one of 1e308 overflowed them to nan.
          bad_run{"a negative initial concentration",
                  {{"nutrients.prj", prj("OV_INIT_NO3 2.5", "OV_INIT_NO3 -2.5")}},
                  {"Error: project file nutrients.prj, line 44: OV_INIT_NO3 is \"-2.5\", outside its range: a "
                   "concentration lies from 0 to 1000000 mg/L."}},
          bad_run{"an initial concentration of 1e308",
                  {{"nutrients.prj", prj("OV_INIT_NO3 2.5", "OV_INIT_NO3 1e308")}},
                  {"OV_INIT_NO3 is \"1e308\", outside its range"}},
          bad_run{"a stream initial concentration below 0",
                  {{"nutrients.prj", prj("OV_INIT_DO 0.0\n", "OV_INIT_DO 0.0\nST_INIT_NH4 -1\n")}},
                  {"ST_INIT_NH4 is \"-1\", outside its range: a concentration lies from 0 to 1000000 mg/L."}},
          bad_run{"a fraction of organic carbon above 1",
                  {{"nutrients.prj", prj("OV_INIT_DO 0.0\n", "OV_INIT_DO 0.0\nOV_DOC_FOC 1.5\n")}},
                  {"OV_DOC_FOC is \"1.5\", outside its range: a fraction lies from 0 to 1."}},
          bad_run{"a negative value in an initial concentration map",
                  {{"nutrients.prj", prj("OV_INIT_NH4 1.0", "OV_INIT_NH4 nh4_init.asc")},
                   {"nh4_init.asc", nh4_map}},
                  {"Error: the initial value of grid cell 4 (row 1, column 4) in map nh4_init.asc (card OV_INIT_NH4) "
                   "is -1; a concentration lies from 0 to 1000000 mg/L."}},
          bad_run{"a nutrient table concentration above a million mg/L",
                  {{"nutrients.prj", prj("OV_INIT_NO2 0.0", "OV_INIT_NO2")},
                   {"nutrients.cmt", cmt("NSM_SOIL_N \"Plane\"", nsm_n_block + "\nNSM_SOIL_N \"Plane\"")}},
                  {"NO2 (value 1) of row 1 (id 1) of table NSM_N is 2e+06; a concentration lies from 0 to 1000000 mg/L"}},
      });
}

}  // namespace
