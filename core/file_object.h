// The checked file object and the file-name rules of every file the system
// opens: names are looked for unchanged, under the project folder and in the
// output folder, and written names get the run-number prefix in batch and
// calibration runs.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
  bool write_failed = false;   // a write failure was reported; the close says no more
  long text_start = 0;         // where the text begins: 3 after a byte-order mark, else 0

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
// A file opened for reading ("r") starts after a UTF-8 byte-order mark
// (EF BB BF) when it begins with one: some editors write it, and no reader
// of the model sees it.
//
// Goes back to the start of the text of a file opened for reading (after
// its byte-order mark, if any); false when the stream cannot seek.
bool rewind_input(file_object& f);
// True when the next read of f reads the first character of its text.
bool at_input_start(const file_object& f);
// Nothing when not open; else integrity check, close, clear.
void file_close_checked(file_object& f);
// Integrity check (also when not open), close if open, clear. A file open
// for writing is flushed first; a failed write or close is reported as
// "Error: cannot write <file>: <reason>." (code 4000, fatal).
void file_close(file_object& f);
// True when every write to f so far went through (or f is not open);
// otherwise reports the failure once (as file_close does) and returns false.
// For the natural flush points of long-lived outputs.
bool file_writes_ok(file_object& f);
// Reports a failed write of name with the reason of errno value err (an
// unknown reason when err is 0).
void report_write_failure(const std::string& name, int err);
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
// The name a file opened for writing would get (output folder and run-number
// prefix applied, first choice of the name rules), without touching any file.
std::string written_file_name(const std::string& name);
// The same for a file written while the names carry the prefix of run
// run_number, whatever the prefix switch holds now.
std::string numbered_written_file_name(const std::string& name, int run_number);
// Makes the folder (with its parents) that a file written under `name`
// would go to (written_file_name's folder) when neither it nor the folder of
// a later choice of the name rules exists. False, with that folder in
// `folder`, when it cannot be made; true otherwise (`folder` names the folder
// made, or is empty when nothing had to be made).
bool make_written_folder(const std::string& name, std::string& folder);
// The name a file opened for reading would be found under, or "" when it is
// not found; prints nothing.
std::string found_file_name(const std::string& name);
// Why an input named path cannot be read as a file: "a directory" or "not a
// regular file" (a device, a pipe, a socket); "" when it is a regular file
// or when nothing is found under the name (opening it then tells). Opening a
// directory succeeds on some systems and reads as an empty file, so readers
// ask this before they take an empty read for an empty input.
std::string not_a_regular_file(const std::string& path);
// True when a and b name the same file: equal resolved paths, or one file
// reached through two names.
bool same_file(const std::string& a, const std::string& b);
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

// Outputs of a run that has not shown its inputs sound yet. While a run's
// staging is installed (staged_outputs), a regular file opened for writing
// is written under a temporary name in its own folder, and reading a staged
// name reads the staged file; nothing the run names is truncated. The run
// then moves every staged file into place (commit) or removes them all
// (discard), so a run that stops early leaves the previous results as they
// were. Owned by the run; the pointer is the running run's, like report_file.
struct output_staging {
  std::vector<std::pair<std::string, std::string>> files;  // {temporary, final}, in order of first open
};
extern output_staging* staged_outputs;
// Moves the staged files into place in order; false after reporting the
// first that cannot be moved ("Error: cannot write ..."), whose remaining
// temporaries are removed.
bool commit_staged_outputs(output_staging& s);
// Removes every staged temporary; the final names stay untouched.
void discard_staged_outputs(output_staging& s);
