// The record the calibration toolbox reads from its control file (the
// published PEST control-file layout with a few values of our own), and
// the tables it owns. Every table is 1-based: entry 0 is unused, so a table
// of n entries has n + 1 elements. Values of "log" parameters, bounds
// included, are held as base-10 logarithms.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// One parameter group (a "* parameter groups" line).
struct param_group {
  std::string PARGPNME;
  std::string INCTYP;
  double DERINC = 0.0;
  double DERINCLB = 0.0;
  std::string FORCEN;  // "always_2", "always_3" or "switch"
  double DERINCMUL = 0.0;
  std::string DERMTHD;
};

// One parameter (a "* parameter data" line).
struct control_param {
  std::string PARNME;
  std::string PARTRANS;  // "log", "fixed", "tied" or any other word (untransformed, adjustable)
  std::string PARCHGLIM;
  double PARVAL1 = 0.0;         // current value (log10 for "log" parameters)
  double previous_value = 0.0;  // the search's value before its upgrade
  double PARLBND = 0.0;
  double PARUBND = 0.0;
  std::string PARGP;
  double SCALE = 1.0;
  double OFFSET = 0.0;
  int DERCOM = 1;
  // Tied parameters: the tied parameter's own name as the tie line gives it,
  // its parent's name, the parent's index and the ratio value / parent.
  std::string tied_name;
  std::string PARTIED;
  int parent = 0;
  double tie_ratio = 1.0;
  // Bound and search flags.
  int at_upper = 0;
  int at_lower = 0;
  int frozen = 0;       // frozen in the current upgrade
  int insensitive = 0;  // no measurable effect on the observations
  double sensitivity = 0.0;  // composite sensitivity of the last Jacobian
  // The parameter vectors of the first and second perturbed run.
  double perturbed_value = 0.0;
  double perturbed_value2 = 0.0;
  // Names that begin "iw_" take no derivative; iw_name is the rest.
  int no_derivative = 0;
  std::string iw_name;
};

// One observation group and its share of phi.
struct obs_group {
  std::string OBGNME;
  double phi = 0.0;
};

// One observation; the three simulated values are the reader's slots 0,
// 1 and 2.
struct control_obs {
  std::string OBSNME;
  double OBSVAL = 0.0;
  double sim_current = 0.0;
  double sim_trial = 0.0;
  double sim_second = 0.0;
  double WEIGHT = 0.0;
  std::string OBGNME;
};

// One template file and the model input file it stands for. The field
// list is filled when the template is checked.
struct template_entry {
  std::string template_file;
  std::string model_input_file;
  std::vector<int> field_param;     // 1-based: parameter index of each field
  int num_fields = 0;
  std::vector<long> marker_positions;  // file position after each marker, 1-based
};

// One instruction file and the model output file it reads.
struct instruction_entry {
  std::string instruction_file;
  std::string model_output_file;
};

// One prior-information item: sum of factor x parameter = PIVAL.
struct prior_entry {
  std::string PILBL;
  std::vector<double> factors;      // 1-based, one per term
  std::vector<std::string> names;   // 1-based parameter names (log(NAME) kept as NAME)
  int num_terms = 0;
  double PIVAL = 0.0;
  double WEIGHT = 0.0;
  std::string OBGNME;
};

struct toolbox_control {
  std::string first_line;
  std::string control_header;
  std::string RSTFLE;
  std::string PESTMODE;  // "estimation", "prediction", "regularization" or "regularisation"
  int adjustable_count = 0;
  int fixed_count = 0;
  int tied_count = 0;
  int upper_bound_count = 0;  // parameters the search holds at a bound
  int lower_bound_count = 0;
  int NPAR = 0;
  int NOBS = 0;
  int NPARGP = 0;
  int NPRIOR = 0;
  int NOBSGP = 0;
  int NTPLFLE = 0;
  int NINSFLE = 0;
  std::string PRECIS;
  std::string DPOINT;
  int NUMCOM = 0;
  int JACFILE = 0;
  int MESSFILE = 0;
  double RLAMBDA1 = 0.0;  // the current Marquardt lambda during the search
  double RLAMFAC = 0.0;
  double PHIRATSUF = 0.0;
  double PHIREDLAM = 0.0;
  int NUMLAM = 0;
  double RELPARMAX = 0.0;
  double FACPARMAX = 0.0;
  double FACORIG = 0.0;
  // The post-run command's time limit in seconds (0: none). The control
  // data's integer before PHIREDSWH, which has no other use here.
  int command_time_limit = 0;
  double PHIREDSWH = 0.0;
  std::string unused_word;
  int NOPTMAX = 0;
  double PHIREDSTP = 0.0;
  int NPHISTP = 0;
  int NPHINORED = 0;
  double RELPARSTP = 0.0;
  int NRELPAR = 0;
  int ICOV = 0;
  int ICOR = 0;
  int IEIG = 0;
  int lm_method = 0;              // 0 Levenberg-Marquardt, 1 secant (SLM)
  int full_update_on = 0;         // full updates of the sensitivity matrix with SLM
  double full_update_threshold = 0.0;
  int cyclic_columns = 0;
  double known_min_distance = 0.0;
  std::string project_file;
  double phi_ratio = 1.0;  // phi now over phi at the previous iteration
  // Singular value decomposition section (read, not used).
  std::string svd_header;
  int SVDMODE = 0;
  int MAXSING = 0;
  double EIGTHRESH = 0.0;
  int EIGWRITE = 0;
  // Tables, 1-based.
  std::vector<param_group> groups;
  std::vector<control_param> params;
  std::vector<obs_group> obs_groups;
  std::vector<control_obs> obs;
  std::string pre_command;
  std::string post_command;
  std::vector<template_entry> templates;
  std::vector<instruction_entry> instructions;
  std::vector<prior_entry> priors;
  // Regularisation section.
  double PHIMLIM = 0.0;
  double PHIMACCEPT = 0.0;
  double FRACPHIM = 0.0;
  double regularisation_weight_factor = 0.0;  // starts at WFINIT
  double WFINIT = 0.0;
  double WFMIN = 0.0;
  double WFMAX = 0.0;
  double WFFAC = 0.0;
  double WFTOL = 0.0;
  int iw_count = 0;           // adjustable parameters named "iw_..."
  // Model runs made by the earlier local searches of this toolbox run (a
  // global search runs many): failed runs are numbered from it.
  int earlier_search_runs = 0;
  int insensitive_count = 0;  // set by the sensitivities
  int frozen_in_upgrade_count = 0;
  // Secant controls as the search uses them.
  int secant_switch = 0;  // lm_method == 1
  int full_update_flag = 0;
};

// The case's file names: the case name (the control file's name up to the
// first '.' of its last path component) and the names of the record,
// sensitivity, matrix, parameter and restart files.
struct toolbox_file_names {
  std::string case_name;
  std::string record;       // case.rec
  std::string sensitivity;  // case.sen
  std::string matrix;       // case.mtt
  std::string parameters;   // case.par
  std::string restart;      // case.rst
};

// True in the two regularisation modes ("regularization", "regularisation").
inline bool regularisation_mode(const toolbox_control& c) {
  return c.PESTMODE == "regularization" || c.PESTMODE == "regularisation";
}

// A value of parameter p as shown in the files: 10^held for "log"
// parameters, held otherwise.
double shown_value(const control_param& p, double held);
// The current value of p as shown.
inline double native_value(const control_param& p) { return shown_value(p, p.PARVAL1); }

// The control-file positions of the adjustable parameters (neither "tied"
// nor "fixed"), in order: list[1..count] (list[0] unused).
std::vector<int> list_adjustable_parameters(const toolbox_control& c);

// The white-space separated words of one line.
std::vector<std::string> words_of(const std::string& line);

// --- Reading the control file and naming the case's files ---------------

// Most parameters a control file may hold: the value line written before
// every model run ("%.7E " per parameter) must fit the 1,023 characters the
// value reader accepts.
inline constexpr int max_toolbox_params = 68;
// Most optimisation iterations (NOPTMAX) and most lambdas tried in one
// iteration (NUMLAM) a control file may ask for: the search keeps a phi per
// iteration and a run's results per lambda.
inline constexpr int max_optimisation_iterations = 100000;
inline constexpr int max_lambda_trials = 100;
// Most terms of one prior-information item and longest item label.
inline constexpr int max_prior_terms = 10;
inline constexpr std::size_t max_prior_label = 23;

// The name the control file is opened under: name as given, with ".pst"
// appended when its last path component has no '.'.
std::string control_file_name(const std::string& name);

// Reads the control file (name as given on the command line, the ".pst"
// rule applied) into c, which starts zeroed; "log" values and bounds become
// base-10 logarithms and the at-bound flags are set. Once the whole file has
// been read, its names checked against the toolbox's own files
// (check_toolbox_file_clashes) and its template and instruction files
// checked (check_model_files), writes the replacement list "wadro.in": NPAR,
// then one line per parameter, its name in brackets and the format
// "%16.8lf" in quotes. 0 on success; 1 after a message for an unopenable,
// truncated or malformed file (a directory included), a section count that
// differs from the entries listed, a group the file does not declare, a
// value that is not a finite number of its type or lies outside its range
// (NOPTMAX -1 to max_optimisation_iterations, NUMLAM up to
// max_lambda_trials and at least 1 for a search with iterations, at least
// one observation and observation group, the end-test counts at least 1,
// the method switches 0 or 1, cyclic_columns 0 to NPAR, no negative lambda,
// distance or weight), a parameter named twice, bounds that leave an
// adjustable parameter no room, a prior-information term of a parameter
// that is not adjustable, no adjustable parameter or a starting value
// outside its bounds (both with the toolbox's advice), weights that are all
// 0, a project file that is not a readable file, a broken template or
// instruction file or a clash (a failed read leaves "wadro.in" as it was).
// mode_files: the files the calling mode writes besides the toolbox's own
// (a global search's record), checked with them.
int read_control_file(toolbox_control& c, const std::string& control_file,
                      const std::vector<std::string>& mode_files = {});

// The case name (the control file's name cut at the first '.' of its last
// path component) and the five case file names. 0, or 1 after a message when
// the name leaves no case name.
int FilesNamesForWrite(const std::string& control_file, toolbox_file_names& names);

// The check made before the toolbox writes any file: the five case files,
// "jac.txt", the model runs' run-time file and the calling mode's own files
// (mode_files) must not be the control file, a template, instruction or
// model input file, or the project file; "wadro.in" and "values.in" must not
// be any of these but the model input files (a template may stand for
// those). 0, or 1 after a message naming both files of the first clash.
int check_toolbox_file_clashes(const toolbox_control& c, const toolbox_file_names& names,
                               const std::string& control_file, const std::vector<std::string>& mode_files = {});

// Parameter classification: the adjustable, fixed and tied counts, the
// "iw_" flags and names and iw_count (the held-at-bound counts are cleared).
// Returns 0.
int count_param_kinds(toolbox_control& c);

// Links every "tied" parameter to the first parameter named by its PARTIED:
// parent index and tie ratio value / parent value, both in native values
// ("log" values taken back from their logarithms); every other parameter
// gets parent 0 and ratio 1. 0, or 1 after a message when a parent's value
// is 0 (the ratio would be infinite).
int resolve_tied_params(toolbox_control& c);
