// The glow's decisions: reply bodies, miss counting, answers that a Stop made stale, start-up
// settings, preview lengths, the state push and where the windows go.
#include <gtest/gtest.h>

#include <vector>

#include "../../shell/glow/glow.hpp"
#include "../../shell/glow/glow_rules.hpp"

namespace korvi::glow {
namespace {

using namespace std::chrono_literals;

// The body is searched for the exact text and not parsed as JSON. A blank after the colon
// therefore hides a value: in "active" it makes the reply inactive, and in "state" it leaves the
// reply at running. The order of the fields does not matter, and waiting counts only together with
// active.
TEST(GlowRules, BodiesAreSearchedAsCompactText) {
  struct Row {
    const char* body;
    Seen seen;
  } rows[] = {
      {R"({"active":true})", Seen::running},
      {R"({"active":true,"state":"running","task_id":null})", Seen::running},
      {R"({"active":true,"state":"waiting"})", Seen::waiting},
      {R"({"state":"waiting","active":true})", Seen::waiting},
      {R"({"active": true,"state":"waiting"})", Seen::inactive},  // a blank after the colon
      {R"({"active":false,"state":"waiting"})", Seen::inactive},
      {R"({"active":true,"state": "waiting"})", Seen::running},
      {"", Seen::inactive},
      {"5\r\n{\"active\":true}\r\n0\r\n\r\n", Seen::running},  // chunked coding is not decoded
  };
  for (const auto& r : rows) EXPECT_EQ(read_body(r.body), r.seen) << r.body;
}

TEST(GlowRules, OnlyTheThirdMissInARowHides) {
  // m = miss, o = answered; 'H' where the glow must hide.
  struct Row {
    // One letter for each poll, lined up with the letters of hides. In "mmommm" the answer at the
    // third place resets the count, so the hide comes at the sixth.
    const char* turns;
    const char* hides;
  } rows[] = {
      {"mmm", "..H"}, {"mmommm", ".....H"}, {"mmommo", "......"}, {"mmmmm", "..HHH"}, {"ommmomm", "...H..."},
  };
  for (const auto& r : rows) {
    MissCounter c;
    std::string got;
    for (const char* t = r.turns; *t; ++t) {
      if (*t == 'm')
        got += c.miss() ? 'H' : '.';
      else {
        c.answered();
        got += '.';
      }
    }
    EXPECT_EQ(got, r.hides) << r.turns;
  }
}

TEST(GlowRules, AnAnswerAskedBeforeAStopLandsIsStale) {
  StopFence f;
  // A ticket is taken before asking and checked again when the answer arrives. It is empty while
  // no poll may start.
  const auto before = f.ticket();
  ASSERT_TRUE(before);
  EXPECT_TRUE(f.current(*before));

  f.stop_sent();
  EXPECT_FALSE(f.current(*before)) << "asked before the Stop: the backend may not have ended the run yet";
  EXPECT_FALSE(f.ticket()) << "no poll while the stop request is on its way";
  f.stop_done();
  EXPECT_FALSE(f.current(*before)) << "still asked before the Stop, though answered after it";

  const auto after = f.ticket();
  ASSERT_TRUE(after);
  EXPECT_TRUE(f.current(*after));

  // Two Stops close together: polls resume only when both requests are done.
  f.stop_sent();
  f.stop_sent();
  f.stop_done();
  EXPECT_FALSE(f.ticket());
  EXPECT_FALSE(f.current(*after));
  f.stop_done();
  // The surplus call must not push the count below zero, or the next Stop would be cancelled out
  // and not block polls.
  f.stop_done();  // one too many is harmless
  const auto last = f.ticket();
  ASSERT_TRUE(last);
  EXPECT_TRUE(f.current(*last));
}

// A preview length is digits with at most one plus sign, and values above 60 are cut to 60. A
// number too large to parse is refused and not cut. Zero is valid and differs from no value: it
// sets a deadline that has already passed. A null pointer stands for an unset variable.
TEST(GlowRules, StartUpSettings) {
  struct Preview {
    const char* value;
    std::optional<std::chrono::seconds> length;
  } previews[] = {
      {"90", 60s},
      {"+5", 5s},
      {"0", 0s},
      {"60", 60s},
      {"-5", std::nullopt},
      {"5s", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& p : previews) EXPECT_EQ(preview_from_env(p.value), p.length) << (p.value ? p.value : "(unset)");

  // Only the exact text "1" turns this on.
  struct Capture {
    const char* value;
    bool capturable;
  } captures[] = {{"1", true},   {"true", false}, {"yes", false},  {"01", false},
                  {"1 ", false}, {"", false},     {nullptr, false}};
  for (const auto& c : captures)
    EXPECT_EQ(capturable_from_env(c.value), c.capturable) << (c.value ? c.value : "(unset)");
}

// The length is kept between 1 and 30 seconds. The largest 64-bit value is included because
// converting it to seconds before limiting it could turn it negative.
TEST(GlowRules, PreviewCommandLengthIsClamped) {
  const std::pair<std::uint64_t, std::chrono::seconds> rows[] = {{0, 1s},   {1, 1s},   {7, 7s},
                                                                 {30, 30s}, {45, 30s}, {UINT64_MAX, 30s}};
  for (const auto& [in, out] : rows) EXPECT_EQ(preview_length(in), out) << in;
}

// Asking has a side effect: once the deadline is reached, the call that notices it also clears it.
// A deadline still ahead is left alone.
TEST(GlowRules, PreviewDeadlineIsClearedOnceReached) {
  GlowState st;
  EXPECT_FALSE(previewing(st));
  st.preview_until = std::chrono::steady_clock::now() + 1h;
  EXPECT_TRUE(previewing(st));
  EXPECT_TRUE(st.preview_until.has_value());
  // The clock never runs backwards, so by the next line this moment is reached, and being equal
  // counts as reached.
  st.preview_until = std::chrono::steady_clock::now();  // KORVI_GLOW_PREVIEW=0
  EXPECT_FALSE(previewing(st));
  EXPECT_FALSE(st.preview_until.has_value());
}

// The call compares with the last state and remembers the new one, so it returns true once for
// each change.
TEST(GlowRules, StatePushHappensOnChangeAndAgainAfterHide) {
  GlowState st;
  EXPECT_TRUE(take_state_change(st, "running"));
  EXPECT_FALSE(take_state_change(st, "running"));  // one script evaluation for two pushes
  EXPECT_TRUE(take_state_change(st, "waiting"));
  // With the memory empty the same state counts as new, so a glow shown again is told its state.
  st.last_state.clear();  // what hide does
  EXPECT_TRUE(take_state_change(st, "waiting"));
  // The first half makes the script do nothing when the page has not defined the function.
  EXPECT_EQ(state_script("waiting"), R"(window.korviGlowState && window.korviGlowState("waiting"))");
  EXPECT_EQ(state_script("running"), R"(window.korviGlowState && window.korviGlowState("running"))");
  // A text that is no known state becomes "running", so its quotes do not end up inside the
  // script.
  EXPECT_EQ(state_script("\");alert(1);//"), R"(window.korviGlowState && window.korviGlowState("running"))");
}

// Each overlay covers a whole display frame, while the pill is placed in the work area so that
// panels do not cover it. It is 420 by 46, centred, 18 above the lower edge. For the left display
// that gives x = (1920 - 420) / 2 = 750 and y = 32 + 1000 - 46 - 18 = 968. The right display
// starts at y = -200, which catches code that assumes positions are not negative.
TEST(GlowRules, WindowsFollowTheDisplays) {
  const Rect left{0, 0, 1920, 1080}, right{1920, -200, 2560, 1440};
  const Rect left_work{0, 32, 1920, 1000}, right_work{1920, -200, 2560, 1380};
  struct Row {
    const char* name;
    std::vector<Display> displays;
    std::optional<Rect> pill;
  } rows[] = {
      {"two displays, second primary, panel at its bottom",
       {{left, left_work, false}, {right, right_work, true}},
       Rect{1920 + (2560 - 420) / 2, -200 + 1380 - 46 - 18, 420, 46}},
      {"two displays, first primary, panel at its top",
       {{left, left_work, true}, {right, right_work, false}},
       Rect{750, 32 + 1000 - 46 - 18, 420, 46}},
      {"no primary: the first display",
       {{right, right_work, false}, {left, left_work, false}},
       Rect{1920 + (2560 - 420) / 2, -200 + 1380 - 46 - 18, 420, 46}},
      {"odd width rounds down", {{{0, 0, 1001, 700}, {0, 0, 1001, 700}, true}}, Rect{290, 636, 420, 46}},
      {"no display: no windows", {}, std::nullopt},
  };
  for (const auto& r : rows) {
    const Layout l = layout_for(r.displays);
    // Checked first, because the loop below indexes both lists together.
    ASSERT_EQ(l.overlays.size(), r.displays.size()) << r.name;
    for (size_t i = 0; i < r.displays.size(); ++i) EXPECT_EQ(l.overlays[i], r.displays[i].frame) << r.name;
    EXPECT_EQ(l.pill, r.pill) << r.name;
  }
}

TEST(GlowRules, EdgeBandCoversOnlyTheBorder) {
  const auto rects = frame_rects(100, 50, 4);
  long area = 0;
  for (const auto& r : rects) {
    area += long(r.width) * r.height;
    // Each piece must touch an outer edge, so none lies in the middle.
    EXPECT_TRUE(r.x == 0 || r.x + r.width == 100 || r.y == 0 || r.y + r.height == 50);
  }
  // The whole is 5000 and the inner part, 4 less on each side, is 92 * 42 = 3864, leaving 1136.
  // Overlapping pieces would add up to more.
  EXPECT_EQ(area, 100L * 50 - 92L * 42);       // the band, without overlaps
  EXPECT_EQ(frame_rects(6, 6, 4).size(), 2u);  // thinner than two bands: two halves, nothing doubled
  EXPECT_TRUE(frame_rects(0, 10, 4).empty());
}

TEST(GlowRules, PillOutlineIsRounded) {
  // The height is exactly twice the radius of 18, so the two rounded ends meet and each is made of
  // 18 rows one pixel high.
  const Rect box{10, 5, 200, 36};
  const auto rows = rounded_rects(box, 18);
  ASSERT_EQ(rows.size(), 18u + 18u);  // the two caps are all of it: no straight middle
  int covered = 0;
  for (const auto& r : rows) {
    EXPECT_GE(r.x, box.x);
    EXPECT_LE(r.x + r.width, box.x + box.width);
    // The heights must add up to the box height, so no row is missing or doubled.
    covered += r.height;
  }
  EXPECT_EQ(covered, 36);
  EXPECT_GT(rows.front().x, box.x + 10);                                    // the top row is narrow
  // Row 17 is the last of the upper end, at y = 5 + 17 = 22, where the curve has reached the full
  // width.
  EXPECT_EQ(rows[17], (Rect{10, 22, 200, 1}));                              // the middle rows are full width
  EXPECT_EQ(rows.front(), (Rect{rows.back().x, 5, rows.back().width, 1}));  // symmetric
  // With radius 0 there are no rounded rows and the box comes back whole.
  EXPECT_EQ(rounded_rects({0, 0, 50, 40}, 0), (std::vector<Rect>{{0, 0, 50, 40}}));
  // 40 - 2 * 10 leaves a straight middle of 20 pixels, which is one rectangle and not 20 rows.
  EXPECT_EQ(rounded_rects({0, 0, 50, 40}, 10).size(), 10u + 1 + 10u);
}

}  // namespace
}  // namespace korvi::glow
