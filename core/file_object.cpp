#include "core/file_object.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/text_format.h"
#include "core/text_reader.h"

std::string path_prefix;
std::string output_folder;
int output_folder_set = 0;
int batch_prefix_on = 0;
int batch_run_number = 0;

namespace {

void console_text(const std::string& text) { std::fputs(text.c_str(), stdout); }

// The integrity rule: a wrapper whose stream differs from its copy was
// damaged by a stray write. Reported; the operation goes on.
void check_integrity(const file_object& f) {
  if (f.file != f.check) {
    console_text("\n\n\nError with the file " + f.name + ". The file pointer is corrupt.\n\n\n\n");
  }
}

bool is_writing_mode(const std::string& mode) {
  return !mode.empty() && (mode[0] == 'w' || mode[0] == 'a');
}

// Names read from input may use '\' as the folder separator.
std::string with_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Opens name with mode and closes it again at once; true when it opened.
// A name too long to be used is not probed for writing: the probe would
// create or empty a file that the open then refuses.
bool try_open(const std::string& name, const std::string& mode) {
  if (name.empty()) return false;
  if (name.size() > max_file_name && is_writing_mode(mode)) return false;
  std::FILE* probe = std::fopen(name.c_str(), mode.c_str());
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

// The run-number prefix goes in front of the file, after its folders.
std::string with_batch_prefix(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::size_t file_start = (slash == std::string::npos) ? 0 : slash + 1;
  return name.substr(0, file_start) + format_text("%04d_", batch_run_number) + name.substr(file_start);
}

// The folder written files go to: the output sub-folder under the project
// folder, or the output folder itself when it is an absolute path.
std::string output_base(const std::string& sub) {
  if (!sub.empty() && sub.front() == '/') return sub;
  return path_prefix + sub;
}

}  // namespace

file_object::file_object(file_object&& other) noexcept
    : file(other.file), check(other.check), name(std::move(other.name)), mode(std::move(other.mode)) {
  file_init(other);
}

file_object& file_object::operator=(file_object&& other) noexcept {
  if (this != &other) {
    file_close_checked(*this);
    file = other.file;
    check = other.check;
    name = std::move(other.name);
    mode = std::move(other.mode);
    file_init(other);
  }
  return *this;
}

file_object::~file_object() { file_close_checked(*this); }

file_object& file_init(file_object& f) {
  f.file = nullptr;
  f.check = nullptr;
  f.name.clear();
  f.mode.clear();
  return f;
}

bool file_open(file_object& f, const std::string& name, const std::string& mode) {
  check_integrity(f);
  if (name.empty()) return false;
  if (mode.empty() || (mode[0] != 'a' && mode[0] != 'r' && mode[0] != 'w')) return false;
  if (f.file != nullptr) {
    console_text("\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: " +
                 f.name + "\nNew file: " + name + "\n\n\n");
    std::fclose(f.file);
    file_init(f);
  }
  std::string resolved = resolve_file_name(name, mode);
  if (resolved.size() > max_file_name) {
    console_text("Error.... name too long!!!\n\n\n");
    f.file = nullptr;
    return false;
  }
  f.file = resolved.empty() ? nullptr : std::fopen(resolved.c_str(), mode.c_str());
  if (f.file == nullptr) return false;
  f.check = f.file;
  f.name = resolved;
  f.mode = mode;
  return true;
}

void file_close_checked(file_object& f) {
  if (f.file == nullptr) return;
  file_close(f);
}

void file_close(file_object& f) {
  check_integrity(f);
  if (f.file != nullptr) std::fclose(f.file);
  file_init(f);
}

long long bytes_left(std::FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<long long>(end) - here;
}

void reset_project_paths() {
  path_prefix.clear();
  output_folder.clear();
  output_folder_set = 0;
}

void set_output_dir(const std::string& text) {
  output_folder = with_slashes(text);
  if (!output_folder.empty() && output_folder.back() != '/') output_folder += '/';
  output_folder_set = 1;
}

void set_path_prefix(std::string& text) {
  text = with_slashes(text);
  if (!text.empty() && text.back() != '/') text += '/';
  path_prefix = text;
}

std::string prepare_output_subdir() {
  // The output folder relative to the project folder when it lies inside it.
  const bool inside_project = !path_prefix.empty() && output_folder.starts_with(path_prefix);
  std::string sub = inside_project ? output_folder.substr(path_prefix.size()) : output_folder;
  bool refused = false;
  if (!sub.empty()) {
    const std::filesystem::path folder(output_base(sub));
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      std::filesystem::create_directory(folder, ec);
      if (ec || !std::filesystem::is_directory(folder, ec)) {
        console_text("Warning: unable to create the output folder " + folder.string() +
                     "\nOutput files are written to the project folder.\n");
        sub.clear();
        refused = true;
      }
    }
  }
  if (inside_project || refused) set_output_dir(sub);
  return sub;
}

std::string resolve_file_name(const std::string& name, const std::string& mode) {
  std::string bare = with_slashes(name);
  trim_quotes(bare);
  if (bare.empty()) return std::string();
  const bool writing = is_writing_mode(mode);
  const std::string candidate = (batch_prefix_on && writing) ? with_batch_prefix(bare) : bare;

  if (writing) {
    const std::string in_folder = output_base(prepare_output_subdir()) + candidate;
    if (try_open(in_folder, mode)) return in_folder;
    if (try_open(candidate, mode)) return candidate;
    std::string last = path_prefix + candidate;
    if (try_open(last, mode)) return last;
    console_text("Error getting new filename from " + candidate + "\n");
    return last;
  }
  if (try_open(candidate, mode)) return candidate;
  const std::string sub = prepare_output_subdir();
  const std::string in_folder = output_base(sub) + candidate;
  if (try_open(in_folder, mode)) return in_folder;
  // Input files named relative to the project folder are found there even
  // when an output folder is set.
  if (!sub.empty() && try_open(path_prefix + candidate, mode)) return path_prefix + candidate;
  console_text("Error getting new filename from " + candidate + "\n");
  return std::string();
}
