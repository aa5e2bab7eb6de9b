// Test helpers: a unique temporary folder, optionally made the working
// directory for the life of the object, and small file utilities.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// Gives each object its own folder, named from the process id and a counter shared by the whole
// process, and deletes it with its contents when the object dies.
class temp_dir {
 public:
  explicit temp_dir(bool enter = false) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("wadro_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A process id can come round again, so files left by an earlier process are cleared first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    if (enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
      entered_ = true;
    }
  }
  ~temp_dir() {
    std::error_code ec;
    // Leaves the folder before deleting it; the error codes keep a failure from throwing out of
    // the destructor.
    if (entered_) std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy's destructor would delete the folder while the other object still used it.
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
  bool entered_ = false;
};

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces existing contents; the parent folder must already exist.
inline void write_file(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}
