// What the day-brief and mail-settings handlers share.
#pragma once

#include <string>

#include "http.hpp"

namespace korvi_api::handlers {

// A time of day as the settings keep it: "HH:MM", 00:00 to 23:59.
inline bool clock_time(const json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  auto digit = [&](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
  if (s.size() != 5 || s[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
  return std::stoi(s.substr(0, 2)) < 24 && std::stoi(s.substr(3, 2)) < 60;
}

// The `changes` object of a settings save, or the 422 reply.
inline std::optional<Reply> changes_of(const json& body, json& changes) {
  auto it = body.find("changes");
  if (it == body.end() || !it->is_object())
    return invalid_reply({{json::array({"body", "changes"}), "Input should be an object of the fields to change"}});
  changes = *it;
  return std::nullopt;
}

}  // namespace korvi_api::handlers
