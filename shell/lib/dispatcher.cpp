/*
 * Runs the page's commands: dispatch looks the name up in a fixed table, checks the arguments that
 * row declares, and only then calls its body, which may therefore read them without checking
 * again. Small bodies live here, the others in the glow, share, clipboard and updates modules.
 * State that outlives a call is fetched from the app's managed state.
 */
#include "dispatcher.hpp"

#include <spawn.h>

#include <functional>
#include <map>

#include "../clipboard/clipboard.hpp"
#include "../framework/child_process.hpp"
#include "../framework/log.hpp"
#include "../glow/glow.hpp"
#include "../share/share.hpp"
#include "../updates/updates.hpp"
#include "bundle.hpp"
#include "state.hpp"

extern char** environ;

namespace korvi {

using fw::json;

std::optional<std::string> check_arg(const std::string& cmd, const json& args, const std::string& name, ArgType t) {
  // Indexed by int(t) below, so the order must match the ArgType enumerators.
  static const char* expected[] = {"a boolean", "a string", "an unsigned integer", "a number", "a list of strings"};
  const std::string prefix = "invalid args `" + name + "` for command `" + cmd + "`: ";
  auto it = args.find(name);
  if (it == args.end()) return prefix + "command " + cmd + " missing required key " + name;
  bool ok = false;
  switch (t) {
    case ArgType::boolean: ok = it->is_boolean(); break;
    case ArgType::string: ok = it->is_string(); break;
    case ArgType::unsigned_integer:
      // A JSON integer can be held as signed even when it is not negative, so 5 passes in either
      // form while -1 and 5.0 are refused.
      ok = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
      break;
    case ArgType::number: ok = it->is_number(); break;
    case ArgType::string_list:
      ok = it->is_array();
      // An empty list passes. One wrong element fails the whole argument, and the error then names
      // the type as "array". For a value that is no array, ok is already false and stays so.
      for (const auto& v : *it) ok = ok && v.is_string();
      break;
  }
  if (ok) return std::nullopt;
  return prefix + "invalid type: " + std::string(it->type_name()) + ", expected " + expected[int(t)];
}

namespace {

struct Command {
  std::vector<Arg> args;
  std::function<void(fw::App&, const fw::InvocationPtr&)> body;
};

void not_yet(const fw::InvocationPtr& inv, const char* what) {
  inv->reject(std::string(what) + " is not available in this build yet.");
}

void take_deep_link(fw::App& app, const fw::InvocationPtr& inv) {
  auto& pending = app.state<PendingLink>();
  std::optional<std::string> link;
  {
    std::lock_guard lk(pending.mu);
    // Taking and clearing under one lock hands each link out once; a second call gets null until
    // another link is stored. The answer is sent after the lock is released.
    link = std::exchange(pending.link, std::nullopt);
  }
  inv->resolve(link ? json(*link) : json(nullptr));
}

void install_location(fw::App& app, const fw::InvocationPtr& inv) {
  auto bundle = bundle_path_for(app.executable_path());
  inv->resolve(bundle ? json(fw::to_utf8_lossy(bundle->string())) : json(nullptr));
}

void move_to_applications(fw::App& app, const fw::InvocationPtr& inv) {
  auto moved = move_bundle_into(bundle_path_for(app.executable_path()), applications_dir());
  if (!moved) {
    inv->reject(moved.err());
    return;
  }
  // The bundle is already in place, so nothing is started and this process keeps running.
  if (moved->already_there) {
    inv->resolve(nullptr);
    return;
  }
  // Start the copy in Applications, then leave through the ordinary exit path (usage flushed,
  // backend killed) so the new instance finds the port free.
  const std::string exe = (moved->destination / "Contents/MacOS/korvi-desktop").string();
  // Comes before the spawn, since the copy starts while this process is still alive and holding
  // the name.
  app.release_instance_name();
  pid_t pid;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The copy gets a session of its own, so it is not tied to the one this process is about to
  // leave.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  if (posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv, environ) != 0)
    fw::log_line("could not start the copy in Applications: " + exe);
  posix_spawnattr_destroy(&attr);
  // Answered before the exit begins, while the invocation can still be resolved.
  inv->resolve(nullptr);
  app.exit(0);
}

// Built on first use and not changed afterwards, so the iterators dispatch holds stay valid. Each
// row's argument list is what its body relies on: a body that reads a new argument needs it listed
// here too.
const std::map<std::string, Command>& table() {
  static const std::map<std::string, Command> t = {
      {"glow_stop", {{}, glow::glow_stop}},
      {"glow_preview", {{{"seconds", ArgType::unsigned_integer}}, glow::glow_preview}},
      {"share_items",
       {{{"text", ArgType::string}, {"files", ArgType::string_list}, {"x", ArgType::number}, {"y", ArgType::number}},
        share::share_items}},
      {"clipboard_files", {{}, clipboard::clipboard_files}},
      {"native_location", {{}, [](fw::App&, const fw::InvocationPtr& i) { not_yet(i, "Device location"); }}},
      {"update_check", {{}, updates::update_check}},
      {"update_install_now", {{}, updates::update_install_now}},
      {"relaunch_app", {{}, [](fw::App& app, const fw::InvocationPtr&) { app.restart(); }}},
      {"take_deep_link", {{}, take_deep_link}},
      {"install_location", {{}, install_location}},
      {"set_keep_in_menu_bar",
       {{{"enabled", ArgType::boolean}},
        [](fw::App& app, const fw::InvocationPtr& i) {
          // get<bool> would throw on another type; the boolean entry in this row rules that out
          // before the body runs.
          app.state<KeepInMenuBar>().enabled.store(i->args()["enabled"].get<bool>());
          i->resolve(nullptr);
        }}},
      {"move_to_applications", {{}, move_to_applications}},
  };
  return t;
}

}  // namespace

// False means only that the name is unknown, and inv is then left unanswered for the caller. Bad
// arguments still return true, because args_fit has already rejected inv.
bool dispatch(fw::App& app, const fw::InvocationPtr& inv) {
  auto it = table().find(inv->cmd());
  if (it == table().end()) return false;
  if (args_fit(inv, it->second.args)) it->second.body(app, inv);
  return true;
}

}  // namespace korvi
