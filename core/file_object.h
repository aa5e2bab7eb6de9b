// The checked file object and the file-name rules of every file the system
// opens: names are looked for unchanged, under the project folder and in the
// output folder, and written names get the run-number prefix in batch and
// calibration runs.
#pragma once
#include <cstdio>
#include <string>

// Longest resolved file name; path_prefix and output_folder obey it too.
inline constexpr std::size_t max_file_name = 1023;

// A buffered stream that remembers the name and mode it was opened with and
// keeps a second copy of the stream pointer: a wrapper damaged by a stray
// write is noticed when it is next opened or closed. Owns its stream.
struct file_object {
  std::FILE* file = nullptr;   // the open stream, or null
  std::FILE* check = nullptr;  // copy of file taken when the open succeeded
  std::string name;            // resolved name (empty when closed)
  std::string mode;            // mode string, up to 4 characters (empty when closed)

  file_object() = default;
  file_object(const file_object&) = delete;
  file_object& operator=(const file_object&) = delete;
  file_object(file_object&& other) noexcept;
  file_object& operator=(file_object&& other) noexcept;
  ~file_object();  // closes like file_close_checked
};

// Clears the object (both pointers null, texts empty) without closing.
file_object& file_init(file_object& f);
// Opens name with mode (first character a, r or w) through the name rules;
// true on success. Failures print nothing; the caller reports them.
bool file_open(file_object& f, const std::string& name, const std::string& mode);
// Nothing when not open; else integrity check, close, clear.
void file_close_checked(file_object& f);
// Integrity check (also when not open), close if open, clear.
void file_close(file_object& f);
// Characters left in the file after the current position (which it keeps),
// or -1 when the file cannot tell (a pipe). Readers refuse counts that
// announce more than that before making tables for them.
long long bytes_left(std::FILE* file);

// output_folder = text with a '/' appended when missing; output_folder_set = 1.
void set_output_dir(const std::string& text);
// Appends '/' to text in place when missing, then copies it to path_prefix.
void set_path_prefix(std::string& text);
// The name rules: returns the name to open. A '\' in the name is taken as
// '/'; one leading and one trailing double quote are dropped. When no try
// opens, prints "Error getting new filename from ..." and returns "" for
// reading, the project-folder name for writing.
std::string resolve_file_name(const std::string& name, const std::string& mode);
// The output sub-folder step: the output folder relative to path_prefix,
// created when missing (never changes the working directory).
std::string prepare_output_subdir();

// Path settings. path_prefix and output_folder end in '/' once set. The
// project's cards set the first three; a run starts with them cleared
// (reset_project_paths). The batch number is the caller's.
extern std::string path_prefix;
extern std::string output_folder;
extern int output_folder_set;
void reset_project_paths();
extern int batch_prefix_on;
extern int batch_run_number;
