// The rules that keep the backend running, and the privacy of what it keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "private_files.hpp"
#include "restart_rules.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using korvi::test::TempDir;

TEST(RestartBudget, PausesGrowThenStopAndALongRunStartsTheCountAgain) {
  RestartBudget budget;
  using Pause = std::optional<std::chrono::milliseconds>;
  const std::vector<Pause> quick_stops = {1000ms, 2000ms, 4000ms, 8000ms, 8000ms, std::nullopt, std::nullopt};
  for (size_t i = 0; i < quick_stops.size(); ++i) EXPECT_EQ(budget.after_exit(2s), quick_stops[i]) << "stop " << i;

  // A backend that ran for a good while had recovered: its stop is the first of a new series.
  EXPECT_EQ(budget.after_exit(RestartBudget::kSteady), Pause(1000ms));
  EXPECT_EQ(budget.after_exit(1s), Pause(2000ms));
  // A fresh start on request gives all the tries again.
  budget.reset();
  EXPECT_EQ(budget.after_exit(0s), Pause(1000ms));
}

TEST(HealthMisses, ReplacesOnlyAfterEnoughMissesInARow) {
  struct Step {
    bool answered;
    std::chrono::seconds age;
    bool replace;
  };
  const auto limit = HealthMisses::kLimit;
  auto misses = [](int n, std::chrono::seconds age) { return std::vector<Step>(size_t(n), Step{false, age, false}); };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      // Silence while it starts is no fault, however long within the grace.
      {"starting", misses(limit * 3, 5s)},
      // One answer clears the count.
      {"interrupted",
       [&] {
         auto s = misses(limit - 1, 40s);
         s.push_back({true, 41s, false});
         auto more = misses(limit - 1, 42s);
         s.insert(s.end(), more.begin(), more.end());
         return s;
       }()},
  };
  for (auto& c : cases) {
    HealthMisses h;
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(h.record(c.steps[i].answered, c.steps[i].age), c.steps[i].replace) << c.name << " step " << i;
  }

  // After an answer, the limit of misses in a row replaces it, even early on; never one sooner.
  HealthMisses h;
  EXPECT_FALSE(h.record(true, 1s));
  for (int i = 1; i < limit; ++i) EXPECT_FALSE(h.record(false, 2s)) << i;
  EXPECT_TRUE(h.record(false, 2s));
  // Never answering at all counts once the start grace is over.
  for (int i = 1; i < limit; ++i) EXPECT_FALSE(h.record(false, HealthMisses::kStartGrace)) << i;
  EXPECT_TRUE(h.record(false, HealthMisses::kStartGrace));
}

namespace {
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
}  // namespace

TEST(PrivateFiles, TheDataDirectoryIsMadePrivateAndWhatIsInItMended) {
  TempDir dir;
  const fs::path data = dir.path / "share/com.korvi.controlplane";
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(make_private_dir(data));
  ::umask(old_mask);
  EXPECT_EQ(mode_of(data), 0700u);

  fs::create_directories(data / "webview/localstorage");
  std::ofstream(data / "webview/localstorage/a.localstorage") << "token";
  std::ofstream(data / "korvi-api.sqlite3") << "db";
  std::ofstream(data / "run.sh") << "#!/bin/sh\n";
  std::ofstream(dir.path / "outside") << "not ours";
  fs::create_symlink(dir.path / "outside", data / "link");
  struct Case {
    fs::path path;
    mode_t before, after;
  } cases[] = {
      {data, 0755, 0700},
      {data / "webview", 0755, 0700},
      {data / "webview/localstorage", 0775, 0700},
      {data / "webview/localstorage/a.localstorage", 0644, 0600},
      {data / "korvi-api.sqlite3", 0666, 0600},
      {data / "run.sh", 0755, 0700},
      {dir.path / "outside", 0644, 0644},  // reached only through a link
  };
  for (const auto& c : cases) ::chmod(c.path.c_str(), c.before);
  EXPECT_EQ(mend_private_tree(data), 6);
  for (const auto& c : cases) EXPECT_EQ(mode_of(c.path), c.after) << c.path;
  EXPECT_EQ(mend_private_tree(data), 0);

  // An existing directory that is too wide is narrowed too.
  ::chmod(data.c_str(), 0711);
  ASSERT_TRUE(make_private_dir(data));
  EXPECT_EQ(mode_of(data), 0700u);
}

TEST(Child, StartsWithTheMaskItIsGiven) {
  TempDir dir;
  const fs::path script = dir.path / "mask";
  std::ofstream(script) << "#!/bin/sh\numask\n";
  fs::permissions(script, fs::perms::owner_all);
  for (auto [mask, want] : {std::pair<mode_t, const char*>{077, "0077\n"}, {027, "0027\n"}}) {
    fw::ChildOptions options;
    options.umask = mask;
    auto child = fw::Child::spawn(script, {}, options);
    ASSERT_TRUE(child) << child.err();
    std::string out;
    while (auto e = (*child)->channel()->recv())
      if (e->kind == fw::ChildEvent::Kind::stdout_line) out += e->bytes;
    EXPECT_EQ(out, want);
  }
}
