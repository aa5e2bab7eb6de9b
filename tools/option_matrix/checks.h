// What every run of the matrix must show: the program's books close, every
// balance block adds up, no store is below zero, nothing is lost or not a
// number, the run reaches its end.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace matrix {

struct finding {
  std::string kind;    // class of the failure: balance, negative_store, block_sum, ...
  std::string label;   // what failed, without figures (the failure's key)
  std::string figure;  // the figures that show it
};

// The checks of a run that ended with exit status 0 in `folder`.
std::vector<finding> check_run(const project& p, const std::filesystem::path& folder);

// Files a run wrote in `folder` (every regular file that is not an input of `p`).
std::vector<std::string> written_files(const project& p, const std::filesystem::path& folder);

}  // namespace matrix
