#include "core/file_object.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "core/text_format.h"
#include "core/text_reader.h"

std::string path_prefix;
std::string output_folder;
int output_folder_set = 0;
int batch_prefix_on = 0;
int batch_run_number = 0;
output_staging* staged_outputs = nullptr;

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

// Opens name for reading and closes it again at once; true when it opened.
bool try_read(const std::string& name) {
  if (name.empty()) return false;
  std::FILE* probe = std::fopen(name.c_str(), "r");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

// Whether name can be opened for writing, found without changing anything:
// an existing file is opened for update and left as it was; a missing one is
// created and removed again. A name too long to be used is refused.
bool try_write(const std::string& name) {
  if (name.empty() || name.size() > max_file_name) return false;
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) {
    std::FILE* probe = std::fopen(name.c_str(), "r+");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
  }
  std::FILE* probe = std::fopen(name.c_str(), "w");
  if (probe == nullptr) return false;
  std::fclose(probe);
  std::filesystem::remove(name, ec);
  return true;
}

bool exists_as_file(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

// The temporary a staged output is written under: a hidden name in the
// final file's own folder, so that moving it into place is a rename.
std::string staged_name(const std::string& final_name) {
  const std::size_t slash = final_name.rfind('/');
  const std::size_t start = (slash == std::string::npos) ? 0 : slash + 1;
  return final_name.substr(0, start) + "." + final_name.substr(start) + ".wadro-new";
}

// Whether an output can be staged: a regular file or a missing name. Devices
// and pipes are written in place; they hold no earlier results to keep.
bool stageable(const std::string& final_name) {
  std::error_code ec;
  const auto status = std::filesystem::status(final_name, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return false;
  return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

// The name to open for resolved (a resolved name): the staged temporary
// while the running run stages its outputs, else resolved itself.
// The file a name stands for when it is staged: a symbolic link's target,
// so that the link stays and the rename replaces the file it points at.
std::string staging_key(const std::string& resolved) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(resolved, ec)) return resolved;
  const std::filesystem::path target = std::filesystem::canonical(resolved, ec);
  return ec ? resolved : target.string();
}

std::string staged_target(const std::string& name, const std::string& mode) {
  if (staged_outputs == nullptr) return name;
  const std::string resolved = staging_key(name);
  auto& files = staged_outputs->files;
  auto found = std::find_if(files.begin(), files.end(), [&](const auto& entry) { return entry.second == resolved; });
  if (mode[0] == 'w') {
    if (found != files.end()) return found->first;
    // A file that refuses writing is opened in place, so that the open fails
    // as it would without staging instead of a rename replacing the file.
    if (!stageable(resolved) || (exists_as_file(resolved) && !try_write(resolved))) return resolved;
    files.emplace_back(staged_name(resolved), resolved);
    return files.back().first;
  }
  // Reading or appending a staged name reaches the staged file.
  return found != files.end() ? found->first : resolved;
}

bool is_writing_stream(const std::string& mode) {
  return mode.find_first_of("wa+") != std::string::npos;
}

std::string reason_text(int err) { return err != 0 ? std::string(std::strerror(err)) : "write error"; }

// The run-number prefix goes in front of the file, after its folders.
std::string with_run_prefix(const std::string& name, int number) {
  std::size_t slash = name.rfind('/');
  std::size_t file_start = (slash == std::string::npos) ? 0 : slash + 1;
  return name.substr(0, file_start) + format_text("%04d_", number) + name.substr(file_start);
}

std::string with_batch_prefix(const std::string& name) { return with_run_prefix(name, batch_run_number); }

// The folder written files go to: the output sub-folder under the project
// folder, or the output folder itself when it is an absolute path.
std::string output_base(const std::string& sub) {
  if (!sub.empty() && sub.front() == '/') return sub;
  return path_prefix + sub;
}

// Reads past a UTF-8 byte-order mark at the current (first) position of
// a stream opened for reading; the characters read are put back when they
// are no mark. The length skipped: 3 or 0.
long skip_byte_order_mark(std::FILE* file) {
  const int first = std::getc(file);
  if (first == EOF) {
    std::clearerr(file);
    return 0;
  }
  if (first != 0xEF) {
    std::ungetc(first, file);
    return 0;
  }
  const int second = std::getc(file);
  const int third = second == 0xBB ? std::getc(file) : EOF;
  if (second == 0xBB && third == 0xBF) return 3;
  // No mark: back to the start (a stream that cannot seek gets its
  // characters back one by one).
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    std::clearerr(file);
    if (third != EOF) std::ungetc(third, file);
    if (second != EOF) std::ungetc(second, file);
    std::ungetc(first, file);
  }
  return 0;
}

bool is_text_reading_mode(const std::string& mode) {
  return !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos && mode.find('b') == std::string::npos;
}

}  // namespace

bool rewind_input(file_object& f) {
  if (f.file == nullptr) return false;
  std::clearerr(f.file);
  return std::fseek(f.file, f.text_start, SEEK_SET) == 0;
}

bool at_input_start(const file_object& f) { return f.file != nullptr && std::ftell(f.file) == f.text_start; }

file_object::file_object(file_object&& other) noexcept
    : file(other.file),
      check(other.check),
      name(std::move(other.name)),
      mode(std::move(other.mode)),
      write_failed(other.write_failed),
      text_start(other.text_start) {
  file_init(other);
}

file_object& file_object::operator=(file_object&& other) noexcept {
  if (this != &other) {
    file_close_checked(*this);
    file = other.file;
    check = other.check;
    name = std::move(other.name);
    mode = std::move(other.mode);
    write_failed = other.write_failed;
    text_start = other.text_start;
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
  f.write_failed = false;
  f.text_start = 0;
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
  const std::string target = resolved.empty() ? resolved : staged_target(resolved, mode);
  f.file = target.empty() ? nullptr : std::fopen(target.c_str(), mode.c_str());
  if (f.file == nullptr) return false;
  f.check = f.file;
  f.name = resolved;
  f.mode = mode;
  f.text_start = is_text_reading_mode(mode) ? skip_byte_order_mark(f.file) : 0;
  return true;
}

void file_close_checked(file_object& f) {
  if (f.file == nullptr) return;
  file_close(f);
}

void file_close(file_object& f) {
  check_integrity(f);
  if (f.file == nullptr) {
    file_init(f);
    return;
  }
  const bool writing = is_writing_stream(f.mode);
  int err = 0;
  bool failed = false;
  if (writing) {
    if (std::fflush(f.file) != 0) {
      err = errno;
      failed = true;
    }
    if (std::ferror(f.file) != 0) failed = true;
  }
  errno = 0;
  if (std::fclose(f.file) != 0 && writing) {
    if (err == 0) err = errno;
    failed = true;
  }
  const std::string name = f.name;
  const bool reported = f.write_failed;
  file_init(f);
  if (failed && !reported) report_write_failure(name, err);
}

bool file_writes_ok(file_object& f) {
  if (f.file == nullptr || f.write_failed) return !f.write_failed;
  if (std::ferror(f.file) == 0) return true;
  f.write_failed = true;
  report_write_failure(f.name, errno);
  return false;
}

void report_write_failure(const std::string& name, int err) {
  raise_own_message("Error: cannot write " + name + ": " + reason_text(err) + ".\n");
}

bool commit_staged_outputs(output_staging& s) {
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    const auto& [temporary, final_name] = s.files[i];
    std::error_code ec;
    if (!std::filesystem::exists(temporary, ec)) continue;  // removed by its writer
    std::filesystem::rename(temporary, final_name, ec);
    if (ec) {
      const std::string name = final_name;
      const int err = ec.value();
      s.files.erase(s.files.begin(), s.files.begin() + static_cast<std::ptrdiff_t>(i));
      discard_staged_outputs(s);
      report_write_failure(name, err);
      return false;
    }
  }
  s.files.clear();
  return true;
}

void discard_staged_outputs(output_staging& s) {
  for (const auto& entry : s.files) {
    std::error_code ec;
    std::filesystem::remove(entry.first, ec);
  }
  s.files.clear();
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

std::string written_file_name(const std::string& name) {
  std::string bare = with_slashes(name);
  trim_quotes(bare);
  if (bare.empty()) return std::string();
  const std::string candidate = batch_prefix_on ? with_batch_prefix(bare) : bare;
  return output_base(prepare_output_subdir()) + candidate;
}

std::string numbered_written_file_name(const std::string& name, int run_number) {
  std::string bare = with_slashes(name);
  trim_quotes(bare);
  if (bare.empty()) return std::string();
  return output_base(prepare_output_subdir()) + with_run_prefix(bare, run_number);
}

bool make_written_folder(const std::string& name, std::string& folder) {
  folder.clear();
  const std::string first = written_file_name(name);
  if (first.empty()) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path wanted = fs::path(first).parent_path();
  if (wanted.empty() || fs::is_directory(wanted, ec)) return true;
  // A folder the name rules' later choices would write into is used as it is.
  std::string bare = with_slashes(name);
  trim_quotes(bare);
  const std::string candidate = batch_prefix_on ? with_batch_prefix(bare) : bare;
  for (const std::string& other : {candidate, path_prefix + candidate}) {
    const fs::path there = fs::path(other).parent_path();
    if (there.empty() || fs::is_directory(there, ec)) return true;
  }
  folder = wanted.string();
  fs::create_directories(wanted, ec);
  return !ec && fs::is_directory(wanted, ec);
}

std::string found_file_name(const std::string& name) {
  std::string candidate = with_slashes(name);
  trim_quotes(candidate);
  if (candidate.empty()) return std::string();
  if (try_read(candidate)) return candidate;
  const std::string sub = prepare_output_subdir();
  const std::string in_folder = output_base(sub) + candidate;
  if (try_read(in_folder)) return in_folder;
  // Input files named relative to the project folder are found there even
  // when an output folder is set.
  if (!sub.empty() && try_read(path_prefix + candidate)) return path_prefix + candidate;
  return std::string();
}

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  std::error_code eb;
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  if (!ec && !eb && ca == cb) return true;
  std::error_code ee;
  return std::filesystem::equivalent(a, b, ee) && !ee;
}

std::string resolve_file_name(const std::string& name, const std::string& mode) {
  std::string bare = with_slashes(name);
  trim_quotes(bare);
  if (bare.empty()) return std::string();
  const bool writing = is_writing_mode(mode);
  const std::string candidate = (batch_prefix_on && writing) ? with_batch_prefix(bare) : bare;

  if (writing) {
    const std::string in_folder = output_base(prepare_output_subdir()) + candidate;
    if (try_write(in_folder)) return in_folder;
    // An existing file that refuses writing is not replaced by a file of the
    // same name elsewhere.
    if (exists_as_file(in_folder)) {
      console_text("Error getting new filename from " + candidate + "\n");
      return in_folder;
    }
    if (try_write(candidate)) return candidate;
    std::string last = path_prefix + candidate;
    if (try_write(last)) return last;
    console_text("Error getting new filename from " + candidate + "\n");
    return last;
  }
  const std::string found = found_file_name(name);
  if (found.empty()) console_text("Error getting new filename from " + candidate + "\n");
  return found;
}

std::string not_a_regular_file(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return "";
  if (std::filesystem::is_directory(status)) return "a directory";
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  return "";
}
