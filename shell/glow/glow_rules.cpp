/*
 * Pure functions without shared state: they turn the backend's answer, environment text and a
 * requested length into bounded values, and display geometry into window rectangles. The two shape
 * functions return rectangle lists that the window code unions into one region, so overlaps do no
 * harm.
 */
#include "glow_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvi::glow {

// "active" is tested first, so a body that says waiting without it still counts as inactive.
Seen read_body(std::string_view body) {
  if (body.find("\"active\":true") == std::string_view::npos) return Seen::inactive;
  return body.find("\"state\":\"waiting\"") != std::string_view::npos ? Seen::waiting : Seen::running;
}

std::optional<std::chrono::seconds> preview_from_env(const char* value) {
  if (!value) return std::nullopt;
  std::string_view v(value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = unsigned(c - '0');
    // Tested before the multiplication, because n * 10 + d would wrap and a huge value could pass
    // for a short one.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;  // not a 64-bit number
    n = n * 10 + d;
  }
  // "90" gives 60 s, while "0" stays 0 s; preview_length would raise it to 1 s.
  return std::chrono::seconds(std::min<std::uint64_t>(n, 60));
}

bool capturable_from_env(const char* value) { return value && std::string_view(value) == "1"; }

std::chrono::seconds preview_length(std::uint64_t seconds) {
  return std::chrono::seconds(std::clamp<std::uint64_t>(seconds, 1, 30));
}

std::string state_script(const std::string& state) {
  // Only the two fixed words ever reach here; anything else would be a programming error, so it
  // is written as "running" rather than pasted into a script.
  const std::string word = state == "waiting" ? "waiting" : "running";
  return "window.korviGlowState && window.korviGlowState(\"" + word + "\")";
}

Layout layout_for(const std::vector<Display>& displays) {
  Layout out;
  for (const auto& d : displays) out.overlays.push_back(d.frame);
  if (displays.empty()) return out;
  auto primary = std::find_if(displays.begin(), displays.end(), [](const Display& d) { return d.primary; });
  const Rect& wa = (primary != displays.end() ? *primary : displays.front()).workarea;
  // floor matters when the work area is narrower than the pill: width 401 gives -9.5, so -10,
  // where a plain cast gives -9.
  const int x = wa.x + int(std::floor((wa.width - kPillWidth) * 0.5));
  const int y = wa.y + wa.height - kPillHeight - kPillGap;
  out.pill = Rect{x, y, kPillWidth, kPillHeight};
  return out;
}

std::vector<Rect> frame_rects(int width, int height, int thickness) {
  if (width <= 0 || height <= 0 || thickness <= 0) return {};
  // Half the size is rounded up so that no gap stays in the middle: a 5 x 100 window with
  // thickness 4 gets t = 3, and its side strips overlap by one column.
  const int t = std::min({thickness, (width + 1) / 2, (height + 1) / 2});
  std::vector<Rect> out = {{0, 0, width, t}, {0, height - t, width, t}};
  if (height > 2 * t) {
    out.push_back({0, t, t, height - 2 * t});
    out.push_back({width - t, t, t, height - 2 * t});
  }
  return out;
}

std::vector<Rect> rounded_rects(const Rect& box, int radius) {
  if (box.width <= 0 || box.height <= 0) return {};
  const int r = std::clamp(radius, 0, std::min(box.width, box.height) / 2);
  std::vector<Rect> out;
  // Row y of a cap is inset by how far the circle of radius r lies from the box's side there.
  auto inset = [r](int y) {
    // Measured at the middle of the pixel row: with r = 4, row 0 has dy = 3.5 and an inset of 2.
    const double dy = r - (y + 0.5);
    return int(std::lround(r - std::sqrt(std::max(0.0, double(r) * r - dy * dy))));
  };
  for (int y = 0; y < r; ++y) {
    const int dx = inset(y);
    out.push_back({box.x + dx, box.y + y, box.width - 2 * dx, 1});
  }
  if (box.height > 2 * r) out.push_back({box.x, box.y + r, box.width, box.height - 2 * r});
  // Counts down so the rows come out top to bottom; y = 0 is the box's last row.
  for (int y = r - 1; y >= 0; --y) {
    const int dx = inset(y);
    out.push_back({box.x + dx, box.y + box.height - 1 - y, box.width - 2 * dx, 1});
  }
  return out;
}

}  // namespace korvi::glow
