// The calibration's numerical routines: 1-based vectors and matrices,
// linear algebra, sorting, special functions and the two random generators.
// They are apart from the channel routines' own matrices. A failure that
// the routines cannot report through a flag ends the program (nr_error).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace calib_nr {

// Prints the failure message on the error stream and ends the program with
// status 1.
[[noreturn]] void nr_error(const std::string& message);

// Uniform deviates in (0, 1): the minimal-standard generator (multiplier
// 16807 modulo 2^31 - 1, integer Schrage steps) with a 32-entry shuffle
// table, capped at 0.99999988. The caller's seed is the generator's state:
// a seed at or below 0, or the first call, restarts the sequence from
// max(-seed, 1) (negated in 64 bits). Each object is one generator with its
// own table; the SCE search and the toolbox hold one each.
class ran1_generator {
 public:
  double next(int& seed);

 private:
  std::int64_t last_ = 0;  // 0 until the first call
  std::int64_t table_[32] = {};
};

// Normal deviates (polar Box-Muller on two uniforms of the given
// generator); the second deviate of each pair is kept for the next call.
class gasdev_generator {
 public:
  double next(ran1_generator& uniform, int& seed);

 private:
  bool have_spare_ = false;
  double spare_ = 0.0;
};

}  // namespace calib_nr
