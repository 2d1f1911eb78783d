#pragma once
// A directory of the test's own under /tmp, removed with everything in it when the test ends.
#include <filesystem>
#include <string>

namespace korvi::test {

class TempDir {
 public:
  // `prefix` names the directory after the test that made it, so a leftover is easy to trace.
  explicit TempDir(const std::string& prefix = "korvi-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `size` bytes of `fill` under `name` and returns the file's path.
  std::string file(const std::string& name, std::size_t size, char fill = 'a') const;

  std::filesystem::path path;
};

}  // namespace korvi::test
