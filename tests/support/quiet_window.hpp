#pragma once
// A window for tests of code that takes the shell's main window: it shows nothing, runs no
// script, and answers with a fixed label and theme. A test overrides what it looks at.
#include <string>

#include "../../shell/framework/app.hpp"

namespace korvi::test {

class QuietWindow : public fw::Window {
 public:
  const std::string& label() const override { return label_; }
  void show() override {}
  void hide() override {}
  void unminimize() override {}
  void focus() override {}
  bool visible() const override { return true; }
  std::string title() const override { return ""; }
  void set_theme(const std::string&) override {}
  std::string theme() const override { return ""; }
  void eval(const std::string&) override {}

 private:
  std::string label_ = "main";
};

}  // namespace korvi::test
