#pragma once
// The glow's decisions, free of threads and windows: what a poll answer means, when misses hide,
// the start-up settings, and where the windows go.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::glow {

enum class Seen { inactive, running, waiting };

// The body is searched as plain text, never parsed: the backend writes compact JSON.
Seen read_body(std::string_view body);

// Consecutive unanswered polls; the third in a row (and every later one) hides.
class MissCounter {
 public:
  // Counts one miss; true when the glow must hide.
  bool miss() { return ++misses_ > 2; }
  void answered() { misses_ = 0; }

 private:
  unsigned misses_ = 0;
};

// Which poll answers still speak for the backend after a Stop. The glow hides at once, but the
// backend ends its run only when the stop request reaches it: a poll asked before then may still
// be answered "active", and that answer must not bring the glow back.
class StopFence {
 public:
  // Before a poll: its ticket, or nothing while a stop request is on its way (no poll then).
  std::optional<std::uint64_t> ticket() const {
    if (in_flight_) return std::nullopt;
    return stops_;
  }
  // Whether the answer to the poll holding `ticket` may still be acted on.
  bool current(std::uint64_t ticket) const { return !in_flight_ && ticket == stops_; }
  void stop_sent() {
    ++stops_;
    ++in_flight_;
  }
  // The stop request was answered, or will never be.
  void stop_done() {
    if (in_flight_) --in_flight_;
  }

 private:
  std::uint64_t stops_ = 0;
  unsigned in_flight_ = 0;
};

// KORVI_GLOW_PREVIEW: digits with one optional leading "+", capped at 60 s; anything else is none.
std::optional<std::chrono::seconds> preview_from_env(const char* value);
// KORVI_GLOW_CAPTURABLE: exactly "1".
bool capturable_from_env(const char* value);
// The `glow_preview` command's length: 1 to 30 s.
std::chrono::seconds preview_length(std::uint64_t seconds);

// The script that hands the state to the pill page (a no-op before the page defines it).
std::string state_script(const std::string& state);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// One display in logical units (the toolkit already divides physical pixels by the scale).
struct Display {
  Rect frame;
  Rect workarea;  // the frame less panels and docks
  bool primary = false;
};

inline constexpr int kPillWidth = 420;
inline constexpr int kPillHeight = 46;
inline constexpr int kPillGap = 18;  // from the bottom of the work area

struct Layout {
  std::vector<Rect> overlays;  // one per display, in list order
  std::optional<Rect> pill;    // on the primary display, else the first; none without displays
};
Layout layout_for(const std::vector<Display>& displays);

// The edge band of a w x h window, as rectangles: what is left of an overlay when the desktop
// cannot draw transparency.
std::vector<Rect> frame_rects(int width, int height, int thickness);

// A rounded rectangle as one rectangle per row of its rounded ends plus one for the straight
// middle: the pill's own outline, for a desktop that cannot draw transparency.
std::vector<Rect> rounded_rects(const Rect& box, int radius);

}  // namespace korvi::glow
