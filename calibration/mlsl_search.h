// The Multi Level Single Linkage (MLSL) global search of the calibration
// toolbox (mode "-mlsl"; the driver mlsl_calibrate is declared with the other
// modes in calibration_modes.h). Every iteration adds a uniform random sample
// of parameter vectors, keeps the best fraction of all the samples drawn so
// far and starts a local search only from those retained vectors with no
// better vector, no better local-search end point and no earlier start
// nearby. It stops by a Bayesian estimate of the number of local minima, by
// counts of searches or iterations without improvement, or by its limits.
//
// Distances between vectors are taken over the adjustable parameters, each
// scaled by its range (scaled_distance), so the search region is the unit
// box: the critical distance is computed for a region of measure 1. Only the
// test that tells a new local minimum from a known one uses the unscaled
// distance.
#pragma once
#include <string>

// The settings of "mlsl.in", in the order the file gives them.
struct mlsl_settings {
  int sample_size = 0;                 // N: samples drawn per iteration
  double reduction = 0.0;              // gamma: fraction of all samples retained
  double sigma = 0.0;                  // sigma of the critical distance
  double end_distance = 0.0;           // d_end: no start this close to an end point
  std::string seed_mode;               // "Y" writes the seeds file, "N" reads it
  unsigned seed = 0;                   // the running seed's start
  int max_iterations = 0;              // MLSL iterations
  int max_searches = 0;                // local searches
  int max_searches_no_gain = 0;        // consecutive searches without improvement
  int max_iterations_no_gain = 0;      // consecutive iterations without improvement
  double improvement_fraction = 0.0;   // improvement judged negligible
};

inline constexpr const char* mlsl_input_file = "mlsl.in";
inline constexpr const char* mlsl_record_file = "slm_tov_mlsl.rec";

// Reads the settings from path. 0, or 1 after a message when the file is
// missing, ends early or holds a value that is not a number of its kind;
// when the mode word is not exactly "Y" or "N"; when N, the maximum
// iterations or the maximum local searches are below 1, gamma lies outside
// (0, 1], sigma is not positive or a no-improvement count is negative.
int read_mlsl_input(const std::string& path, mlsl_settings& s);

// The critical distance alpha for `samples` samples T of a region of n
// adjustable parameters and measure m(S):
// pi^(-1/2) (Gamma(1 + n/2) m(S) sigma ln T / T)^(1/n). n, the measure,
// sigma and T must be positive.
double mlsl_critical_distance(int n, double measure, double sigma, int samples);

// The Bayesian stopping rule with r = gamma T retained samples and w
// distinct minima: r > w + 2 and w + 0.5 >= (r - 1) w / (r - w - 2).
bool mlsl_bayes_stop(double r, int w);

// The stop reasons, in the numbering of the closing section.
enum mlsl_stop : int {
  mlsl_continue = 0,
  mlsl_searches_no_gain = 1,    // consecutive local searches without improvement
  mlsl_search_limit = 2,        // the maximum number of local searches
  mlsl_bayes = 3,               // the Bayesian rule
  mlsl_iteration_limit = 4,     // the maximum number of iterations
  mlsl_iterations_no_gain = 5,  // consecutive iterations without improvement
};

// What ends the search after iteration k, by precedence 5, 4, 3, then the
// reason a local search of the iteration gave (1 or 2, or 0 for none).
int mlsl_stop_reason(const mlsl_settings& s, int iterations_no_gain, int k, double r, int w, int search_reason);
