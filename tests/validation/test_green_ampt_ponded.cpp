#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

// One cell of 100 m x 100 m with the soil K = 0.65 cm/h, suction head
// psi = 16.7 cm and moisture deficit 0.44 - 0.10 = 0.34.
constexpr double k_cm_h = 0.65;
constexpr double psi_cm = 16.7;
constexpr double deficit = 0.34;
constexpr double area = 100.0 * 100.0;

// Green-Ampt infiltration under ponding from t = 0: the cumulative depth F
// solves F - S ln(1 + F / S) = K t with S = psi x deficit (Newton's method,
// independent of the model's own iteration).
double ponded_depth_cm(double hours) {
  const double s = psi_cm * deficit;
  double f = std::sqrt(2.0 * k_cm_h * s * hours) + k_cm_h * hours;  // a guess above the root
  for (int pass = 0; pass < 100; ++pass) {
    const double r = f - s * std::log(1.0 + f / s) - k_cm_h * hours;
    f -= r / (1.0 - s / (f + s));
  }
  return f;
}

std::string map(const std::string& value) {
  return "north: 100\nsouth: 0\neast: 100\nwest: 0\nrows: 1\ncols: 1\n" + value + "\n";
}

// Writes the one-cell project; `initial_depth` (m) ponds water on the cell
// at the start, `rain` is the uniform rain rate (mm/h) over the hour.
void write_cell_project(const temp_dir& dir, double initial_depth, double rain) {
  write_file(dir.file("mask.asc"), map("1"));
  write_file(dir.file("elevation.asc"), map("10.0"));
  write_file(dir.file("ksat.asc"), map("0.65"));
  write_file(dir.file("psi.asc"), map("16.7"));
  write_file(dir.file("phi.asc"), map("0.44"));
  write_file(dir.file("theta.asc"), map("0.10"));
  std::string project =
      "WADROPROJECT\n"
      "WATERSHED_MASK mask.asc\n"
      "ELEVATION elevation.asc\n"
      "SUMMARY cell.sum\n"
      "OUTLET_HYDRO cell.otl\n"
      "GRIDSIZE 100\nROWS 1\nCOLS 1\nTOT_TIME 60\nTIMESTEP 10\n"
      "OUTROW 1\nOUTCOL 1\nOUTSLOPE 0.000001\n"
      "START_DATE 2004 7 15\nSTART_TIME 13 30\n"
      "NUM_THREADS 1\nHYD_FREQ 60\nMAP_FREQ 60\nMANNING_N 0.1\nQUIET\n"
      "GREEN_AMPT\nCONDUCTIVITY ksat.asc\nCAPILLARY psi.asc\nPOROSITY phi.asc\nMOISTURE theta.asc\n"
      "PRECIP_UNIF\nRAIN_DURATION 60\n";
  project += "RAIN_INTENSITY " + std::to_string(rain) + "\n";
  if (initial_depth > 0.0) {
    write_file(dir.file("depth.asc"), map(std::to_string(initial_depth)));
    project += "OV_INIT_DEPTH depth.asc\n";
  }
  write_file(dir.file("cell.prj"), project);
}

TEST(GreenAmptCell, PondedInfiltrationFollowsTheImplicitSolution) {
  ASSERT_NEAR(ponded_depth_cm(1.0), 3.1664, 1e-4);
  temp_dir dir;
  // 20 cm of standing water: the cell stays ponded for the whole hour (the
  // outlet, on a slope of 1e-6, lets out about a tenth of it).
  write_cell_project(dir, 0.2, 1.0);
  ASSERT_EQ(validation::run_model(dir.path(), "cell.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("cell.sum"));
  const double infiltrated = validation::value_after(summary, "Total amount of infiltration=");
  ASSERT_FALSE(std::isnan(infiltrated)) << summary;
  EXPECT_NEAR(infiltrated / area * 100.0, ponded_depth_cm(1.0), 0.01 * ponded_depth_cm(1.0));
  EXPECT_GT(validation::value_after(summary, "Final volume on surface="), 0.1 * area);  // still ponded
}

TEST(GreenAmptCell, BeforePondingEveryDropOfRainInfiltrates) {
  temp_dir dir;
  // 2 mm/h stays below the conductivity (6.5 mm/h): the soil takes it all.
  write_cell_project(dir, 0.0, 2.0);
  ASSERT_EQ(validation::run_model(dir.path(), "cell.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("cell.sum"));
  const double precip = validation::value_after(summary, "Total amount of precip=");
  EXPECT_NEAR(precip, 0.002 * area, 1e-9);
  EXPECT_DOUBLE_EQ(validation::value_after(summary, "Total amount of infiltration="), precip);
  EXPECT_DOUBLE_EQ(validation::value_after(summary, "Total amount of discharge="), 0.0);
  EXPECT_DOUBLE_EQ(validation::value_after(summary, "Final volume on surface="), 0.0);
}

}  // namespace
