// The check every run mode makes before it writes anything: no file that it
// writes may be a file that it reads.
#pragma once
#include <string>
#include <vector>

// A file a mode reads: its name as given and what it is ("observation file").
struct mode_input {
  std::string name;
  std::string kind;
};

// A file a mode writes: its name as the messages show it and the file it is
// written to.
struct mode_output {
  std::string name;
  std::string target;
};

// A file written under `name` as a file opened for writing now would be.
mode_output written_as(const std::string& name);
// A file written under `name` while the written names carry the prefix of
// run run_number ("0000_best.out" for run 0).
mode_output numbered_as(const std::string& name, int run_number);

// The first output that is one of the inputs (an input as a file opened for
// reading finds it, a missing one by its name as given; './x' and 'x',
// 'a\x' and 'a/x', or two links to one file are the same file): 0 when
// there is none, else 1 after
// "Error: the <writer> would write <output> over the <kind> <input>.\n".
int refuse_writing_over_inputs(const std::string& writer, const std::vector<mode_output>& outputs,
                               const std::vector<mode_input>& inputs);

// The inputs every mode check of the process was given (refuse_writing_over_inputs
// keeps each that exists, by its absolute name): the files of the calling
// mode, which the model runs it starts must not write over either.
const std::vector<mode_input>& calling_mode_inputs();
