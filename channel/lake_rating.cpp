#include "channel/lake_rating.h"

double lake_rating_interp(int lake, double x, int count, const block_2d<double>& X, const block_2d<double>& Y) {
  (void)lake;
  (void)x;
  (void)count;
  (void)X;
  (void)Y;
  return 0.0;
}
