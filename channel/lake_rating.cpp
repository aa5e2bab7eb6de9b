#include "channel/lake_rating.h"

#include <cstdio>

#include "core/text_format.h"

bool lake_rating_lookup(int lake, double x, int count, const block_2d<double>& X, const block_2d<double>& Y,
                        double& y) {
  y = 0.0;
  // Row 0 is no row of the curve; a lake or a row count the tables do not
  // hold finds no interval either.
  const bool held = lake >= 1 && lake <= X.rows() && lake <= Y.rows() && count <= X.cols() && count <= Y.cols();
  if (!held) return false;
  const double* xs = X[lake];
  const double* ys = Y[lake];
  for (int i = 1; i < count; ++i) {
    if (xs[i] <= x && x <= xs[i + 1]) {
      const double width = xs[i + 1] - xs[i];
      const double t = width > 0.0 ? (x - xs[i]) / width : 0.0;
      y = (1.0 - t) * ys[i] + t * ys[i + 1];
      return true;
    }
  }
  return false;
}

std::string lake_rating_outside_line(int lake) {
  return format_text("Error: lake %d: the value lies outside its rating curve; 0 is used.\n", lake);
}

double lake_rating_interp(int lake, double x, int count, const block_2d<double>& X, const block_2d<double>& Y) {
  double y = 0.0;
  if (!lake_rating_lookup(lake, x, count, X, Y, y)) std::fputs(lake_rating_outside_line(lake).c_str(), stdout);
  return y;
}
