// Sharing: where the picker points, what it offers, and the replies of the command's core.
#include <gtest/gtest.h>
#include <glib.h>

#include "../../shell/share/share.hpp"
#include "../../shell/share/targets.hpp"
#include "support/quiet_window.hpp"

using namespace korvi;
using namespace korvi::share;

namespace {

// A main window of a fixed size; its native handles are never touched by the recorder.
class FakeWindow : public test::QuietWindow {
 public:
  FakeWindow(int w, int h) : w_(w), h_(h) {}
  std::string title() const override { return "Korvi Control"; }
  void size(int& w, int& h) const override {
    w = w_;
    h = h_;
  }
  // The addresses of the two size fields serve as distinct non-null handles. They point at plain
  // ints, so code that used them as widgets would break.
  void* native_window() const override { return const_cast<int*>(&w_); }
  void* native_webview() const override { return const_cast<int*>(&h_); }

 private:
  int w_, h_;
};

// Takes the place of the real picker. Both vectors grow together, so windows[i] is the window that
// offers[i] was presented on.
struct Recorder : Presenter {
  std::vector<Offer> offers;
  std::vector<const fw::Window*> windows;
  void present(fw::Window& main, const Offer& offer) override {
    windows.push_back(&main);
    offers.push_back(offer);
  }
};

// Runs what is ready on the default context and stops at the first pass that finds nothing. FALSE
// keeps it from blocking, so a test that expects no presentation does not hang.
void drain_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace

// Fractions are cut off, so 12.9 becomes 12. The rectangle is one pixel in size and has to lie
// inside the content, so the largest x is the width less one: 5000 in a width of 1360 gives 1359.
// Infinity goes to the far edge, NaN to 0, and a content of size zero gives 0,0.
TEST(Share, AnchorRectanglePointsIntoTheContent) {
  struct Case {
    double x, y;
    int width, height;
    Rect rect;
  } cases[] = {
      {100, 50, 1360, 860, {100, 50, 1, 1}},  // origin at the top left, as the page measures
      {0, 0, 1360, 860, {0, 0, 1, 1}},        // no button box
      {12.9, 40.2, 1360, 860, {12, 40, 1, 1}},
      {1359, 859, 1360, 860, {1359, 859, 1, 1}},
      {5000, 900, 1360, 860, {1359, 859, 1, 1}},  // past the edges: kept inside
      {-20, -0.5, 1360, 860, {0, 0, 1, 1}},
      {1e300, -1e300, 1360, 860, {1359, 0, 1, 1}},
      {std::numeric_limits<double>::infinity(), std::nan(""), 800, 600, {799, 0, 1, 1}},
      {30, 30, 0, 0, {0, 0, 1, 1}},  // not laid out yet
  };
  for (const auto& c : cases)
    EXPECT_EQ(anchor_rect(c.x, c.y, c.width, c.height), c.rect)
        << c.x << "," << c.y << " in " << c.width << "x" << c.height;
}

// Text brings copy_text, files bring copy_files and show_in_folder, and either one brings mail;
// with neither the target list is empty. This is judged after the clean-up, so a text that is just
// a NUL counts as no text, and a relative path is dropped from the files while the absolute one
// beside it stays.
TEST(Share, OffersTheItemsAndTheTargetsThatTakeThem) {
  using T = Target;
  struct Case {
    const char* what;
    // Filled by position: text, paths, then the x and y of the button. Strings holding a NUL are
    // built with an explicit length, because the plain constructor would stop at the first NUL and
    // leave nothing to remove.
    Request req;
    std::string text;
    std::vector<FileItem> files;
    std::vector<Target> targets;
  } cases[] = {
      {"text and files",
       {"Hello", {"/tmp/a.txt", "/tmp/b c.pdf"}, 1, 2},
       "Hello",
       {{"/tmp/a.txt", "file:///tmp/a.txt"}, {"/tmp/b c.pdf", "file:///tmp/b%20c.pdf"}},
       {T::copy_text, T::copy_files, T::mail, T::show_in_folder}},
      {"only files",
       {"", {"/tmp/a.txt", "/tmp/b.txt"}, 0, 0},
       "",
       {{"/tmp/a.txt", "file:///tmp/a.txt"}, {"/tmp/b.txt", "file:///tmp/b.txt"}},
       {T::copy_files, T::mail, T::show_in_folder}},
      {"only text", {"Hi", {}, 0, 0}, "Hi", {}, {T::copy_text, T::mail}},
      {"nothing", {"", {}, 0, 0}, "", {}, {}},
      {"NULs removed",
       {std::string("a\0b\0", 4), {std::string("/tmp/x\0y", 8)}, 0, 0},
       "ab",
       {{"/tmp/xy", "file:///tmp/xy"}},
       {T::copy_text, T::copy_files, T::mail, T::show_in_folder}},
      {"a relative path has no file URI",
       {"", {"notes.txt", "/tmp/n.txt"}, 0, 0},
       "",
       {{"/tmp/n.txt", "file:///tmp/n.txt"}},
       {T::copy_files, T::mail, T::show_in_folder}},
      {"only a NUL", {std::string("\0", 1), {}, 0, 0}, "", {}, {}},
  };
  for (const auto& c : cases) {
    Offer o = make_offer(c.req, 1360, 860);
    EXPECT_EQ(o.text, c.text) << c.what;
    EXPECT_EQ(o.files, c.files) << c.what;
    EXPECT_EQ(o.targets, c.targets) << c.what;
  }
}

// Each value is one element of its own, so blanks, quotes and $(...) have to arrive unchanged,
// with no shell quoting added. Every file gets its own --attach.
TEST(Share, MailIsStartedWithAnArgumentVector) {
  Offer both = make_offer({"Body; $(rm -rf ~) \"quoted\"", {"/tmp/a b.txt", "/tmp/c.pdf"}, 0, 0}, 10, 10);
  EXPECT_EQ(mail_command(both),
            (std::vector<std::string>{"xdg-email", "--utf8", "--body", "Body; $(rm -rf ~) \"quoted\"", "--attach",
                                      "/tmp/a b.txt", "--attach", "/tmp/c.pdf"}));
  // With no text the --body pair is left out entirely rather than passed with an empty value.
  EXPECT_EQ(mail_command(make_offer({"", {"/tmp/a"}, 0, 0}, 10, 10)),
            (std::vector<std::string>{"xdg-email", "--utf8", "--attach", "/tmp/a"}));
  EXPECT_EQ(mail_command(make_offer({"t", {}, 0, 0}, 10, 10)),
            (std::vector<std::string>{"xdg-email", "--utf8", "--body", "t"}));
}

// The window finder matters twice: once for the immediate reply and again when the loop presents.
// The cases below cover no window at the first look, a window at both, and a window lost in
// between.
TEST(Share, ShowPresentsFromTheLoopOrFailsWithoutAWindow) {
  auto rec = std::make_shared<Recorder>();
  FakeWindow main(1360, 860);

  auto none = show([] { return nullptr; }, {"x", {}, 0, 0}, rec);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.err(), "no window");

  ASSERT_TRUE(show([&] { return &main; }, {"Hello", {"/tmp/a.txt"}, 100, 50}, rec));
  EXPECT_TRUE(rec->offers.empty());  // presented from the loop, after the reply
  drain_main_loop();
  ASSERT_EQ(rec->offers.size(), 1u);
  EXPECT_EQ(rec->windows[0], &main);
  EXPECT_EQ(rec->offers[0].anchor, (Rect{100, 50, 1, 1}));
  EXPECT_EQ(rec->offers[0].text, "Hello");
  EXPECT_EQ(rec->offers[0].files, (std::vector<FileItem>{{"/tmp/a.txt", "file:///tmp/a.txt"}}));

  // Empty text and no files: still presented, with nothing in it.
  ASSERT_TRUE(show([&] { return &main; }, {"", {}, 3000, 3000}, rec));
  drain_main_loop();
  ASSERT_EQ(rec->offers.size(), 2u);
  EXPECT_TRUE(rec->offers[1].targets.empty());
  // The anchor is worked out from the window's own size: 3000,3000 is outside 1360 by 860 and is
  // pulled back to the last pixel.
  EXPECT_EQ(rec->offers[1].anchor, (Rect{1359, 859, 1, 1}));

  // The window went away before the loop came round: nothing is presented, the reply stands.
  fw::Window* current = &main;
  ASSERT_TRUE(show([&] { return current; }, {"x", {}, 0, 0}, rec));
  // Changes what the finder returns after show() has succeeded but before the queued work runs.
  // The count below stays at 2, so the window has to be looked up again and not remembered.
  current = nullptr;
  drain_main_loop();
  EXPECT_EQ(rec->offers.size(), 2u);
}
