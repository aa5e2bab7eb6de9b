/*
 * Checks that summary lines pad the label with dots so the decimal points line up, and what
 * happens when a label or value is too wide.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/summary_lines.h"

namespace {

struct dotted_case {
  std::size_t label_length;
  std::size_t dots;
  std::size_t point_column;  // 1-based
};

TEST(SummaryLines, DottedValuePadsLabelAndAlignsThePoint) {
  // A 10-character label and its blank take 11 columns, so 39 dots reach column 50; a 60-character
  // one takes 61, gets no dots and moves the point to 61 + 16 = 77.
  for (const dotted_case& c : {dotted_case{10, 39, 66}, dotted_case{49, 0, 66}, dotted_case{60, 0, 77}}) {
    const std::string label(c.label_length, 'L');
    for (int decimals : {2, 4}) {
      const std::string line = dotted_value_text(label, 1234.5, decimals, 0);
      SCOPED_TRACE(line);
      EXPECT_EQ(line.substr(0, label.size() + 1), label + " ");
      // The value field opens with a blank, so this search stops at the end of the dots, short of
      // the decimal point.
      EXPECT_EQ(line.find_first_not_of('.', label.size() + 1) - (label.size() + 1), c.dots);
      if (c.label_length <= 49) {
        EXPECT_EQ(label.size() + 1 + c.dots, 50u);  // label, blank and dots fill 50 columns
      }
      EXPECT_EQ(line.find('.', label.size() + 1 + c.dots) + 1, c.point_column);
      EXPECT_EQ(line.back(), '\n');
    }
  }
  EXPECT_EQ(dotted_value_text("Soil mass balance error", -12.25, 4, 0),
            "Soil mass balance error " + std::string(26, '.') + std::string(6, ' ') + "      -12.2500\n");
}

TEST(SummaryLines, ExtraNewlinesAndWideValues) {
  const std::string two = dotted_value_text("x", 1.0, 2, 2);
  EXPECT_EQ(two.substr(two.size() - 5), "00\n\n\n");
  // A value whose integer part is wider than the field still gets one blank.
  const std::string wide = dotted_value_text("x", 1.0e15, 2, 0);
  // 1.0e15 has 16 integer digits, one more than columns 51 to 65 hold.
  EXPECT_NE(wide.find(". 1000000000000000.00\n"), std::string::npos);
}

}  // namespace
