// What the toolbox's global searches (multistart, trajectory repulsion,
// MLSL) share: their input files and seeds, the pre-inversion sample runs,
// the known-point store with its distances, the two variants of the local
// search, and the rows and report blocks of their record files.
//
// Parameter vectors are full 1-based vectors of NPAR + 1 values as held
// (base-10 logarithms for "log" parameters), entry 0 unused. Distances use
// the adjustable parameters only (neither "tied" nor "fixed").
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/slm_search.h"
#include "calibration/toolbox_control.h"
#include "calibration/toolbox_io.h"

struct toolbox_case;

// The seeds file of the global searches, in the working folder.
inline constexpr const char* seeds_file_name = "RandomNumberSeeds.prn";

// --- Input files (ms.in, tr.in, mlsl.in) ---------------------------------

// A global search's input file, read word by word. Every read that finds no
// word, or a word that is not wholly the asked-for kind of value, prints
// "Error: <what> is missing or malformed in <file>: line <n> holds "<word>"."
// (or ": the file ends at line <n>.") and returns 1. A directory or other
// non-regular file is refused when opened.
class global_input_file {
 public:
  // 0, or 1 with a message when the file cannot be opened.
  int open(const std::string& name);
  int read_unsigned(unsigned& value, const char* what);  // 0 .. 2^32 - 1
  int read_int(int& value, const char* what);
  int read_double(double& value, const char* what);  // finite values only
  int read_word(std::string& value, const char* what);
  const std::string& name() const { return name_; }

 private:
  int refuse(const char* what) const;
  std::vector<std::string> words_;
  std::vector<int> lines_;  // the line of each word
  std::size_t next_ = 0;
  bool taken_ = false;  // the latest read took a word (refuse names it)
  int last_line_ = 0;   // the last line that holds a word
  std::string name_;
};

// Refuses (message, 1) a sample count below 1 or a count / limit below its
// least value: "Error: <what> must be at least <least> in <file> (it is %d)."
int check_at_least(int value, int least, const char* what, const std::string& file);

// --- Seeds -----------------------------------------------------------------

// The running seed's step: s * 1664525 + 1013904223 modulo 2^32.
unsigned advance_seed(unsigned running);
// A sample's generator seed from the advanced running seed: trunc(-0.5 s),
// computed in 64 bits (negative for s >= 2, which reinitialises the
// generator).
int sample_generator_seed(unsigned running);

// Where the samples' generator seeds go or come from.
enum class seed_mode { write, read };

struct seed_source {
  seed_mode mode = seed_mode::write;
  std::FILE* file = nullptr;
  int count = 0;  // seeds written or read so far
  seed_source() = default;
  seed_source(const seed_source&) = delete;
  seed_source& operator=(const seed_source&) = delete;
  ~seed_source();  // closes a file still open
};

// Opens the seeds file: "w" for mode word "Y", "r" for "N" (compared
// exactly). Any other word, or a file that cannot be opened, gives a
// message and 1.
int open_seed_source(seed_source& s, const std::string& mode_word);
// Opens the seeds file for writing (multistart always writes it).
int open_seed_source_for_writing(seed_source& s);
// Closes the seeds file once; 0, or 1 with a message when a write failed.
int close_seed_source(seed_source& s);

// The next sample's generator seed: running advances; mode write computes
// the seed and writes it ("%d\n"); mode read takes the next integer of the
// file instead. A seeds file that ends early or holds anything else gives a
// message and 1.
int next_sample_seed(seed_source& s, unsigned& running, int& seed);

// --- Sample runs -------------------------------------------------------------

// Every sample drawn, in order (index 0 is sample 1).
struct sample_store {
  std::vector<std::vector<double>> start;      // full vector as held
  std::vector<double> total;                   // sum of group contributions
  std::vector<std::vector<double>> group_phi;  // [1..NOBSGP]
  std::vector<int> failed;                     // 1: its run failed, no total
  int size() const { return static_cast<int>(start.size()); }
};

// One sample: random start from generator_seed (adjustable parameters
// between their bounds), the tied parameters set from their parents, the
// vector stored, one model run through the local search with NOPTMAX 0
// (restored after), total and group contributions stored. model_calls grows
// by one. A failed model run marks the sample failed and returns 0 so the
// search goes on; any other nonzero status is returned.
int run_sample(toolbox_case& k, int argc, const char* const argv[], int generator_seed, sample_store& samples,
               int& model_calls);

// --- Known points and distances ----------------------------------------------

struct known_point_store {
  std::vector<std::vector<double>> points;  // full vectors as held
  std::vector<double> objective;            // MLSL: phi at each point
  int count() const { return static_cast<int>(points.size()); }
};

// sqrt(sum over adjustable j of ((a_j - b_j) / (PARUBND_j - PARLBND_j))^2),
// bounds as held; a parameter with a zero range is skipped.
double scaled_distance(const toolbox_control& c, const std::vector<double>& a, const std::vector<double>& b);
// sqrt(sum over adjustable j of (a_j - b_j)^2).
double plain_distance(const toolbox_control& c, const std::vector<double>& a, const std::vector<double>& b);

// flag = 1 when the current parameter values lie within known_min_distance
// (scaled distance) of one of the first count stored points, a point at
// 1e-10 or less (the point itself) excepted; else 0. Returns 0.
int near_known_minimum(int count, const known_point_store& store, const toolbox_control& c, int& flag);

// Trajectory repulsion's next start: among the samples neither used nor
// failed, taken in order (0-based sample indexes by ascending total), the
// one whose largest scaled distance to a stored point is largest; a later
// candidate must exceed it strictly. With no stored point, the first such
// sample. -1 when none is left.
int tr_next_start(const toolbox_control& c, const sample_store& samples, const std::vector<int>& order,
                  const std::vector<char>& used, const known_point_store& store);

// --- The local search's variants ----------------------------------------------

// slm_optimise for the global searches: no "jac.txt"; from the second
// iteration on each iterate is appended to store; the search ends through
// its normal stop path once an iterate comes near one of the points stored
// before it began (the caller has stored the start point). runs_out gets
// the search's model runs. A failed model run returns toolbox_run_failed
// with c holding the best point the search evaluated and its group
// contributions (when its first run failed, runs_out is 1 and c holds the
// start values).
int tr_optimise(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                toolbox_case_files& files, template_file_set& templates, instruction_file_set& instructions,
                known_point_store& store, int& runs_out);
// As tr_optimise, and store.objective receives phi at the start point (the
// last point stored by the caller) and at each iterate; parameter changes
// for the small-change count are taken on the held values.
int mlsl_optimise(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                  toolbox_case_files& files, template_file_set& templates, instruction_file_set& instructions,
                  known_point_store& store, int& runs_out);

// --- Record rows and report blocks -----------------------------------------

// Each adjustable parameter's name "%s\t", "Total\t", with groups each
// group's name "%s\t", then "\n".
std::string column_line(const toolbox_control& c, bool with_groups);
// Sample s (0-based): each adjustable value as shown in value_format, the
// total "%lf\t", with groups each contribution "%lf\t", then "\n". A failed
// sample shows its start values and "failed\t" in place of the numbers.
std::string sample_row(const toolbox_control& c, const sample_store& samples, int s, const char* value_format,
                       bool with_groups);

enum class report_style { fixed, exponent };  // "%lf" rows, or "%.10E"/"%lE"

// The block of one local search after its heading line: "     Parameter
// values:-" with a row per adjustable parameter (start value, current
// value), then the objective rows ("total" and each group: the start's,
// then the current contribution in c), ending "\n\n".
std::string inversion_report(const toolbox_control& c, const std::vector<double>& start, double start_total,
                             const std::vector<double>& start_group_phi, report_style style);
// The total of the current group contributions in c.
double current_total(const toolbox_control& c);
