/*
 * Swaps descriptor 2 for a temporary file and keeps a duplicate of the original to restore later.
 * Readers flush and reread the file from its start, so reading consumes nothing.
 */
#include "support/stderr_tap.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "support/app_output.hpp"

namespace korvi::test {

StderrTap::StderrTap() {
  gchar* path = nullptr;
  const int fd = g_file_open_tmp("korvi-stderr-XXXXXX", &path, nullptr);
  if (fd < 0) throw std::runtime_error("cannot make a file for standard error");
  path_ = path;
  g_free(path);
  // Text buffered earlier belongs to the real standard error, so it leaves before the swap.
  std::fflush(stderr);
  saved_ = dup(2);
  dup2(fd, 2);
  close(fd);
}

StderrTap::~StderrTap() {
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  // Printed after descriptor 2 is restored and before the file is unlinked, since text() reads it
  // by path.
  std::fputs(text().c_str(), stderr);
  g_unlink(path_.c_str());
}

std::string StderrTap::text() const {
  std::fflush(stderr);
  return read_text(path_);
}

std::vector<std::string> StderrTap::lines() const {
  const std::string t = text();
  std::vector<std::string> out;
  for (size_t from = 0, nl; (nl = t.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(t.substr(from, nl - from));
  return out;
}

int StderrTap::count(const std::string& line) const {
  const std::string t = text();
  int n = 0;
  for (auto at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++n;
  return n;
}

}  // namespace korvi::test
