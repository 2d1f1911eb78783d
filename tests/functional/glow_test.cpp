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

// Last: it brings Xlib, whose macros (None, Bool, Status...) would break the headers above.
#include "glow_world.hpp"

extern char** environ;

namespace korvi {
namespace {

using namespace glow_world;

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

// The glow hides at once on Stop, but the backend ends the run only when the stop request reaches
// it: until then a poll may be answered "active", which must not show the glow again.
TEST_F(Glow, AnswersFromBeforeTheBackendStoppedDoNotShowItAgain) {
  struct Row {
    const char* name;
    bool hold_a_poll;  // a poll asked before the Stop, answered only once the backend stopped
    FakeReply stop_reply;
  } rows[] = {
      {"a poll answered after the Stop", true, test::ok_body(R"({"stopped":true})")},
      {"polls while the stop request is on its way", false,
       {test::http("HTTP/1.1 200 OK", R"({"stopped":true})"), FakeReply::slow_start}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fake().on_stop(r.stop_reply, test::inactive());
    // A held poll counts only when its answer reached a shell still waiting for it; a machine too
    // busy to press Stop before the shell gave up waiting gets another go.
    for (int attempt = 1;; ++attempt) {
      show_with(test::active_running(), kRunningLook);
      const size_t delivered = fake().held_delivered();
      if (r.hold_a_poll) {
        FakeReply held = test::active_running();
        held.mode = FakeReply::until_stop;
        fake().script({held}, test::active_running());
        ASSERT_TRUE(poll_until([] { return fake().holding() > 0; }));
      }
      const size_t from = logs().mark();
      const size_t stops = fake().stops_answered();
      page_value("glow-pill", "document.getElementById('pill-stop').click(), 'clicked'");
      ASSERT_TRUE(poll_until(glow_hidden));
      // The backend took the Stop, the held poll (if any) got its answer, and three polls since
      // found no run.
      ASSERT_TRUE(poll_until([&] {
        return fake().stops_answered() == stops + 1 && fake().holding() == 0 && fake().standing_served() >= 3;
      }));
      EXPECT_EQ(logs().glow_lines(from, logs().mark()), std::vector<std::string>{"glow off"});
      if (!r.hold_a_poll || fake().held_delivered() > delivered) break;
      ASSERT_LT(attempt, 10) << "no poll could be held across a Stop";
    }
  }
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
