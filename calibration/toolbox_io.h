// The toolbox's template and instruction files, the reading of simulated
// values out of the model's output files, and phi by observation group and
// over prior information.
//
// Templates are only checked (their fields parsed and matched to the
// parameters); the model receives its values through the replacement list
// and the value file, so no template is ever written out.
//
// Every routine returns a status: 0 for success, 1 for a failure, which has
// then been reported through the error record with a message naming the
// file (and the observation, where one is concerned). The caller passes it
// up unchanged.
//
// The instruction language, as the interpreter runs it (the output position
// is a place in the model output file; a "blank" below is a space or a tab):
//   newline   the position moves to the start of the next output line;
//   marker    (the fifth character of a "pif"/"jif" first line) the text up
//             to the next marker is looked for from the position on, line by
//             line; the position goes just after its first occurrence;
//   lN        reads N lines from the position, then goes back to the start
//             of the last one read;
//   tN        skips N characters (not past the end of the line);
//   w         skips to the next space, then over the spaces (not past the
//             end of the line);
//   !name!    skips blanks and reads the number there;
//   [name]c1:c2  moves c1 - 2 characters forward (not past the end of the
//             line; one back for c1 < 1),
//             skips blanks and reads the number there; the character after
//             c2 is consumed and c2 is not used. When the rest of the line is
//             blank the position moves to the start of the next line,
//             otherwise it stays just after the number;
//   (         semi-fixed observations are not supported: refused (after
//             the steps before it have run);
//   anything else is ignored.
// A number is the longest run of digits, signs, points and E/e; an empty run
// or one that is not wholly a number is refused.
#pragma once
#include <array>
#include <fstream>
#include <set>
#include <string>

#include "calibration/numerics.h"
#include "calibration/toolbox_control.h"

// Most template and instruction files a control file may name.
inline constexpr int max_toolbox_files = 25;
// Most marker characters one template file may hold.
inline constexpr int max_template_markers = 10000;

using file_slots = std::array<std::ifstream, max_toolbox_files + 1>;

// Empty when name is a regular file that can be opened for reading;
// otherwise why not, to follow the file's name in a message: "does not
// exist", "is a directory, not a file", "is not a regular file" or "cannot
// be read".
std::string why_not_readable(const std::string& name);

// Open template files, slot i for the control record's template entry i
// (slot 0 unused). Closes them when destroyed.
struct template_file_set {
  file_slots slots;
};

// Open instruction files, slot i for instruction entry i (slot 0 unused),
// and the observation names met in them at a run that name no observation
// (each is warned about once; the set-up check refuses them). Closes the
// files when destroyed.
struct instruction_file_set {
  file_slots slots;
  std::set<std::string> warned_names;
};

// Opens template files 1..NTPLFLE. More than 25 are refused with the
// toolbox's message; a file that is not a readable regular file is refused
// naming it.
int open_template_files(const toolbox_control& c, template_file_set& set);
// Checks every open template file: its first line begins "ptf" or "jtf" with
// the marker as fifth character; fills each entry's marker positions (file
// position after each marker, 1-based), its number of fields and the
// parameter index of each field. A line with an odd number of markers and a
// field that names no parameter are refused, naming the file and the line.
int check_template_files(toolbox_control& c, template_file_set& set);
int close_template_files(const toolbox_control& c, template_file_set& set);

// Opens instruction files 1..NINSFLE (refusals as for templates).
int open_instruction_files(const toolbox_control& c, instruction_file_set& set);
int close_instruction_files(const toolbox_control& c, instruction_file_set& set);
// Reads every open instruction file without running it and refuses the
// set-up when an instruction file is malformed, holds a semi-fixed
// observation, names an observation the control file does not have or reads
// one a second time (naming the file and the line), or when an observation
// of the control file is read by no instruction (naming every such
// observation).
int check_instruction_files(const toolbox_control& c, instruction_file_set& set);

// Opens, checks (as the two checks above) and closes every template and
// instruction file of the control record; the template entries keep their
// fields. A model output file that exists already must be a regular file
// (a directory in its place could never be read). 0, or 1 after the
// message.
int check_model_files(toolbox_control& c);

// Runs instruction file i (1..NINSFLE) on its model output file and stores
// the numbers read in the observations' simulated values of slot s (0
// current, 1 trial, 2 second). An output file that is not a readable
// regular file is refused naming it.
int read_model_outputs(toolbox_control& c, int i, int slot, instruction_file_set& set);

// Sets every observation group's phi from the simulated values of slot s and
// phi to their sum.
int group_phi(toolbox_control& c, int slot, double& phi);
// Adds to the groups' phi, and returns in phi, the prior information's
// weighted squared misfit; prior is NPRIOR by the number of adjustable
// parameters, the adjustable values taken in control order.
int prior_phi(toolbox_control& c, const calib_nr::matrix& prior, double& phi);
