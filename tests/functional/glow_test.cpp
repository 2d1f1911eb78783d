// The glow inside a real application under a virtual display: the poll against a scripted backend
// and against the stand-in backend, the overlay and pill windows, the pill page and Stop.
// The tests run on their own thread while the application's main loop runs on the main thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>

#include "../../shell/context/config.hpp"
#include "../../shell/framework/app.hpp"
#include "../../shell/framework/log.hpp"
#include "../../shell/framework/pool.hpp"
#include "../../shell/glow/backend_call.hpp"
#include "../../shell/glow/glow.hpp"
#include "../../shell/glow/glow_windows.hpp"
#include "dispatcher.hpp"
#include "glow_fake_backend.hpp"
#include "support/main_loop.hpp"
#include "support/stderr_tap.hpp"
#include "shell_token.hpp"

// Last: Xlib's macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

extern char** environ;

namespace korvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using test::FakeBackend;
using test::FakeReply;
using test::poll_until;

// The shell's log (standard error, captured for the whole run) as the glow tests read it.
class LogTap {
 public:
  // Everything logged before this call is in; the number of lines so far.
  size_t mark() const { return tap_.lines().size(); }
  // The glow's lines from index `from` on, without the prefix.
  std::vector<std::string> glow_lines(size_t from, size_t to = SIZE_MAX) const {
    const std::vector<std::string> lines = tap_.lines();
    std::vector<std::string> out;
    const std::string prefix = "[korvi-desktop] glow";
    for (size_t i = from; i < std::min(to, lines.size()); ++i)
      if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i].substr(16));
    return out;
  }

 private:
  test::StderrTap tap_;
};

struct World {
  fw::App* app = nullptr;
  FakeBackend* fake = nullptr;
  LogTap* log = nullptr;
  std::string token;
  fs::path home;
};
World& world() {
  static World w;
  return w;
}
fw::App& app() { return *world().app; }
FakeBackend& fake() { return *world().fake; }
LogTap& logs() { return *world().log; }

// Runs f on the main loop and waits for its value.
template <typename F>
auto on_main(F f) -> decltype(f()) {
  using T = decltype(f());
  auto p = std::make_shared<std::promise<T>>();
  auto fut = p->get_future();
  fw::post_main([p, f] { p->set_value(f()); });
  if (fut.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the main loop did not answer";
    return T{};
  }
  return fut.get();
}

WebKitWebView* view_of(const std::string& label) {
  fw::Window* w = app().window(label);
  return w ? static_cast<WebKitWebView*>(w->native_webview()) : nullptr;
}

// A script's value as text, from a window's page; nothing when there is no window or it failed.
std::optional<std::string> page_value(const std::string& label, const std::string& script) {
  using P = std::promise<std::optional<std::string>>;
  auto* p = new P;
  auto fut = p->get_future();
  fw::post_main([label, script, p] {
    WebKitWebView* v = view_of(label);
    if (!v) {
      p->set_value(std::nullopt);
      delete p;
      return;
    }
    webkit_web_view_evaluate_javascript(
        v, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
          auto* p = static_cast<P*>(d);
          JSCValue* val = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
          std::optional<std::string> out;
          if (val) {
            char* s = jsc_value_to_string(val);
            out = s ? s : "";
            g_free(s);
            g_object_unref(val);
          }
          p->set_value(out);
          delete p;
        },
        p);
  });
  if (fut.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return fut.get();
}

// Calls a shell command from a page and returns the bridge's reply envelope.
json command(const std::string& label, const json& call) {
  using P = std::promise<json>;
  auto* p = new P;
  auto fut = p->get_future();
  // Through the shell's relay, as the pages call (a DOM event out, a DOM event back), or straight
  // to a message handler the page can see.
  const std::string body =
      "const call = " + call.dump() +
      ";"
      "if (window.dispatchEvent(new CustomEvent('korvi-ping', {cancelable: true})))"
      "  return await window.webkit.messageHandlers.korvi.postMessage(call);"
      "return await new Promise((resolve) => {"
      "  const id = Math.floor(Math.random() * 1e9);"
      "  window.addEventListener('korvi-reply', function on(e) {"
      "    const m = JSON.parse(e.detail);"
      "    if (m.id !== id) return;"
      "    window.removeEventListener('korvi-reply', on);"
      "    resolve(m.reply);"
      "  });"
      "  window.dispatchEvent(new CustomEvent('korvi-invoke', {detail: JSON.stringify({id, ...call})}));"
      "});";
  fw::post_main([label, body, p] {
    WebKitWebView* v = view_of(label);
    if (!v) {
      p->set_value(nullptr);
      delete p;
      return;
    }
    webkit_web_view_call_async_javascript_function(
        v, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
          auto* p = static_cast<P*>(d);
          JSCValue* val = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
          json out;
          if (val) {
            char* s = jsc_value_to_json(val, 0);
            out = json::parse(s ? s : "null", nullptr, false);
            g_free(s);
            g_object_unref(val);
          }
          p->set_value(out);
          delete p;
        },
        p);
  });
  if (fut.wait_for(10s) != std::future_status::ready) return nullptr;
  return fut.get();
}

const char* const kRunningLook = "Korvi is using your computer|Esc pauses|false";
const char* const kWaitingLook = "Korvi is paused, waiting for you|Resume in Korvi|true";

std::string pill_look() {
  // Read only once the page's script has run.
  return page_value("glow-pill",
                    "document.readyState !== 'complete' ? '' : "
                    "document.getElementById('pill-text').textContent + '|' + "
                    "document.getElementById('pill-hint').textContent + '|' + "
                    "document.body.classList.contains('waiting')")
      .value_or("");
}

bool glow_hidden() {
  return !app().state<GlowState>().shown.load() &&
         on_main([] { return app().window("glow-pill") == nullptr && app().window("glow-0") == nullptr; });
}

struct Geometry {
  glow::Rect rect;
  std::string title;
  int bounding_rects = -1;  // the window's visible shape, as X rectangles
  int input_rects = -1;     // where it takes clicks
  int shape_width = 0;      // the visible shape's extent across
  bool operator==(const Geometry&) const = default;
};

std::optional<Geometry> geometry_of(const std::string& label) {
  return on_main([label]() -> std::optional<Geometry> {
    fw::Window* w = app().window(label);
    if (!w) return std::nullopt;
    auto* win = static_cast<GtkWindow*>(w->native_window());
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
    if (!gw || !gtk_widget_get_mapped(GTK_WIDGET(win))) return std::nullopt;
    Geometry g;
    gdk_window_get_origin(gw, &g.rect.x, &g.rect.y);
    g.rect.width = gdk_window_get_width(gw);
    g.rect.height = gdk_window_get_height(gw);
    g.title = w->title();
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
    int n = 0, order = 0;
    if (XRectangle* r = XShapeGetRectangles(dpy, GDK_WINDOW_XID(gw), ShapeBounding, &n, &order)) {
      int left = INT_MAX, right = INT_MIN;
      for (int i = 0; i < n; ++i) {
        left = std::min(left, int(r[i].x));
        right = std::max(right, r[i].x + int(r[i].width));
      }
      g.shape_width = n ? right - left : 0;
      XFree(r);
    }
    g.bounding_rects = n;
    n = 0;
    if (XRectangle* r = XShapeGetRectangles(dpy, GDK_WINDOW_XID(gw), ShapeInput, &n, &order)) XFree(r);
    g.input_rects = n;
    return g;
  });
}

class Glow : public ::testing::Test {
 protected:
  void SetUp() override {
    fake().on_stop(test::ok_body(R"({"stopped":true})"), test::inactive());
    fake().script({}, test::inactive());
    ASSERT_TRUE(poll_until(glow_hidden)) << "the glow did not hide for an inactive backend";
  }

  static void show_with(const FakeReply& reply, const char* look) {
    fake().script({}, reply);
    ASSERT_TRUE(poll_until([&] { return pill_look() == look; })) << "the pill never showed " << look;
  }
};

FakeReply waiting_reply() { return test::ok_body(R"({"active":true,"state":"waiting","task_id":"t1"})"); }
FakeReply closes_at_once() { return {"", FakeReply::close_at_once}; }

TEST_F(Glow, ReplyBodiesDecideTheGlow) {
  enum Expect { running, waiting, hidden };
  struct Row {
    const char* name;
    FakeReply reply;
    Expect expect;
    bool takes_three;  // a miss: only the third in a row hides
  } rows[] = {
      {"active", test::ok_body(R"({"active":true})"), running, false},
      {"active and waiting", waiting_reply(), waiting, false},
      {"a blank after the colon", test::ok_body(R"({"active": true,"state":"waiting"})"), hidden, false},
      {"inactive", test::inactive(), hidden, false},
      {"HTTP/1.0", {test::http("HTTP/1.0 200 OK", R"({"active":true})")}, hidden, true},
      {"204", {test::http("HTTP/1.1 204 No Content", "")}, hidden, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Start from the other look, so the change itself is seen.
    if (r.expect == running)
      show_with(waiting_reply(), kWaitingLook);
    else
      show_with(test::active_running(), kRunningLook);
    const size_t from = logs().mark();
    fake().script({}, r.reply);
    if (r.expect == hidden) {
      ASSERT_TRUE(poll_until(glow_hidden));
      if (r.takes_three) EXPECT_GE(fake().standing_served(), 3u);
      const size_t to = logs().mark();
      EXPECT_EQ(logs().glow_lines(from, to), std::vector<std::string>{"glow off"});
    } else {
      const char* look = r.expect == running ? kRunningLook : kWaitingLook;
      ASSERT_TRUE(poll_until([&] { return pill_look() == look; }));
      const size_t to = logs().mark();
      EXPECT_TRUE(logs().glow_lines(from, to).empty()) << "a state change must not rebuild the windows";
    }
  }
}

TEST_F(Glow, MissesCountOnlyInARow) {
  show_with(test::active_running(), kRunningLook);
  const size_t from = logs().mark();
  const FakeReply m = closes_at_once(), ok = test::active_running();
  fake().script({m, m, ok, m, m, ok, m, m, m}, ok);
  ASSERT_TRUE(poll_until([] { return fake().script_done() && fake().standing_served() >= 2; }));
  const size_t to = logs().mark();
  const auto lines = logs().glow_lines(from, to);
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "glow off");
  EXPECT_EQ(lines[1].rfind("glow on (", 0), 0u);
}

TEST_F(Glow, PeersThatNeverFinishAreMisses) {
  const std::string good = test::http("HTTP/1.1 200 OK", R"({"active":true})");
  struct Row {
    const char* name;
    FakeReply reply;
  } rows[] = {
      {"never closes", {good, FakeReply::hold_open}},
      {"trickles", {good + std::string(100000, ' '), FakeReply::trickle}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    show_with(test::active_running(), kRunningLook);
    fake().script({}, r.reply);
    ASSERT_TRUE(poll_until(glow_hidden));
    EXPECT_GE(fake().standing_served(), 3u);
  }
}

TEST_F(Glow, OneOverlayPerDisplayAndThePillOnTheWorkArea) {
  const size_t from = logs().mark();
  show_with(test::active_running(), kRunningLook);
  const auto displays = on_main([] { return glow::current_displays(); });
  ASSERT_FALSE(displays.empty());
  const auto layout = glow::layout_for(displays);
  const bool composited = on_main([] { return bool(gdk_screen_is_composited(gdk_screen_get_default())); });
  EXPECT_EQ(logs().glow_lines(from).at(0), "glow on (" + std::to_string(displays.size()) + " display(s))");

  for (size_t i = 0; i < displays.size(); ++i) {
    const std::string label = "glow-" + std::to_string(i);
    SCOPED_TRACE(label);
    std::optional<Geometry> g;
    ASSERT_TRUE(poll_until([&] { return (g = geometry_of(label)) && g->rect == layout.overlays[i]; }))
        << "at " << (g ? std::to_string(g->rect.x) + "," + std::to_string(g->rect.y) : "nowhere");
    EXPECT_EQ(g->title, "Korvi glow");
    EXPECT_EQ(g->input_rects, 0) << "an overlay must let every click through";
    // Without a compositing manager only the edge band is drawn; with one, the whole window.
    EXPECT_EQ(g->bounding_rects, composited ? 1 : int(glow::frame_rects(g->rect.width, g->rect.height, 4).size()));
  }
  const std::string past = "glow-" + std::to_string(displays.size());
  EXPECT_TRUE(on_main([&] { return app().window(past) == nullptr; }));

  std::optional<Geometry> pill;
  ASSERT_TRUE(poll_until([&] { return (pill = geometry_of("glow-pill")) && pill->rect == *layout.pill; }));
  EXPECT_EQ(pill->title, "Korvi is using your computer");
  EXPECT_GT(pill->input_rects, 0) << "the pill takes clicks";
  if (!composited) {
    // Only the pill's rounded outline is drawn, not the window's dark margin around it.
    ASSERT_TRUE(poll_until([&] { return (pill = geometry_of("glow-pill")) && pill->bounding_rects > 1; }));
    EXPECT_LT(pill->shape_width, pill->rect.width);
    EXPECT_GT(pill->shape_width, pill->rect.width / 2);
  }
  const auto primary = std::find_if(displays.begin(), displays.end(), [](const auto& d) { return d.primary; });
  const glow::Rect& wa = (primary != displays.end() ? *primary : displays.front()).workarea;
  EXPECT_EQ(pill->rect.y + pill->rect.height + 18, wa.y + wa.height);
}

TEST_F(Glow, StopByAClickHidesEverythingAndTellsTheBackend) {
  show_with(test::active_running(), kRunningLook);
  const size_t from = logs().mark();
  const size_t stops_before = fake().count("POST /v1/computer/glow/stop ");

  // The button's centre on the screen: through the click-through overlay, onto the pill.
  const auto centre = json::parse(page_value("glow-pill",
                                             "JSON.stringify((r => [r.x + r.width / 2, r.y + r.height / 2])"
                                             "(document.getElementById('pill-stop').getBoundingClientRect()))")
                                      .value_or("null"),
                                  nullptr, false);
  ASSERT_TRUE(centre.is_array());
  const auto pill = geometry_of("glow-pill");
  ASSERT_TRUE(pill);
  const int x = pill->rect.x + int(centre[0].get<double>()), y = pill->rect.y + int(centre[1].get<double>());
  const std::string click = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;

  ASSERT_TRUE(poll_until(glow_hidden));
  ASSERT_TRUE(poll_until([&] { return fake().count("POST /v1/computer/glow/stop ") == stops_before + 1; }));
  for (const auto& r : fake().requests())
    if (r.line.rfind("POST /v1/computer/glow/stop ", 0) == 0)
      EXPECT_NE(r.head.find("\r\nX-Korvi-Shell: " + world().token + "\r\n"), std::string::npos);

  // The backend now reports no run; the glow stays hidden and logged its end once.
  const size_t polls = fake().standing_served();
  ASSERT_TRUE(poll_until([&] { return fake().standing_served() >= polls + 3; }));
  EXPECT_EQ(logs().glow_lines(from, logs().mark()), std::vector<std::string>{"glow off"});
}

TEST_F(Glow, StopWithoutAnAnswerIsLogged) {
  fake().on_stop(closes_at_once(), test::inactive());
  show_with(test::active_running(), kRunningLook);
  const size_t from = logs().mark();
  page_value("glow-pill", "document.getElementById('pill-stop').click(), 'clicked'");
  ASSERT_TRUE(poll_until(glow_hidden));
  ASSERT_TRUE(poll_until([&] { return logs().glow_lines(from).size() >= 2; }));
  EXPECT_EQ(logs().glow_lines(from, logs().mark()),
            (std::vector<std::string>{"glow off", "glow Stop: the backend didn't answer"}));
}

TEST_F(Glow, PreviewShowsWithoutTheBackendAndStopCancelsIt) {
  // A page to call the commands from.
  ASSERT_TRUE(on_main([] {
    context::WindowConfig c;
    c.label = "probe";
    c.url = "glow.html";
    c.width = c.height = 100;
    c.counts_for_exit = false;
    c.in_application = false;
    return app().create_window(c) != nullptr;
  }));
  ASSERT_TRUE(poll_until([] { return page_value("probe", "document.readyState") == "complete"; }));

  // The bridge is in the page once the relay answers the ping (or the handler is visible).
  ASSERT_TRUE(poll_until([] {
    return page_value("probe",
                      "!window.dispatchEvent(new CustomEvent('korvi-ping', {cancelable: true})) || "
                      "!!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvi)") ==
           "true";
  }));
  const json refused = command("probe", {{"cmd", "glow_preview"}, {"args", {{"seconds", "5"}}}});
  EXPECT_EQ(refused.value("ok", true), false);
  EXPECT_EQ(refused.value("error", ""),
            "invalid args `seconds` for command `glow_preview`: invalid type: string, expected an unsigned integer");

  // Zero seconds previews for one: shown while the backend says no run, then hidden.
  const size_t before = logs().mark();
  EXPECT_EQ(command("probe", {{"cmd", "glow_preview"}, {"args", {{"seconds", 0}}}}),
            (json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(poll_until([&] { return logs().glow_lines(before).size() >= 2; }));
  EXPECT_EQ(logs().glow_lines(before).at(0).rfind("glow on (", 0), 0u);
  EXPECT_EQ(logs().glow_lines(before).at(1), "glow off");

  // Stop ends a long preview at once; the next polls ask the backend, which reports no run.
  EXPECT_EQ(command("probe", {{"cmd", "glow_preview"}, {"args", {{"seconds", 45}}}})["ok"], true);
  ASSERT_TRUE(poll_until([] { return pill_look() == kRunningLook; }));
  const size_t from = logs().mark();
  EXPECT_EQ(command("probe", {{"cmd", "glow_stop"}, {"args", json::object()}}),
            (json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(poll_until(glow_hidden));
  const size_t polls = fake().standing_served();
  ASSERT_TRUE(poll_until([&] { return fake().standing_served() >= polls + 3; }));
  EXPECT_EQ(logs().glow_lines(from, logs().mark()), std::vector<std::string>{"glow off"});
  on_main([] {
    app().close_window("probe");
    return true;
  });
}

TEST_F(Glow, PillPageLooks) {
  show_with(test::active_running(), kRunningLook);
  struct Row {
    const char* call;
    const char* look;
  } rows[] = {
      {"window.korviGlowState('waiting')", kWaitingLook}, {"window.korviGlowState('running')", kRunningLook},
      {"window.korviGlowState('waiting')", kWaitingLook}, {"window.korviGlowState('paused')", kRunningLook},
      {"window.korviGlowState(undefined)", kRunningLook},
  };
  for (const auto& r : rows) {
    page_value("glow-pill", std::string(r.call) + ", 0");
    EXPECT_EQ(pill_look(), r.look) << r.call;
  }
  EXPECT_EQ(page_value("glow-pill", "getComputedStyle(document.querySelector('.dot')).backgroundColor"),
            "rgb(236, 238, 241)");
}

// Last: it gives the port to the real stand-in backend.
TEST_F(Glow, WithTheStandInBackend) {
  fake().stop();
  const unsigned port = fake().port();
  const fs::path data = world().home / "api";
  fs::create_directories(data);
  std::vector<std::string> env_text = {"KORVI_API_PORT=" + std::to_string(port), "KORVI_SHELL_TOKEN=" + world().token,
                                       "KORVI_API_TEST_CONTROL=1", "BRENN_APP_DATA_DIR=" + data.string(),
                                       "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = KORVI_API_EXE;
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  ASSERT_TRUE(poll_until([&] { return !test::raw_request(port, "GET", "/__control/requests").empty(); }));

  const std::string set = test::raw_request(port, "PUT", "/__control/glow", R"({"active":true,"state":"waiting"})");
  ASSERT_EQ(set.rfind("HTTP/1.1 200", 0), 0u) << set;
  ASSERT_TRUE(poll_until([] { return pill_look() == kWaitingLook; }));

  const size_t from = logs().mark();
  page_value("glow-pill", "document.getElementById('pill-stop').click(), 'clicked'");
  ASSERT_TRUE(poll_until(glow_hidden));
  ASSERT_TRUE(poll_until([&] {
    return test::raw_request(port, "GET", "/__control/requests")
               .find(R"("path":"/v1/computer/glow/stop","status":200)") != std::string::npos;
  }));
  EXPECT_EQ(glow::ask("GET", "/v1/computer/glow", world().token, {}, port), R"({"active":false})");
  EXPECT_EQ(logs().glow_lines(from, logs().mark()), std::vector<std::string>{"glow off"});
}

}  // namespace
}  // namespace korvi

int main(int argc, char** argv) {
  using namespace korvi;
  ::testing::InitGoogleTest(&argc, argv);
  static LogTap tap;
  static FakeBackend fake;
  char tmpl[] = "/tmp/korvi-glow-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  // The shell's calls go to the scripted backend; the application's files stay in the temp dir.
  setenv("KORVI_API_PORT", std::to_string(fake.port()).c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  unsetenv("KORVI_GLOW_PREVIEW");

  static context::AppContext ctx = context::build_app_context(context::embedded_assets());
  ctx.windows.clear();                                 // no main window: only the glow's own
  ctx.identifier = "com.korvi.controlplane.glowtest";  // never meets a running app on the bus
  static fw::App app(context::app_options(ctx));
  auto glow_state = std::make_shared<GlowState>();
  glow::init_state(*glow_state);
  glow_state->shell_token = make_shell_token();
  app.manage(glow_state);
  world() = {&app, &fake, &tap, glow_state->shell_token, home};

  static int result = 1;
  app.add_commands(shell_commands());
  app.set_setup([](fw::App& a) -> fw::result<void> {
    g_application_hold(g_application_get_default());  // no window of the application keeps it alive
    glow::start(a);
    std::thread([&a] {
      result = RUN_ALL_TESTS();
      fw::post_main([&a] { a.exit(0); });
    }).detach();
    return {};
  });
  app.run([](fw::App&, fw::RunEvent) {});
  std::error_code ec;
  fs::remove_all(home, ec);
  return result;
}
