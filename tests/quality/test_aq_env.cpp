#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "core/errors.h"
#include "quality/aq_env.h"
#include "run/model.h"
#include "tests/input/grid_fixtures.h"
#include "tests/support/stdout_capture.h"

namespace {

// Ids of the 7 active cells of the fixture grid: 1 1 2 1 2 2 1.
const std::string ov_map_body = "0 1 1 0\n2 1 2 0\n0 2 1 0\n";

// The ten value lines of an id whose slot k holds first + k, laid out by the
// file's interleave: lines 1 to 8 in pairs (the j-th values of a pair lie
// side by side), lines 9 and 10 consecutive. Each line ends in a comment.
std::string interleaved_values(int first) {
  struct layout {
    int count, slot, stride;
  };
  const layout lines[] = {{7, 0, 2},  {7, 1, 2},  {4, 14, 2}, {4, 15, 2}, {4, 22, 2},
                          {4, 23, 2}, {7, 30, 2}, {7, 31, 2}, {4, 44, 1}, {4, 48, 1}};
  std::string text;
  for (const layout& l : lines) {
    for (int j = 0; j < l.count; ++j) text += std::to_string(first + l.slot + j * l.stride) + " ";
    text += "rates and constants, line note\n";
  }
  return text;
}

std::string head(int num_ids = 2) {
  return "AQUATIC_ENV_NSM10\n"
         "ST_MAP \"stream env.idx\"\n"
         "# the overland ids\n"
         "OV_MAP ov.idx\n"
         "NUM_IDS " +
         std::to_string(num_ids) + "\nID  PARAMETERS\n";
}

class AquaticEnvFile : public grid_fixture::file_test {
 protected:
  void SetUp() override {
    file_test::SetUp();
    m_ = std::make_unique<model>();
    grid_fixture::setup_model(*m_);
    global_error.terminate = 1;  // the reporter leaves the code standing
    write("ov.idx", grid_fixture::header() + ov_map_body);
  }
  // Reads the file text; returns what was printed.
  std::string read(const std::string& text) {
    env_.file = write("env.txt", text);
    return stdout_of([&] { read_aquatic_env_file(env_, *m_); });
  }
  std::unique_ptr<model> m_;
  aq_env_record env_;
};

TEST_F(AquaticEnvFile, FillsTheInterleavedSlotsDefaultIdsAndCellIds) {
  const std::string out = read(head() + "\n1\n" + interleaved_values(0) + "\n2\nDEFAULT\n");
  ASSERT_EQ(global_error.code, 0) << out;
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NE(out.find("Reading the aquatic environment file " + env_.file + ".\n"), std::string::npos) << out;
  EXPECT_EQ(env_.num_ids, 2);
  ASSERT_EQ(env_.ids.size(), 3u);
  for (int k = 0; k < aq_env_slot_count; ++k) {
    EXPECT_EQ(env_.ids[1][static_cast<std::size_t>(k)], k) << "slot " << k;
    EXPECT_EQ(env_.ids[2][static_cast<std::size_t>(k)], 0.0) << "DEFAULT slot " << k;
  }
  // ST_MAP came first; its quoted name keeps its blank.
  EXPECT_EQ(env_.st_map, "stream env.idx");
  EXPECT_EQ(env_.ov_map, "ov.idx");
  EXPECT_EQ(env_.cell_count, 7);
  EXPECT_EQ(env_.cell_ids, (std::vector<int>{0, 1, 1, 2, 1, 2, 2, 1}));
}

// A later block of an id replaces the earlier one (a DEFAULT block keeps
// it), and an id without any block keeps the default record; each is
// warned about, and the reading goes on.
TEST_F(AquaticEnvFile, LaterBlocksReplaceEarlierOnesAndIdsWithoutABlockKeepTheDefaults) {
  const std::string out =
      read(head(3) + "2\n" + interleaved_values(100) + "1\nDEFAULT\n2\n" + interleaved_values(200) + "2\nDEFAULT\n");
  ASSERT_EQ(global_error.code, 0) << out;
  EXPECT_EQ(global_error.fatal, 0);
  ASSERT_EQ(env_.ids.size(), 4u);
  for (int k = 0; k < aq_env_slot_count; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    EXPECT_EQ(env_.ids[1][slot], 0.0) << "slot " << k;
    EXPECT_EQ(env_.ids[2][slot], 200 + k) << "slot " << k;
    EXPECT_EQ(env_.ids[3][slot], 0.0) << "slot " << k;
  }
  EXPECT_NE(out.find("Warning: line 20 of the aquatic environment file " + env_.file +
                     " (card AQ_ENV) begins another block for the id 2 (the one before begins on line 7)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("begins another block for the id 2 (the one before begins on line 20)"), std::string::npos)
      << out;
  EXPECT_NE(out.find("gives NUM_IDS 3, but no block for the id 3;"), std::string::npos) << out;
  EXPECT_EQ(env_.cell_count, 7);
}

struct bad_case {
  const char* what;
  std::string text;   // the file ("" for a file that does not exist)
  int code;
  std::string shown;  // a part of the output
  int v1 = 0;         // code 78: the id and the count
  int v2 = 0;
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.what; }

class BadAquaticEnvFiles : public AquaticEnvFile, public testing::WithParamInterface<bad_case> {};

TEST_P(BadAquaticEnvFiles, StopWithTheirCodeAndMessage) {
  const bad_case& c = GetParam();
  std::string out;
  if (c.text.empty()) {
    env_.file = (dir_ / "missing.txt").string();
    out = stdout_of([&] { read_aquatic_env_file(env_, *m_); });
  } else {
    out = read(c.text);
  }
  EXPECT_EQ(global_error.code, c.code) << out;
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  if (c.code == 78) {
    EXPECT_EQ(global_error.value1, c.v1);
    EXPECT_EQ(global_error.value2, c.v2);
  }
}

// NUTRIENTS without an AQ_ENV card names the missing card rather than an
// empty file name.
TEST_F(AquaticEnvFile, NoFileNamedAsksForTheCard) {
  env_.file.clear();
  const std::string out = stdout_of([&] { read_aquatic_env_file(env_, *m_); });
  EXPECT_EQ(global_error.code, 4000) << out;
  EXPECT_NE(out.find("gives NUTRIENTS but no AQ_ENV card"), std::string::npos) << out;
}

const std::string one_id = "1\n" + interleaved_values(0);
std::string without_line(const std::string& text, const std::string& line) {
  std::string copy = text;
  copy.erase(copy.find(line), line.size());
  return copy;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAquaticEnvFiles,
    testing::Values(
        bad_case{"file missing", "", 76, "Error: unable to open the aquatic environment file "},
        bad_case{"header one character short", "AQUATIC_ENV_NSM1\nOV_MAP ov.idx\nNUM_IDS 1\nID\n", 77,
                 "The aquatic environment file specified is: "},
        bad_case{"id past NUM_IDS", head() + "3\nDEFAULT\n", 78,
                 "Error: An index [3] in the aquatic environment table is greater than the\nnumber of IDs specified [2]",
                 3, 2},
        bad_case{"id not a number", head() + "abc\nDEFAULT\n", 78, "begins with \"abc\" where an id belongs", 0, 2},
        bad_case{"id 0", head() + "0\nDEFAULT\n", 78, "An index [0]", 0, 2},
        bad_case{"overland map missing", without_line(head(1), "OV_MAP ov.idx\n") + "1\nDEFAULT\n", 81,
                 "Error: Unable to open the overland Aquatic Environment map.\n"},
        bad_case{"short value line", head() + without_line(one_id, "18 20 "), 4000,
                 "value line 3 of id 1, needs 4 values; value 3 is \"rates\", not a number"},
        bad_case{"file ends inside the value lines", head() + "1\n" + interleaved_values(0).substr(0, 40), 4000,
                 "in the values of id 1; value line"},
        bad_case{"file ends after an id line", head() + "2\n", 4000, "ends after the id 2 on line"},
        bad_case{"no NUM_IDS line", "AQUATIC_ENV_NSM10\nOV_MAP ov.idx\n1\nDEFAULT\n", 4000,
                 "has no NUM_IDS line in its 4 lines"},
        bad_case{"NUM_IDS not a count", "AQUATIC_ENV_NSM10\nOV_MAP ov.idx\nNUM_IDS many\n", 4000,
                 "line 3 of the aquatic environment file"},
        bad_case{"a cell of an id the file lacks", head(1) + "1\nDEFAULT\n", 4000,
                 "cell 3 of the overland aquatic environment map ov.idx has id 2"},
        bad_case{"the heading line left out", without_line(head(1), "ID  PARAMETERS\n") + "1\nDEFAULT\n", 4000,
                 "line 6 of the aquatic environment file"}),
    case_name_from_what{});

}  // namespace
