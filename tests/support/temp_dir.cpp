/*
 * Makes a uniquely named directory with mkdtemp and removes the tree on destruction.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace korvi::test {

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a directory like " + tmpl);
  path = buf.data();
}

TempDir::~TempDir() {
  // With an error code, a failed removal doesn't throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string TempDir::file(const std::string& name, std::size_t size, char fill) const {
  std::ofstream(path / name, std::ios::binary) << std::string(size, fill);
  return (path / name).string();
}

}  // namespace korvi::test
