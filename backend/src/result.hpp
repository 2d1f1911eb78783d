#pragma once
// Errors are values: an operation returns either its value or an error text, as in the shell.
#include <string>
#include <utility>
#include <variant>

namespace korvi_api {

struct error {
  std::string text;
};

template <typename T>
class result {
 public:
  result(T value) : v_(std::move(value)) {}
  result(error e) : v_(std::move(e)) {}

  explicit operator bool() const { return v_.index() == 0; }
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  T& operator*() { return std::get<0>(v_); }
  const std::string& err() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, error> v_;
};

}  // namespace korvi_api
