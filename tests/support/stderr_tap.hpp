#pragma once
// Standard error (the shell's log) captured while a test reads it.
#include <string>
#include <vector>

namespace korvi::test {

// From construction on, standard error goes into a private file, so whatever was written before a
// read is in it, from any thread or child process. On destruction the captured text goes back to
// the real standard error so nothing is lost from the test's output.
class StderrTap {
 public:
  StderrTap();
  ~StderrTap();
  StderrTap(const StderrTap&) = delete;
  StderrTap& operator=(const StderrTap&) = delete;

  std::string text() const;
  // The complete lines so far; a line still being written is left out.
  std::vector<std::string> lines() const;
  // How many times `line` occurs in the text.
  int count(const std::string& line) const;

 private:
  std::string path_;
  int saved_ = -1;
};

}  // namespace korvi::test
