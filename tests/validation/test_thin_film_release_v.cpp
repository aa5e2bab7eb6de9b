// The erosion example's tables on an 8 x 8 plane of 10 m cells with uneven
// relief, soil constituent transport and the nutrient pools releasing into
// the water as the rain starts: early on many cells hold a thin film that
// much more water passes through in a transport interval than it holds,
// while the pools put their release into it. No cell may give more than
// it has, so no overland block books a negative mass and every
// constituent's balance closes, whether the release falls due at every
// transport interval or over twelve of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

constexpr int side = 8;

// An ASCII grid over the plane with the value f(row, col), both from 1.
template <class F>
std::string plane_grid(F&& f) {
  std::string text = "north: 80.00\nsouth: 0.00\neast: 80.00\nwest: 0.00\nrows: 8\ncols: 8\n";
  for (int r = 1; r <= side; ++r) {
    for (int c = 1; c <= side; ++c) text += (c > 1 ? " " : "") + f(r, c);
    text += "\n";
  }
  return text;
}

// A table row in the mapping table's layout: the values begin at
// character 87, after the id and the description.
std::string row(const std::string& id_and_name, const std::string& values) {
  std::string text = id_and_name;
  text.resize(86, ' ');
  return text + values + "\n";
}

std::string pool_tables() {
  std::string t;
  for (const auto& [card, header, values] :
       {std::tuple<const char*, const char*, const char*>{"NSM_SOIL_N", "NH4 NO3 ORG_ACTIVE_N ORG_FRESH_N ORG_STABLE_N",
                                                          "5 10 20 5 50"},
        {"NSM_SOIL_P", "MIN_ACTIVE_P MIN_SOLUTION_P MIN_STABLE_P ORG_ACTIVE_P ORG_FRESH_P ORG_STABLE_P",
         "5 2 20 5 1 10"},
        {"NSM_SOIL_UPTAKE", "NH4 NO3 ORG_ACTIVE_N MIN_SOLUTION_P ORG_ACTIVE_P", "2 2 1 3 1"}}) {
    t += std::string("\n") + card + " Soils\nNUM_IDS 2\n" + row("ID    DESCRIPTION", header);
    t += row("1     Silt loam", values) + row("2     Loam", values);
  }
  return t;
}

// Writes the project into `dir` with the given KINETICS_TIMESTEP_FACTOR.
void write_plane(const temp_dir& dir, int kinetics_factor) {
  bundled::copy_example_inputs("erosion", dir.path());
  write_file(dir.file("mask.asc"), plane_grid([](int, int) { return std::string("1"); }));
  write_file(dir.file("aq_env.idx"), plane_grid([](int, int) { return std::string("1"); }));
  write_file(dir.file("soils.idx"), plane_grid([](int, int c) { return std::string(c <= side / 2 ? "1" : "2"); }));
  write_file(dir.file("elevation.asc"), plane_grid([](int r, int c) {
               return std::to_string(100.0 - 0.4 * r - 0.3 * c + 0.05 * ((7 * r + 3 * c) % 5));
             }));
  write_file(dir.file("aq_env.txt"), "AQUATIC_ENV_NSM10\nOV_MAP aq_env.idx\nNUM_IDS 1\nID  PARAMETERS\n1\nDEFAULT\n");
  std::string prj = read_file(dir.file("erosion.prj"));
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"ROWS 6\n", "ROWS 8\n"},
                                 {"COLS 30\n", "COLS 8\n"},
                                 {"OUTROW 6\n", "OUTROW 8\n"},
                                 {"OUTCOL 30\n", "OUTCOL 8\n"},
                                 {"TOT_TIME 90\n", "TOT_TIME 20\n"},
                                 {"RAIN_DURATION 30\n", "RAIN_DURATION 15\n"}})
    ASSERT_TRUE(validation::replace_first(prj, from, to)) << from;
  prj += "SOIL_CON_TRANS\nNUTRIENTS\nAQ_ENV aq_env.txt\nCHAN_PH 7.2\nSOILS_NSM_N\nSOILS_NSM_P\n";
  prj += "KINETICS_TIMESTEP_FACTOR " + std::to_string(kinetics_factor) + "\n";
  write_file(dir.file("erosion.prj"), prj);
  write_file(dir.file("erosion.cmt"), read_file(dir.file("erosion.cmt")) + pool_tables());
}

// The number after the label at `at` in `text` and the dots that lead to
// it; NaN when there is none.
double number_after(const std::string& text, std::size_t at, const std::string& label) {
  std::size_t p = at + label.size();
  while (p < text.size() && (text[p] == '.' || text[p] == ' ')) ++p;
  char* end = nullptr;
  const double v = std::strtod(text.c_str() + p, &end);
  return end == text.c_str() + p ? std::nan("") : v;
}

// Calls f(value) for the number after every `label` in `text`.
template <class F>
int each_value(const std::string& text, const std::string& label, F&& f) {
  int count = 0;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1), ++count)
    f(number_after(text, at, label));
  return count;
}

TEST(ThinFilmRelease, NoNegativeMassAndEveryBalanceCloses) {
  for (int factor : {1, 12}) {
    SCOPED_TRACE(testing::Message() << "KINETICS_TIMESTEP_FACTOR " << factor);
    temp_dir dir;
    write_plane(dir, factor);
    const int rc = validation::run_model(dir.path(), "erosion.prj");
    ASSERT_EQ(rc, 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("erosion.sum"));
    // The pools do release into the water.
    const std::size_t nitrate = summary.find("Overland Contaminant Transport Summary for Nitrate");
    ASSERT_NE(nitrate, std::string::npos) << summary;
    const std::string released = "Uptake from soil (NSM) ";
    EXPECT_GT(number_after(summary, summary.find(released, nitrate), released), 1.0) << summary;
    const int blocks = each_value(summary, "Negative mass ", [&](double v) { EXPECT_EQ(v, 0.0) << summary; });
    EXPECT_GE(blocks, 6);
    for (const char* label : {"Dissolved mass balance error ", "Contam mass balance error ", "Soil mass balance error "}) {
      const int n = each_value(summary, label, [&](double v) {
        ASSERT_FALSE(std::isnan(v)) << label;
        EXPECT_LT(std::fabs(v), 0.01) << label << "\n" << summary;
      });
      EXPECT_GE(n, 6) << label;
    }
  }
}

}  // namespace
