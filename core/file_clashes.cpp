/*
 * Compares the path each output would be written to with the path each input is read from, and
 * reports the first match through raise_own_message. Both sides depend on the current project and
 * output folders, so these must be set before a check. Each check also adds its existing inputs to
 * one process-wide list that only grows.
 */
#include "core/file_clashes.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"

namespace {

// The file an input name stands for: where reading finds it, or the name
// itself (its folders separated by '/') when it is not there.
std::string input_target(const std::string& name) {
  const std::string found = found_file_name(name);
  if (!found.empty()) return found;
  // A missing input still needs a path, because same_file never matches an empty name.
  std::string bare = name;
  std::replace(bare.begin(), bare.end(), '\\', '/');
  return bare;
}

std::vector<mode_input>& mode_inputs_seen() {
  static std::vector<mode_input> seen;
  return seen;
}

// Keeps an existing input of a mode by its absolute name, once.
void remember_mode_input(const mode_input& input) {
  const std::string found = found_file_name(input.name);
  if (found.empty()) return;
  std::error_code ec;
  // The absolute form stays valid if the project folder changes later; links are not resolved
  // here.
  const std::string absolute = std::filesystem::absolute(found, ec).lexically_normal().string();
  if (ec) return;
  std::vector<mode_input>& seen = mode_inputs_seen();
  for (const mode_input& s : seen)
    if (s.name == absolute) return;
  seen.push_back({absolute, input.kind});
}

}  // namespace

const std::vector<mode_input>& calling_mode_inputs() { return mode_inputs_seen(); }

mode_output written_as(const std::string& name) { return {name, written_file_name(name)}; }

mode_output numbered_as(const std::string& name, int run_number) {
  const std::size_t slash = name.find_last_of("/\\");
  // Only the file part gets the number: "out\best.out" in run 7 is shown as "out\0007_best.out".
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return {name.substr(0, start) + format_text("%04d_", run_number) + name.substr(start),
          numbered_written_file_name(name, run_number)};
}

int refuse_writing_over_inputs(const std::string& writer, const std::vector<mode_output>& outputs,
                               const std::vector<mode_input>& inputs) {
  // Done before comparing, so the inputs are kept even when the check refuses.
  for (const mode_input& input : inputs) remember_mode_input(input);
  std::vector<std::string> targets;
  targets.reserve(inputs.size());
  // Resolved once per input, since the lookup opens files; targets[k] belongs to inputs[k].
  for (const mode_input& input : inputs) targets.push_back(input_target(input.name));
  for (const mode_output& output : outputs) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      if (!same_file(output.target, targets[k])) continue;
      raise_own_message(format_text("Error: the %s would write %s over the %s %s.\n", writer.c_str(),
                                    output.name.c_str(), inputs[k].kind.c_str(), inputs[k].name.c_str()));
      return 1;
    }
  }
  return 0;
}
