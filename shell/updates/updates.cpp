#include "updates.hpp"

#include <cstdio>
#include <cstdlib>

#include "../context/config.hpp"
#include "../framework/log.hpp"
#include "../framework/pool.hpp"
#include "../framework/bundle.hpp"
#include "../framework/child_process.hpp"
#include "check.hpp"
#include "install.hpp"

namespace korvi::updates {

namespace fs = std::filesystem;
using fw::json;

namespace {

json update_info(const StagedUpdate* s) {
  json j = json::object();
  j["state"] = s ? "ready" : "none";
  j["version"] = s ? s->version : "";
  j["notes"] = s ? s->notes : "";
  j["required"] = s ? s->required : false;
  return j;
}

fs::path executable_in_bundle(const fw::App& app) {
  return fs::path("Contents/MacOS") / app.state<context::AppContext>().program_name;
}

// Installs into the directory the running program belongs to.
fw::result<fs::path> install(const fw::App& app, const StagedUpdate& update) {
  auto bundle = bundle_path_for(app.executable_path());
  if (!bundle) return fw::error{"the running program is not inside an application directory"};
  const fs::path exe = executable_in_bundle(app);
  if (auto r = install_package(*bundle, update.package, exe); !r) return fw::error{r.err()};
  return *bundle / exe;
}

// Starts the new version and ends this process without the exit events. The framework's restart
// would start whatever /proc/self/exe names, which after the swap is the removed old copy.
[[noreturn]] void restart_into(fw::App& app, const fs::path& exe) {
  app.release_instance_name();
  const std::string path = exe.string();
  if (!fw::start_detached(path)) fw::log_line("could not start the new version: " + path);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

bool key_is_real(const fw::App& app) { return key_is_real(app.state<context::AppContext>().updater.pubkey); }

void update_check(fw::App& app, const fw::InvocationPtr& inv) {
  if (!key_is_real(app)) {
    // Without a key no update could be verified: say so, rather than "nothing new".
    json off = update_info(nullptr);
    off["state"] = "off";
    inv->resolve(std::move(off));
    return;
  }
  auto& state = app.state<UpdateState>();
  {
    std::lock_guard lk(state.mu);
    if (state.staged) {
      inv->resolve(update_info(&*state.staged));
      return;
    }
  }
  // Never across the network: two checks may run at once, and the later download wins.
  fw::Pool::shared().submit([&app, &state, inv] {
    auto found = check_for_update(app.state<context::AppContext>().updater, app.state<context::AppContext>().version);
    if (!found) {
      inv->reject(nullptr);
      return;
    }
    if (!*found) {
      inv->resolve(update_info(nullptr));
      return;
    }
    json info = update_info(&**found);
    {
      std::lock_guard lk(state.mu);
      state.staged = std::move(**found);
    }
    inv->resolve(std::move(info));
  });
}

void update_install_now(fw::App& app, const fw::InvocationPtr& inv) {
  auto& state = app.state<UpdateState>();
  std::optional<StagedUpdate> taken;
  {
    std::lock_guard lk(state.mu);
    taken = std::exchange(state.staged, std::nullopt);
  }
  if (!taken) {
    inv->reject(nullptr);
    return;
  }
  // Unpacking takes a while; the main loop keeps running, and the restart happens back on it.
  auto update = std::make_shared<StagedUpdate>(std::move(*taken));
  fw::Pool::shared().submit([&app, inv, update] {
    auto exe = install(app, *update);
    fw::post_main([&app, inv, exe = std::move(exe)]() mutable {
      if (!exe) {
        // The taken update is dropped; a later check downloads it again.
        fw::log_line("update install failed: " + exe.err());
        inv->reject(nullptr);
        return;
      }
      restart_into(app, *exe);
    });
  });
}

void install_on_exit(fw::App& app) {
  auto& state = app.state<UpdateState>();
  std::lock_guard lk(state.mu);
  auto taken = std::exchange(state.staged, std::nullopt);
  if (!taken) return;
  // A failure leaves the installed version as it was.
  if (auto r = install(app, *taken); !r) fw::log_line("update install at exit failed: " + r.err());
}

fw::Commands commands() { return {{"update_check", {}, update_check}, {"update_install_now", {}, update_install_now}}; }

}  // namespace korvi::updates
