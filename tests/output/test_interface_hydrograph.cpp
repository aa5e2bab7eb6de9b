/*
 * Checks how write_hydrograph_file turns rows of a time and a value into a hydrograph file. Each
 * test writes small inputs to its own folder, calls the writer and compares the whole output text.
 * The output is closed before it is read back, so that buffered text has reached the disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/interface_hydrograph.h"
#include "tests/output/output_test_support.h"

namespace {

TEST(InterfaceHydrograph, LocationsFollowTheOutletValues) {
  output_test_folder dir;
  write_file(dir.file("outlet.txt"), "0 1.0\n1 2.0\n2 3.0\n");
  // A location count, the location lines, then rows of a time and one value per location. The
  // writer swaps rows and columns: 0.1, 1.1 and 2.1 come out as one line below the outlet's.
  write_file(dir.file("loc.txt"), "2\n10 20 first\n30 40 second\n0 0.1 0.2\n1 1.1 1.2\n2 2.1 2.2\n");
  file_object outlet, locations, out;
  ASSERT_TRUE(file_open(outlet, dir.file("outlet.txt"), "r"));
  ASSERT_TRUE(file_open(locations, dir.file("loc.txt"), "r"));
  ASSERT_TRUE(file_open(out, dir.file("out.txt"), "w"));
  EXPECT_EQ(write_hydrograph_file(outlet, out, &locations, 20240101, 0, 1, 3), 0);
  file_close(out);
  EXPECT_EQ(read_file(dir.file("out.txt")),
            "WADRO_VYN_HYDROGRAPH_FILE\n2\n20240101\n0\n1\n3\n10 20 first\n30 40 second\n"
            "     1.0000      2.0000      3.0000 "
            "\n     0.1000      1.1000      2.1000 "
            "\n     0.2000      1.2000      2.2000 ");
}

TEST(InterfaceHydrograph, ShortOutletFileStopsTheValues) {
  output_test_folder dir;
  write_file(dir.file("outlet.txt"), "0 1.0\n1 2.0\n");
  file_object outlet, out;
  ASSERT_TRUE(file_open(outlet, dir.file("outlet.txt"), "r"));
  ASSERT_TRUE(file_open(out, dir.file("out.txt"), "w"));
  write_hydrograph_file(outlet, out, nullptr, 1, 2, 3, 5);
  file_close(out);
  // Without a locations file the count line is 0. The header keeps the 5 values asked for, though
  // the line ends after two.
  EXPECT_EQ(read_file(dir.file("out.txt")), "WADRO_VYN_HYDROGRAPH_FILE\n0\n1\n2\n3\n5\n     1.0000      2.0000 ");
}

// A value read back that is not a number (a run that wrote nan) stops the
// file with a message naming the file and the line, rather than a 0.
TEST(InterfaceHydrograph, ValueThatIsNotANumberStopsTheFile) {
  output_test_folder dir;
  write_file(dir.file("outlet.txt"), "0 1.0\n1 nan\n2 3.0\n");
  file_object outlet, out;
  ASSERT_TRUE(file_open(outlet, dir.file("outlet.txt"), "r"));
  ASSERT_TRUE(file_open(out, dir.file("out.txt"), "w"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(write_hydrograph_file(outlet, out, nullptr, 1, 2, 3, 3), -1);
  const std::string said = testing::internal::GetCapturedStdout();
  file_close(out);
  EXPECT_NE(said.find("Error: line 2 of " + outlet.name + " holds \"nan\", not a number"), std::string::npos) << said;
  // The 1.0 was written before the bad value was met, so it stays.
  EXPECT_EQ(read_file(dir.file("out.txt")), "WADRO_VYN_HYDROGRAPH_FILE\n0\n1\n2\n3\n3\n     1.0000 ");
}

}  // namespace
