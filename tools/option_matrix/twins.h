// Twins: runs that must tell the same story as a case's own run. A closed
// balance does not show a wrong answer; the same project at half the time
// step, or run in two halves through its hot-start files, does.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/option_matrix/checks.h"
#include "tools/option_matrix/matrix.h"

namespace matrix {

struct twin {
  std::string kind;  // class of its findings, e.g. "timestep_twin"
  // The projects run in turn in the twin's own folder: the first is laid out
  // with every input of the case, each later one adds its files and its
  // project file over what the runs before it wrote (a continuation reads
  // the hot-start files the first half wrote).
  std::vector<project> runs;
  // The twin's last run (in `twin_folder`) held against the case's own run
  // (`p`, in `case_folder`); called only when every run of the twin ended
  // with exit status 0.
  std::function<std::vector<finding>(const project& p, const std::filesystem::path& case_folder,
                                     const std::filesystem::path& twin_folder)>
      compare;
  // A twin whose comparison fails may be settled by more runs: `refine` (the
  // project at a quarter of the step, then at an eighth), each laid out in a
  // folder of its own and run only while `settle`, given the folders run so
  // far, leaves the answer undecided.
  struct settled {
    std::vector<finding> found;  // the findings that stand, and notes
    bool undecided = false;      // the next run of `refine` would decide
  };
  std::vector<project> refine;
  std::function<settled(const project& p, const std::filesystem::path& case_folder,
                        const std::filesystem::path& twin_folder,
                        const std::vector<std::filesystem::path>& refine_folders)>
      settle;
};

// Whether a quantity printed by runs at a step, half of it, a quarter and
// (where run) an eighth converges. A scheme of first order about halves its
// difference at each halving of the step, while water made or lost once a
// step does not shrink with it. Three values converge when the quarter-step
// value lies between the other two, or the difference shrinks below 0.7 of
// the first; one that shrinks less than that (the coarse steps before the
// scheme's order sets in) is undecided, and a fourth value converges when
// its difference shrinks again and below 0.7 of the first. A difference
// that shrinks more than 8 times at the first halving (twice as fast as a
// scheme of the second order's) does not converge: the run at the case's
// own step went another way.
enum class convergence { converges, undecided, diverges };
convergence converging(const std::vector<double>& at_steps);

// The twins that fit a case whose own run ended with exit status 0.
std::vector<twin> twins_of(const project& p);

// One kind of twin: the twin of `p`, or none (an empty `runs`) where it does
// not fit.
twin timestep_twin(const project& p);
twin split_twin(const project& p);

// What the comparisons read of a run: the outlet hydrograph as (instant,
// discharge) pairs, and the printed stores and totals. The instant is in
// minutes since 1970 where the run has a date (a long-term or Julian
// series, or an event run with START_DATE), else the run's elapsed minutes.
struct run_record {
  std::vector<std::pair<double, double>> outlet;  // empty when the file has none
  std::vector<std::string> summary;               // the summary's lines
  // The number after a label in the run block ("Total amount of
  // discharge=", "Final volume in channels=", ...); NaN when absent.
  double total(const std::string& label) const;
};
run_record read_record(const project& p, const std::filesystem::path& folder);

// Minutes since 1970 of the run's START_DATE and START_TIME (NaN without
// START_DATE), and of a strict Julian date.
double run_start_minutes(const project& p);
double julian_minutes(double julian_day);

}  // namespace matrix
