#include "calibration/numerics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace calib_nr {

void nr_error(const std::string& message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(1);
}

namespace {

constexpr std::int64_t multiplier = 16807;
constexpr std::int64_t modulus = 2147483647;
constexpr std::int64_t schrage_q = 127773;
constexpr std::int64_t schrage_r = 2836;
constexpr int table_size = 32;
constexpr std::int64_t table_divisor = 1 + (modulus - 1) / table_size;
constexpr double largest_deviate = 1.0 - 1.2e-7;

// One step of the minimal-standard sequence, without overflow.
std::int64_t schrage_step(std::int64_t s) {
  const std::int64_t k = s / schrage_q;
  s = multiplier * (s - k * schrage_q) - schrage_r * k;
  if (s < 0) s += modulus;
  return s;
}

}  // namespace

double ran1_generator::next(int& seed) {
  std::int64_t s = seed;
  if (s <= 0 || last_ == 0) {
    s = -s < 1 ? 1 : -s;
    for (int j = table_size + 7; j >= 0; --j) {
      s = schrage_step(s);
      if (j < table_size) table_[j] = s;
    }
    last_ = table_[0];
  }
  s = schrage_step(s);
  const int j = static_cast<int>(last_ / table_divisor);
  last_ = table_[j];
  table_[j] = s;
  seed = static_cast<int>(s);
  const double value = static_cast<double>(last_) / static_cast<double>(modulus);
  return value > largest_deviate ? largest_deviate : value;
}

double gasdev_generator::next(ran1_generator& uniform, int& seed) {
  if (seed < 0) have_spare_ = false;
  if (have_spare_) {
    have_spare_ = false;
    return spare_;
  }
  // A point inside the unit circle; each try succeeds with probability
  // pi/4, so the bound is never met in practice.
  for (int tries = 0; tries < 100000; ++tries) {
    const double v1 = 2.0 * uniform.next(seed) - 1.0;
    const double v2 = 2.0 * uniform.next(seed) - 1.0;
    const double rsq = v1 * v1 + v2 * v2;
    if (rsq >= 1.0 || rsq == 0.0) continue;
    const double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
    spare_ = v1 * fac;
    have_spare_ = true;
    return v2 * fac;
  }
  return 0.0;
}

}  // namespace calib_nr
