#include "commands.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "../context/config.hpp"
#include "autostart.hpp"
#include "log.hpp"
#include "notifications.hpp"

extern char** environ;

namespace korvi::fw {

result<void> open_url_with_desktop(const std::string& url) {
  pid_t pid;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) return error{std::string("could not start xdg-open: ") + std::strerror(rc)};
  // Reap it in the background; the opener may take a while to hand the URL over.
  std::thread([pid] {
    int st;
    waitpid(pid, &st, 0);
  }).detach();
  return {};
}

namespace {

std::string arg_string(const InvocationPtr& inv, const char* name) {
  auto it = inv->args().find(name);
  return it != inv->args().end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void register_framework_commands(App& app) {
  static std::atomic<unsigned> next_listener{1};
  app.add_framework_command("plugin:event|listen", [](App&, const InvocationPtr& inv) {
    // Events reach every page as DOM events; the id lets the page pair listen and unlisten.
    inv->resolve(next_listener++);
  });
  app.add_framework_command("plugin:event|unlisten", [](App&, const InvocationPtr& inv) { inv->resolve(nullptr); });
  app.add_framework_command("plugin:event|emit", [](App& a, const InvocationPtr& inv) {
    a.emit(arg_string(inv, "event"), inv->args().value("payload", json(nullptr)));
    inv->resolve(nullptr);
  });
  app.add_framework_command("plugin:window|set_theme", [](App& a, const InvocationPtr& inv) {
    const json& t = inv->args().contains("value") ? inv->args()["value"] : inv->args().value("theme", json(nullptr));
    std::string theme = t.is_string() ? t.get<std::string>() : "";
    if (!theme.empty() && theme != "dark" && theme != "light") {
      inv->reject("unknown theme " + theme);
      return;
    }
    if (Window* w = a.window(inv->window())) w->set_theme(theme);
    inv->resolve(nullptr);
  });
  app.add_framework_command("plugin:window|theme", [](App& a, const InvocationPtr& inv) {
    Window* w = a.window(inv->window());
    inv->resolve(w ? json(w->theme()) : json(nullptr));
  });
  app.add_framework_command("plugin:window|title", [](App& a, const InvocationPtr& inv) {
    Window* w = a.window(inv->window());
    inv->resolve(w ? json(w->title()) : json(nullptr));
  });
  app.add_framework_command("plugin:window|is_visible", [](App& a, const InvocationPtr& inv) {
    Window* w = a.window(inv->window());
    inv->resolve(w && w->visible());
  });
  app.add_framework_command("plugin:window|inner_size", [](App& a, const InvocationPtr& inv) {
    int width = 0, height = 0;
    if (Window* w = a.window(inv->window())) w->size(width, height);
    inv->resolve(json{{"width", width}, {"height", height}});
  });
  app.add_framework_command("plugin:app|exit", [](App& a, const InvocationPtr& inv) {
    const json& code = inv->args().contains("code") ? inv->args()["code"] : json(0);
    if (!code.is_number_integer()) {
      inv->reject("invalid args `code` for command `exit`: expected an integer");
      return;
    }
    // Answered first: the page is about to leave, and the exit steps then run as for the tray's Quit.
    inv->resolve(nullptr);
    a.exit(code.get<int>());
  });
  app.add_framework_command("plugin:app|version", [](App& a, const InvocationPtr& inv) { inv->resolve(a.context().version); });
  app.add_framework_command("plugin:app|name", [](App& a, const InvocationPtr& inv) { inv->resolve(a.context().product_name); });
  app.add_framework_command("plugin:app|identifier",
                            [](App& a, const InvocationPtr& inv) { inv->resolve(a.context().identifier); });
  app.add_framework_command("plugin:opener|open_url", [](App& a, const InvocationPtr& inv) {
    const std::string url = arg_string(inv, "url");
    if (!context::opener_url_allowed(a.context().capability, url)) {
      inv->reject("Not allowed to open url " + url);
      return;
    }
    auto r = open_url_with_desktop(url);
    if (r) inv->resolve(nullptr);
    else inv->reject(r.err());
  });
  // Notifications are permitted exactly when the desktop has a notification service: there is
  // nothing to ask the user for, and without a service nothing could be shown.
  app.add_framework_command("plugin:notification|is_permission_granted", [](App&, const InvocationPtr& inv) {
    notifications_available([inv](bool ok) { inv->resolve(ok); });
  });
  app.add_framework_command("plugin:notification|request_permission", [](App&, const InvocationPtr& inv) {
    notifications_available([inv](bool ok) { inv->resolve(ok ? "granted" : "denied"); });
  });
  app.add_framework_command("plugin:notification|permission_state", [](App&, const InvocationPtr& inv) {
    notifications_available([inv](bool ok) { inv->resolve(ok ? "granted" : "denied"); });
  });
  app.add_framework_command("plugin:notification|notify", [](App& a, const InvocationPtr& inv) {
    send_notification(a.context().product_name, arg_string(inv, "title"), arg_string(inv, "body"),
                      [inv](const std::string& err) {
                        if (err.empty()) inv->resolve(nullptr);
                        else inv->reject(err);
                      });
  });
  auto entry = [](App& a) { return autostart_entry(a.context().product_name); };
  app.add_framework_command("plugin:autostart|is_enabled",
                            [entry](App& a, const InvocationPtr& inv) { inv->resolve(autostart_is_enabled(entry(a))); });
  app.add_framework_command("plugin:autostart|enable", [entry](App& a, const InvocationPtr& inv) {
    auto r = autostart_enable(entry(a), a.context().product_name, a.executable_path());
    if (r) inv->resolve(nullptr);
    else inv->reject(r.err());
  });
  app.add_framework_command("plugin:autostart|disable", [entry](App& a, const InvocationPtr& inv) {
    auto r = autostart_disable(entry(a));
    if (r) inv->resolve(nullptr);
    else inv->reject(r.err());
  });
}

}  // namespace korvi::fw
