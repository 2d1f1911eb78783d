/*
 * Checks what happens to a call before a command runs, and the helpers around starting and
 * installing the app. Calls are parsed with a bound on nesting, split into command and arguments,
 * and each argument is matched against a declared type. The command table is compared with the
 * list in the page's source, so neither side can gain a name alone. The last part sorts incoming
 * links and copies app bundles inside a temporary folder, checking that a failed copy leaves the
 * installed one as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "bundle.hpp"
#include "command.hpp"
#include "deep_link.hpp"
#include "dispatcher.hpp"
#include "../../shell/speech/speech.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
namespace fs = std::filesystem;
using fw::ArgType;
using fw::check_arg;
using fw::json;

// A missing argument fails like one of the wrong type, and null does not pass for a string.
// Numbers are not converted: 1.5 is a number but not an unsigned integer, and "true" is not a
// boolean. One wrong element spoils a whole string list.
TEST(Dispatcher, ArgumentTypesAreChecked) {
  struct Case {
    json args;
    const char* name;
    ArgType type;
    bool ok;
  } cases[] = {
      {{{"enabled", true}}, "enabled", ArgType::boolean, true},
      {{{"enabled", "true"}}, "enabled", ArgType::boolean, false},
      {json::object(), "enabled", ArgType::boolean, false},
      {{{"seconds", 5}}, "seconds", ArgType::unsigned_integer, true},
      {{{"seconds", -5}}, "seconds", ArgType::unsigned_integer, false},
      {{{"seconds", 1.5}}, "seconds", ArgType::unsigned_integer, false},
      {{{"x", 1.5}}, "x", ArgType::number, true},
      {{{"files", json::array({"a", "b"})}}, "files", ArgType::string_list, true},
      {{{"files", json::array({"a", 1})}}, "files", ArgType::string_list, false},
      {{{"text", nullptr}}, "text", ArgType::string, false},
  };
  // The check returns an error text when something is wrong and nothing when the argument is fine,
  // hence the negation.
  for (const auto& c : cases) EXPECT_EQ(!check_arg("cmd", c.args, c.name, c.type).has_value(), c.ok) << c.args.dump();
  // The message names both the type found and the type expected, and callers see it word for word.
  EXPECT_EQ(*check_arg("set_keep_in_menu_bar", {{"enabled", "true"}}, "enabled", ArgType::boolean),
            "invalid args `enabled` for command `set_keep_in_menu_bar`: invalid type: string, expected a boolean");
}

// A call nested a million levels deep in its arguments or its id is read without building what is
// nested past reason, so copying the call, its id and its arguments stays safe.
TEST(Dispatcher, DeeplyNestedCallsAreReadBounded) {
  // A value this deep would overflow the stack in code that walks it recursively, as copying,
  // printing and destroying do.
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  struct Case {
    std::string text;
    bool too_deep;
  } cases[] = {
      {R"({"id":1,"cmd":"nope","args":{"a":)" + deep + "}}", true},
      {R"({"id":)" + deep + R"(,"cmd":"nope","args":{}})", true},
      {R"({"id":1,"cmd":"nope","args":{"a":)" + std::string(40, '[') + std::string(40, ']') + "}}", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    // Starts as true so that the rows expecting false also prove that the parser sets the flag.
    bool too_deep = true;
    json msg = fw::parse_call_text(c.text, too_deep);
    // Only the first 40 characters go into the message, as the deep rows are over two million
    // characters long.
    EXPECT_EQ(too_deep, c.too_deep) << c.text.substr(0, 40);
    if (c.text == "not json") {
      // Text that is not JSON is reported through the value itself and not through the depth flag.
      EXPECT_TRUE(msg.is_discarded());
      continue;
    }
    json id = msg["id"];  // the bridge keeps the id to answer with
    auto call = fw::read_call(msg);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->cmd, "nope");
    // Printing visits every level of the copied values, so getting through it shows that what was
    // kept is shallow. The row with 40 levels is kept without the flag.
    EXPECT_FALSE(json({{"id", id}, {"args", call->args}}).dump().empty());
  }
}

// The page's list of command names is the shell's rows, no more and no fewer.
TEST(Dispatcher, ThePagesCommandNamesAreTheRows) {
  std::ifstream in(std::string(KORVI_SOURCE_DIR) + "/web/core/commands.ts");
  ASSERT_TRUE(in) << "web/core/commands.ts";
  std::stringstream text;
  text << in.rdbuf();
  const std::string ts = text.str();
  const auto open = ts.find("SHELL_COMMANDS = [");
  ASSERT_NE(open, std::string::npos);
  // The slice runs from the marker to the first closing bracket after it, so a bracket inside the
  // list, even in a comment, would cut it short.
  const std::string list = ts.substr(open, ts.find(']', open) - open);
  std::set<std::string> page;
  const std::regex quoted("'([^']+)'");
  // insert reports false for a name already present, which catches duplicates that the set would
  // otherwise hide. The iterator points into list, so list has to outlive the loop.
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(page.insert((*it)[1]).second) << "listed twice: " << (*it)[1];

  // The recogniser factory only returns an error, which is enough because the commands are listed
  // here and not run.
  auto speech_service = std::make_shared<speech::Service>(
      []() -> fw::result<std::unique_ptr<speech::Decoder>> { return fw::error{"no recogniser in this test"}; });
  std::set<std::string> rows;
  for (const auto& c : all_commands(fw::AppFacts{}, speech::commands(speech_service)))
    EXPECT_TRUE(rows.insert(c.name).second) << "two rows named " << c.name;
  // Sets compare without regard to order, and a name missing on either side fails.
  EXPECT_EQ(page, rows);
}

// signed-in must be followed by the end of the link, a "?" or a "/", so signed-inx is ignored.
// import is a plain prefix, so importer still counts.
TEST(DeepLinks, Classification) {
  struct Case {
    const char* link;
    LinkKind kind;
  } cases[] = {
      {"korvi://signed-in", LinkKind::signed_in},
      {"korvi://signed-in?x=1", LinkKind::signed_in},
      {"korvi://signed-in/", LinkKind::signed_in},
      {"korvi://signed-inx", LinkKind::ignored},
      {"korvi://import?token=abcdefgh", LinkKind::import},
      {"korvi://importer", LinkKind::import},  // the page checks the host itself
      {"korvi://impor", LinkKind::ignored},
      {"korvi://settings", LinkKind::ignored},
      {"https://import", LinkKind::ignored},
      {"", LinkKind::ignored},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_link(c.link), c.kind) << c.link;
}

// The directory name must end in .app in lower case and have something before it: Korvi.APP and a
// bare .app are no bundles.
TEST(Bundle, FindsTheNearestDotAppDirectory) {
  struct Case {
    const char* exe;
    std::optional<fs::path> bundle;
  } cases[] = {
      {"/Applications/Korvi Control.app/Contents/MacOS/korvi-desktop", fs::path("/Applications/Korvi Control.app")},
      {"/home/u/Applications/Korvi Control.app/Contents/MacOS/korvi-desktop",
       fs::path("/home/u/Applications/Korvi Control.app")},
      {"/usr/bin/korvi-desktop", std::nullopt},
      {"/opt/Korvi.APP/Contents/MacOS/korvi-desktop", std::nullopt},
      {"/opt/.app/korvi-desktop", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bundle_path_for(c.exe), c.bundle) << c.exe;
}

namespace {

using korvi::test::TempDir;

// The marker in the executable tells which copy a test is looking at. The link target is relative
// to Contents, so it still resolves after the bundle is copied elsewhere.
void make_bundle(const fs::path& b, const std::string& marker) {
  fs::create_directories(b / "Contents/MacOS");
  std::ofstream(b / "Contents/MacOS/korvi-desktop") << marker;
  fs::create_symlink("MacOS/korvi-desktop", b / "Contents/link");
}

// A missing file reads as an empty string, which differs from either marker.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(MoveToApplications, CopiesThenSwapsKeepingTheOldCopyUntilDone) {
  TempDir t;
  const fs::path src = t.path / "Downloads/Korvi Control.app", apps = t.path / "Applications";
  make_bundle(src, "new");

  // The Applications folder does not exist yet, so the move has to create it.
  auto first = move_bundle_into(src, apps);
  ASSERT_TRUE(first) << first.err();
  EXPECT_FALSE(first->already_there);
  EXPECT_EQ(read(apps / "Korvi Control.app/Contents/MacOS/korvi-desktop"), "new");
  // The link must arrive as a link and not as a second copy of the executable.
  EXPECT_TRUE(fs::is_symlink(apps / "Korvi Control.app/Contents/link"));

  // An older copy is replaced, and no temporary sibling is left behind.
  std::ofstream(apps / "Korvi Control.app/Contents/MacOS/korvi-desktop", std::ios::trunc) << "old";
  // This file exists only in the installed copy. If the new bundle were merged over the old one
  // instead of replacing it, the file would remain.
  std::ofstream(apps / "Korvi Control.app/stale") << "x";
  // Works from the same source again, so the first call must have copied it and not moved it away.
  ASSERT_TRUE(move_bundle_into(src, apps));
  EXPECT_EQ(read(apps / "Korvi Control.app/Contents/MacOS/korvi-desktop"), "new");
  EXPECT_FALSE(fs::exists(apps / "Korvi Control.app/stale"));
  // One entry means the bundle alone, with no half-made or set-aside copy beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 1);

  // Running from the destination itself does nothing.
  auto same = move_bundle_into(apps / "Korvi Control.app", apps);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->already_there);
}

TEST(MoveToApplications, ErrorsLeaveTheOldCopyInPlace) {
  TempDir t;
  // No bundle path is an ordinary error with a text for the user; nothing is copied.
  EXPECT_EQ(move_bundle_into(std::nullopt, t.path).err(), "Korvi couldn't find its own app folder.");

  const fs::path apps = t.path / "Applications";
  make_bundle(apps / "Korvi Control.app", "old");
  // A source that cannot be copied (it vanished) must not touch the installed copy.
  auto r = move_bundle_into(t.path / "gone/Korvi Control.app", apps);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err(),
            "Copying to ~/Applications didn't work. Drag Korvi into ~/Applications in the file manager instead.");
  EXPECT_EQ(read(apps / "Korvi Control.app/Contents/MacOS/korvi-desktop"), "old");
  // A failed copy must also clear away whatever it had begun to write.
  EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 1);
}
