// The base cases of the matrix and the making of a case from its name,
// "base" or "base:modifier+modifier" (modifiers sorted by name, the order
// they are applied in).
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace matrix {

struct base_case {
  std::string name;      // the case's first word
  std::string folder;    // folder under examples/ ("" for a generated one)
  std::string project_file;  // its project file
  std::string generate;  // make_watershed arguments of a generated base
  std::function<void(matrix::project&)> adjust;  // the matrix's own changes to the example
};

const std::vector<base_case>& bases();
const base_case* find_base(const std::string& name);
const modifier* find_modifier(const std::string& name);

std::vector<std::string> split_case(const std::string& name, std::string& base);
std::string case_name(const std::string& base, std::vector<std::string> mods);

// Why the documents' list of what is not built refuses the project ("" when
// it does not): a channel scheme other than the explicit one, overland or
// lake pumps, overland point sources, or sediment, constituents or
// nutrients with overland lakes. Such a case is run only where a modifier
// asks for the refusal; the pairwise set never combines into one.
std::string unbuilt_combination(const project& p);

// The example's project as the matrix starts from it.
project start_case(const base_case& b, const std::filesystem::path& generated);
// Makes the named case into `out`; returns why it cannot be made, or "".
std::string make_case(const std::string& name, const std::filesystem::path& generated, project& out);

}  // namespace matrix
