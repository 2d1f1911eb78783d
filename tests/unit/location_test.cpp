// Where this computer is: the wait over scripted events and a clock that only moves when the
// script says, one request at a time, the fixed source, and the desktop service when none is there.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "../../shell/location/location.hpp"
#include "support/main_loop.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
using namespace korvi::location;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Events at given times on a clock of its own; after the last one the sender stays (nothing more
// comes) unless the script ends with a close.
class Script : public Inbox {
 public:
  // Times are absolute on the script's clock, not gaps between steps, and receive() takes the
  // steps in list order without sorting them.
  struct Step {
    milliseconds at;
    std::optional<Event> event;  // none: the channel closes
  };
  explicit Script(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}

  // Never sleeps. A step due within the wait is handed over and the clock jumps to its time;
  // otherwise the clock moves on by the whole wait and the answer is a timeout. With the clock at
  // 2s and a wait of 1s, a step at 3s is still delivered, because the comparison includes the end
  // of the wait.
  Received receive(milliseconds within) override {
    if (!steps_.empty() && steps_.front().at <= now_ + within) {
      Step s = steps_.front();
      steps_.pop_front();
      // A step whose time has already passed must not turn the clock back, hence the larger of the
      // two.
      now_ = std::max(now_, s.at);
      if (!s.event) return {Received::Kind::closed, {}};
      return {Received::Kind::event, *s.event};
    }
    // Moving the clock here lets a caller that waits for a deadline reach it once the steps have
    // run out.
    now_ += within;
    return {Received::Kind::timeout, {}};
  }
  // The returned function reads now_ through this, so the script has to outlive it and stay at its
  // address.
  Clock clock() {
    return [this] { return std::chrono::steady_clock::time_point(now_); };
  }
  milliseconds now() const { return now_; }

 private:
  std::deque<Step> steps_;
  milliseconds now_{0};
};

// Folds both outcomes into one string for the tables. std::to_string prints six decimals, so a
// latitude of 51.5 is expected as 51.500000.
std::string outcome(const fw::result<Position>& r) {
  if (!r) return r.err();
  return std::to_string(r.value().latitude) + "," + std::to_string(r.value().longitude);
}

// Copy i comes i seconds after start: 60 of them from 2s reach to 61s, far beyond the 16s at which
// the wait has to give up.
std::vector<Script::Step> every_second_from(milliseconds start, Event e, int count) {
  std::vector<Script::Step> steps;
  for (int i = 0; i < count; ++i) steps.push_back({start + milliseconds(1000 * i), e});
  return steps;
}

}  // namespace

TEST(Location, WaitAnswersByTheEventsAndTheClock) {
  // Puts the permission at 1s in front of the given steps, so their own times belong at 1s or
  // later.
  auto allowed_then = [](std::vector<Script::Step> rest) {
    std::vector<Script::Step> steps{{1s, Auth{3}}};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
  };
  auto unknown_forever = every_second_from(2s, Failed{0}, 60);
  struct Case {
    const char* name;
    std::vector<Script::Step> steps;
    std::string answer;
    // The timeouts show two limits: 30s while the permission is undecided, then 15s counted from
    // the permission. Allowed at 1s ends at 16s and allowed at 29s ends at 44s; repeated Failed{0}
    // events neither end the wait nor extend it.
    milliseconds ends_at;
  } cases[] = {
      {"service off", {{0ms, ServicesOff{}}}, "services_off", 0ms},
      {"restricted", {{0ms, Auth{1}}}, "restricted", 0ms},
      {"denied at once", {{0ms, Auth{2}}}, "denied", 0ms},
      {"no answer to the prompt", {{0ms, Auth{0}}}, "timeout", 30s},
      {"a fix before the answer is not ours", {{0ms, Fix{1, 2}}, {2s, Auth{0}}}, "timeout", 30s},
      {"allowed late, then nothing", {{29s, Auth{4}}}, "timeout", 44s},
      {"unknown position repeating", allowed_then(unknown_forever), "timeout", 16s},
      {"refused after allowing", allowed_then({{3s, Failed{1}}}), "denied", 3s},
      {"another failure", allowed_then({{3s, Failed{7}}}), "unavailable", 3s},
      {"withdrawn while waiting", allowed_then({{3s, Auth{2}}}), "denied", 3s},
      {"service switched off", allowed_then({{3s, ServicesOff{}}}), "services_off", 3s},
      {"a position", allowed_then({{2s, Failed{0}}, {3s, Fix{51.5, -0.13}}, {4s, Fix{1, 1}}}), "51.500000,-0.130000", 3s},
      {"sender gone before the answer", {{2s, std::nullopt}}, "unavailable", 2s},
      {"sender gone after allowing", allowed_then({{5s, std::nullopt}}), "unavailable", 5s},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.steps);
    int asked = 0;
    auto r = wait_for_fix(script, script.clock(), [&] { return ++asked, true; });
    EXPECT_EQ(outcome(r), c.answer);
    EXPECT_EQ(script.now(), c.ends_at);
  }
}

// Auth{0} at 1s must not trigger the request, Auth{3} at 2s must. Comparing the whole vector
// checks the moment and the count together.
TEST(Location, PositionIsAskedOnceAllowedAndAFailedAskIsUnavailable) {
  Script asked_script({{1s, Auth{0}}, {2s, Auth{3}}, {3s, Fix{10, 20}}});
  std::vector<milliseconds> asked_at;
  auto r = wait_for_fix(asked_script, asked_script.clock(), [&] { return asked_at.push_back(asked_script.now()), true; });
  EXPECT_EQ(outcome(r), "10.000000,20.000000");
  EXPECT_EQ(asked_at, std::vector<milliseconds>{2s});

  // The callback's false has to end the wait by itself: nothing follows the permission in this
  // script, so a wait that ignored it would end in "timeout".
  Script refused({{1s, Auth{3}}});
  EXPECT_EQ(outcome(wait_for_fix(refused, refused.clock(), [] { return false; })), "unavailable");
}

TEST(Location, ChannelDeliversWhatWasSentBeforeItCloses) {
  Channel c = make_channel();
  // A second sender on the same channel, so closing takes both resets.
  Sender copy = c.sender;
  ASSERT_TRUE(c.sender.send(Auth{3}));
  c.sender.reset();
  // One sender is still there: nothing more, but not closed.
  EXPECT_EQ(c.inbox->receive(0ms).kind, Received::Kind::event);
  EXPECT_EQ(c.inbox->receive(1ms).kind, Received::Kind::timeout);
  // The fix is queued before the last sender goes, so receive() has to hand it over first and
  // report the close on the call after.
  ASSERT_TRUE(copy.send(Fix{1, 2}));
  copy.reset();
  Received r = c.inbox->receive(1ms);
  ASSERT_EQ(r.kind, Received::Kind::event);
  EXPECT_EQ(std::get<Fix>(r.event).latitude, 1);
  EXPECT_EQ(c.inbox->receive(1ms).kind, Received::Kind::closed);
}

TEST(Location, FixedSourceReadsItsText) {
  struct Case {
    const char* text;
    std::string answer;  // "" when the text is refused
  } cases[] = {
      {"48.86,2.35", "48.860000,2.350000"}, {"-33.87,151.21", "-33.870000,151.210000"},
      {"denied", "denied"},                 {"restricted", "restricted"},
      {"services_off", "services_off"},     {"unavailable", "unavailable"},
      {"91,0", ""},                         {"10,181", ""},
      {"10", ""},                           {"1,2,3", ""},
      {"nan,1", ""},                        {"", ""},
      {"here", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto made = fixed_provider(c.text);
    // Refused text has to fail here, when the provider is made, and not later as an answer to
    // locate().
    ASSERT_EQ(made.has_value(), !c.answer.empty());
    if (!made) continue;
    // The factory reads the text anew and dereferences the result unchecked, which holds because
    // refused texts have already left this pass of the loop.
    Locator locator([&] { return std::move(*fixed_provider(c.text)); });
    std::optional<std::string> got;
    locator.locate([&](const fw::result<Position>& r) { got = outcome(r); });
    ASSERT_TRUE(test::spin_until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, c.answer);
  }
}

namespace {

// A provider that answers only when the test says so, counting what it was asked.
struct Manual : Provider {
  // The locator owns the provider, so the test lends it pointers to its own counters and sender.
  // The variables behind them must outlive the locator, which is why the test declares them first.
  int* starts;
  int* releases;
  Sender* held;
  Manual(int* s, int* r, Sender* h) : starts(s), releases(r), held(h) {}
  // The permission goes out before the sender is moved away, since the parameter no longer holds
  // it afterwards. Parking the sender in the test's variable keeps the channel open when start()
  // returns.
  void start(Sender sender) override {
    ++*starts;
    sender.send(Auth{3});
    *held = std::move(sender);
  }
  void request_one() override {}
  void release() override {
    ++*releases;
    held->reset();
  }
};

}  // namespace

TEST(Location, OverlappingCallersShareOneRequest) {
  int starts = 0, releases = 0;
  Sender held;
  Locator locator([&] { return std::make_unique<Manual>(&starts, &releases, &held); });
  std::vector<std::string> answers;
  auto take = [&](const fw::result<Position>& r) { answers.push_back(outcome(r)); };
  locator.locate(take);
  locator.locate(take);
  // The second caller came before any fix, so it joined the running request; the single fix sent
  // next has to answer both.
  EXPECT_EQ(starts, 1);
  held.send(Fix{1, 2});
  ASSERT_TRUE(test::spin_until([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"1.000000,2.000000", "1.000000,2.000000"}));
  EXPECT_EQ(releases, 1);
  // The next call is a request of its own.
  locator.locate(take);
  // release() emptied held and the new start() filled it again, so the next send reaches the
  // second request.
  EXPECT_EQ(starts, 2);
  held.send(Fix{3, 4});
  ASSERT_TRUE(test::spin_until([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers.back(), "3.000000,4.000000");
}

TEST(Location, WithoutTheServiceOnTheBusTheAnswerIsUnavailable) {
  // A bus of our own with nobody on it stands in for a system bus without the location service.
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  // Has to be set before the provider looks for the system bus, as the address comes from the
  // environment. The 1 replaces a value that is already there.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus), 1);
  {
    // The inner block destroys the locator while its bus is still running.
    Locator locator([] { return geoclue_provider("org.example.Korvi"); });
    std::optional<std::string> got;
    locator.locate([&](const fw::result<Position>& r) { got = outcome(r); });
    ASSERT_TRUE(test::spin_until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "unavailable");
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

TEST(Location, AnIdleServiceIsStartedByTheBus) {
  // The location service is normally started on demand and exits when idle: asking must let the
  // bus start it. The stand-in service only leaves a mark and fails, so the bus answers at once.
  test::TempDir dir("korvi-location");
  auto mark = dir.path / "started";
  auto exec = dir.path / "service.sh";
  g_file_set_contents(exec.c_str(), ("#!/bin/sh\ntouch '" + mark.string() + "'\nexit 1\n").c_str(), -1, nullptr);
  // The file is written without the execute permission, and the bus could not run it otherwise.
  std::filesystem::permissions(exec, std::filesystem::perms::owner_all);
  auto services = dir.path / "services";
  std::filesystem::create_directory(services);
  // Name has to be the bus name the provider asks for, or the bus would not connect the request
  // with this script.
  g_file_set_contents((services / "org.freedesktop.GeoClue2.service").c_str(),
                      ("[D-BUS Service]\nName=org.freedesktop.GeoClue2\nExec=" + exec.string() + "\n").c_str(), -1,
                      nullptr);
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Service directories are part of the configuration the bus starts with, so this has to come
  // before g_test_dbus_up.
  g_test_dbus_add_service_dir(bus, services.c_str());
  g_test_dbus_up(bus);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus), 1);
  {
    Locator locator([] { return geoclue_provider("org.example.Korvi"); });
    std::optional<std::string> got;
    locator.locate([&](const fw::result<Position>& r) { got = outcome(r); });
    ASSERT_TRUE(test::spin_until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "unavailable") << "a service that never came up gives no position";
  }
  // The answer alone does not show a start: the test before this one gets "unavailable" with no
  // service file at all. The mark tells the two apart.
  EXPECT_TRUE(std::filesystem::exists(mark)) << "the bus was asked to start the service";
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

// Compares the whole text, which fixes the key order and the number form: -0.13 must not come out
// with six decimals as it does in outcome().
TEST(Location, ReplyHasLatitudeThenLongitude) {
  EXPECT_EQ(to_json(Position{51.5, -0.13}).dump(), R"({"latitude":51.5,"longitude":-0.13})");
}
