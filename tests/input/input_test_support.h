// Shared helpers of the project-input tests: a temporary folder per test and
// a clean process-wide state before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <omp.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "core/time_series.h"
#include "input/replacement.h"
#include "run/run_lists.h"

class input_test : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("wadro_input_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    reset_state();
  }
  void TearDown() override {
    reset_state();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void reset_state() {
    global_error = error_record{};
    console_quiet = false;
    path_prefix.clear();
    output_folder.clear();
    output_folder_set = 0;
    parallel_run_info.run_id = 0;
    lists_ = run_lists_group{};
  }
  // Writes text to a file of the test folder; returns its path.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir_;
  // The lists a run would hold, for the readers that fill them.
  run_lists_group lists_;
};

// A readable name for a parametrised case from its description: letters and
// digits kept, every other run of characters one underscore.
inline std::string readable_case_name(std::string_view what) {
  std::string name;
  for (char ch : what) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (keep) name += ch;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? std::string("case") : name;
}

// Name generator for the parameter structs that carry a `what` text.
struct case_name_from_what {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return readable_case_name(info.param.what);
  }
};
