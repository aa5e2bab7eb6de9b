// Projects whose maps cannot take effect or cannot be read as given are
// refused at start-up: a storage capacity without the interception
// coefficient that switches interception on, and maps whose header is that
// of a GIS (ESRI) ASCII grid. The refusals named by a card come before any
// output is opened, and every input is left as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

// A 4 x 4 map of the minimal example (30 m cells) holding `value` everywhere.
std::string own_layout_map(const std::string& value) {
  std::string text = "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n";
  for (int r = 0; r < 4; ++r) text += value + " " + value + " " + value + " " + value + "\n";
  return text;
}

// The same grid under a GIS ASCII grid header whose lines are `header`.
std::string gis_layout_map(const std::string& header, const std::string& value) {
  std::string text = header;
  for (int r = 0; r < 4; ++r) text += value + " " + value + " " + value + " " + value + "\n";
  return text;
}

const std::string esri_header = "ncols 4\nnrows 4\nxllcorner 0.0\nyllcorner 0.0\ncellsize 30.0\nNODATA_value -9999\n";
// The layout this program writes for MAP_TYPE 1, in capitals.
const std::string own_writer_header =
    "NCOLS \t4\nNROWS \t4\nXLLCENTER     15.00\nYLLCENTER     15.00\nCELLSIZE     30.00\nNODATA_VALUE -9999\n";
const std::string reordered_header =
    "cellsize 30\nxllcenter 15\nyllcenter 15\nncols 4\nnrows 4\nnodata_value -1\n";

struct startup_refusal {
  const char* name;
  std::string cards;                          // appended to the minimal project
  std::map<std::string, std::string> files;  // written beside it
  std::vector<std::string> says;             // parts of the console text
  bool before_outputs = true;                 // refused before any output is opened
};

const std::vector<std::string> layout_explained = {
    "has the header of an ESRI ASCII grid",
    "The header of a map must be the six lines north:, south:, east:, west:, rows:, cols:",
    "From the ESRI header: west = xllcorner (or xllcenter - cellsize / 2)"};

std::vector<std::string> gis_refusal(const std::string& map_and_source) {
  std::vector<std::string> says = layout_explained;
  says.push_back("Error: map " + map_and_source + " has the header");
  return says;
}

void PrintTo(const startup_refusal& c, std::ostream* os) { *os << c.name; }

class StartupRefusal : public testing::TestWithParam<startup_refusal> {};

TEST_P(StartupRefusal, StopsNamingTheCardAndLeavesTheInputs) {
  const startup_refusal& c = GetParam();
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  write_file("minimal.prj", read_file("minimal.prj") + c.cards);
  for (const auto& [name, text] : c.files) write_file(name, text);
  std::map<std::string, std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    inputs[entry.path().filename().string()] = read_file(entry.path().string());

  global_error = error_record{};
  run_request request;
  request.project_path = "minimal.prj";
  testing::internal::CaptureStdout();
  std::string console;
  {
    simulation_run run(std::move(request));
    const bool opened = run.open();
    console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(opened);
    ASSERT_NE(run.state(), nullptr);
    if (c.before_outputs) {
      EXPECT_TRUE(run.state()->staging.files.empty()) << console;
      EXPECT_EQ(run.state()->summary_file.file, nullptr);
    }
    testing::internal::CaptureStdout();
    const run_outcome outcome = run.close();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(outcome.failed);
  }
  global_error = error_record{};

  for (const std::string& part : c.says) EXPECT_NE(console.find(part), std::string::npos) << part << "\n" << console;
  EXPECT_EQ(console.find("unable to read the"), std::string::npos) << console;
  for (const auto& [name, text] : inputs) EXPECT_EQ(read_file(name), text) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Projects, StartupRefusal,
    testing::Values(
        startup_refusal{"storage_capacity_alone",
                        "STORAGE_CAPACITY storage.asc\n",
                        {{"storage.asc", own_layout_map("2.0")}},
                        {"the project gives a STORAGE_CAPACITY card but no INTERCEPTION_COEFF card",
                         "give the INTERCEPTION_COEFF card"}},
        startup_refusal{"gis_watershed_mask", "", {{"mask.asc", gis_layout_map(esri_header, "1")}},
                        gis_refusal("mask.asc (card WATERSHED_MASK)")},
        startup_refusal{"gis_interception_coeff",
                        "STORAGE_CAPACITY storage.asc\nINTERCEPTION_COEFF coeff.asc\n",
                        {{"storage.asc", own_layout_map("2.0")},
                         {"coeff.asc", gis_layout_map(own_writer_header, "0.5")}},
                        gis_refusal("coeff.asc (card INTERCEPTION_COEFF)")},
        // A card whose file-table row does not carry its name.
        startup_refusal{"gis_overland_hotstart", "OV_INIT_DEPTH hot.asc\n",
                        {{"hot.asc", gis_layout_map(reordered_header, "0.0")}},
                        gis_refusal("hot.asc (card OV_INIT_DEPTH)")},
        // An index map named in the mapping table is refused by the reader.
        startup_refusal{"gis_index_map",
                        "MAPPING_TABLE table.cmt\nRETEN_DEPTH\n",
                        {{"table.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n\nRETENTION Soils\n"
                                       "NUM_IDS 1\ntitle\n1" + std::string(85, ' ') + "0.5\n"},
                         {"soil.idx", gis_layout_map(esri_header, "1")}},
                        gis_refusal("soil.idx"),
                        false}),
    [](const testing::TestParamInfo<startup_refusal>& info) { return std::string(info.param.name); });

// The maps in this program's own layout are read as before, and interception
// with both of its maps runs.
TEST(OwnLayoutMaps, InterceptionMapsAreRead) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  write_file("minimal.prj",
             read_file("minimal.prj") + "STORAGE_CAPACITY storage.asc\nINTERCEPTION_COEFF coeff.asc\n");
  write_file("storage.asc", own_layout_map("2.0"));
  write_file("coeff.asc", own_layout_map("0.5"));
  global_error = error_record{};
  run_request request;
  request.project_path = "minimal.prj";
  testing::internal::CaptureStdout();
  {
    simulation_run run(std::move(request));
    const bool opened = run.open();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << console;
    const model& m = *run.state();
    ASSERT_EQ(m.icep_storage.size(), m.icep_coeff.size());
    ASSERT_GT(m.num_cells, 0);
    for (int k = 1; k <= m.num_cells; ++k) {
      EXPECT_DOUBLE_EQ(m.icep_storage[static_cast<std::size_t>(k)], 2.0) << k;
      EXPECT_DOUBLE_EQ(m.icep_coeff[static_cast<std::size_t>(k)], 0.5) << k;
    }
    testing::internal::CaptureStdout();
    run.close();
    testing::internal::GetCapturedStdout();
  }
  global_error = error_record{};
}

}  // namespace
