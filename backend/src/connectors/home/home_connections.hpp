#pragma once
// The home connections of one account (Hue bridge, Home Assistant, Honeywell Home), as the home
// view lists them. The home view itself belongs to home control; this is what it merges in.
#include <ctime>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers::home_connections {

// A moment as the home views write it: UTC, to the second.
inline std::string iso_at(double seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// What the user typed, without the blanks around it.
inline std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// {connections, resideo_redirect, resideo_configured} for GET /v1/home.
json home_view_part(App& app, const std::string& user);

}  // namespace korvi_api::handlers::home_connections
