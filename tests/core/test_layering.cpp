#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The ground stands on nothing above it: every header a core file includes
// from this project is another core header.
TEST(Layering, CoreIncludesOnlyCore) {
  const std::filesystem::path core = std::filesystem::path(WADRO_SOURCE_DIR) / "core";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(core)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::size_t at = line.find("#include \"");
      if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
      const std::string target = line.substr(at + 10, line.find('"', at + 10) - (at + 10));
      EXPECT_EQ(target.rfind("core/", 0), 0u)
          << entry.path().filename().string() << ":" << number << " includes " << target;
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
