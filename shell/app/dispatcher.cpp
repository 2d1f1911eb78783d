/*
 * Joins the command rows of the framework, the platform layers and the shell's features into one
 * table, and holds the handlers of the app's own rows. A handler gets the app and the invocation,
 * finds shared state through the app by type, and answers the page by resolving or rejecting the
 * invocation. The relaunch row is different: it restarts the app without answering.
 */
#include "dispatcher.hpp"

#include "../clipboard/clipboard.hpp"
#include "../framework/bundle.hpp"
#include "../framework/child_process.hpp"
#include "../framework/log.hpp"
#include "../glow/glow.hpp"
#include "../location/location.hpp"
#include "../share/share.hpp"
#include "../updates/updates.hpp"
#include "deep_link.hpp"
#include "events.hpp"
#include "supervisor.hpp"

namespace korvi {

using fw::json;

namespace {

void take_deep_link(fw::App& app, const fw::InvocationPtr& inv) {
  auto& pending = app.state<PendingLink>();
  std::optional<std::string> link;
  {
    std::lock_guard lk(pending.mu);
    // Reading and emptying the slot under one lock hands a stored link out once; a second call
    // gets null unless another link came in between.
    link = std::exchange(pending.link, std::nullopt);
  }
  inv->resolve(link ? json(*link) : json(nullptr));
}

void install_location(fw::App& app, const fw::InvocationPtr& inv) {
  auto bundle = bundle_path_for(app.executable_path());
  // A path may hold bytes that are not valid UTF-8, which JSON text must be, hence the lossy
  // conversion. Without a bundle the page gets null.
  inv->resolve(bundle ? json(fw::to_utf8_lossy(bundle->string())) : json(nullptr));
}

void move_to_applications(fw::App& app, const fw::InvocationPtr& inv) {
  // The bundle path is passed on even when there is none; an error from the move becomes the
  // page's rejection text.
  auto moved = move_bundle_into(bundle_path_for(app.executable_path()), applications_dir());
  if (!moved) {
    inv->reject(moved.err());
    return;
  }
  // Nothing was moved, so this instance answers and keeps running.
  if (moved->already_there) {
    inv->resolve(nullptr);
    return;
  }
  // Start the copy in Applications, then leave through the ordinary exit path (usage flushed,
  // backend killed) so the new instance finds the port free.
  const std::string exe = (moved->destination / "Contents/MacOS/korvi-desktop").string();
  app.release_instance_name();
  if (!fw::start_detached(exe)) fw::log_line("could not start the copy in Applications: " + exe);
  // Answered before the exit is asked for, while the app can still reply to the page.
  inv->resolve(nullptr);
  app.exit(0);
}

// The app's own rows.
fw::Commands app_commands() {
  return {
      {"relaunch_app", {}, [](fw::App& app, const fw::InvocationPtr&) { app.restart(); }},
      {"take_deep_link", {}, take_deep_link},
      {"install_location", {}, install_location},
      {"set_keep_in_menu_bar",
       {{"enabled", fw::ArgType::boolean}},
       [](fw::App& app, const fw::InvocationPtr& i) {
         // on_window_close reads this flag at each close, so a change takes effect without a
         // restart. It is atomic and needs no lock.
         app.state<KeepInMenuBar>().enabled.store(i->args()["enabled"].get<bool>());
         i->resolve(nullptr);
       }},
      {"move_to_applications", {}, move_to_applications},
  };
}

}  // namespace

fw::Commands shell_commands() {
  fw::Commands rows = app_commands();
  fw::append(rows, engine_commands());
  fw::append(rows, glow::commands());
  fw::append(rows, share::commands());
  fw::append(rows, clipboard::commands());
  fw::append(rows, updates::commands());
  fw::append(rows, location::commands());
  return rows;
}

fw::Commands all_commands(const fw::AppFacts& facts, fw::Commands platform) {
  fw::Commands rows = fw::framework_commands(facts);
  fw::append(rows, std::move(platform));
  fw::append(rows, shell_commands());
  return rows;
}

}  // namespace korvi
