/*
 * Builds the table of commands the framework itself offers to pages and holds the helpers their
 * handlers share. Each row is registered as granted and without declared arguments, so the gate
 * decides who may call and each handler reads and checks its own arguments. A handler gets the App
 * and the call, acts on the calling window or on a desktop service, and answers through resolve or
 * reject. Some answers come from a callback that holds on to the call.
 */
#include "commands.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "autostart.hpp"
#include "command.hpp"
#include "log.hpp"
#include "notifications.hpp"

// POSIX leaves it to the program to declare this variable; it has to stand outside the namespace
// to name the C library's one.
extern char** environ;

namespace korvi::fw {

// Success means only that the opener was started: its exit status is collected but not looked at.
// The URL is passed as one argument with no shell in between, so characters such as & or ; in it
// have no special meaning.
result<void> open_url_with_desktop(const std::string& url) {
  pid_t pid;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  // posix_spawnp returns the error number itself, so the text is made from rc and not from errno.
  if (rc != 0) return error{std::string("could not start xdg-open: ") + std::strerror(rc)};
  // Reap it in the background; the opener may take a while to hand the URL over.
  std::thread([pid] {
    int st;
    // Without this wait the ended opener would stay behind as a zombie for as long as the
    // application runs.
    waitpid(pid, &st, 0);
  }).detach();
  return {};
}

namespace {

// A missing argument and one of another type both come back as an empty string, so callers can't
// tell these from an empty text.
std::string arg_string(const InvocationPtr& inv, const char* name) {
  auto it = inv->args().find(name);
  return it != inv->args().end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void open_notification_action(App& app, const std::string& window, const json& action) {
  // The window may have closed since the notification was shown. The event is then still sent to
  // the windows that remain.
  if (Window* w = app.window(window)) {
    w->show();
    w->focus();
  }
  app.emit("korvi-notification-action", action);
}

Commands framework_commands(const AppFacts& facts) {
  // Static, so the ids go on counting up if the table is built a second time, and atomic, so two
  // calls can't get the same id.
  static std::atomic<unsigned> next_listener{1};
  Commands rows;
  // The empty argument list means the check before the handler finds nothing to refuse.
  auto add = [&rows](std::string key, FrameworkCommand run) {
    rows.push_back({std::move(key), {}, std::move(run), Access::granted});
  };
  add("plugin:event|listen", [](App&, const InvocationPtr& inv) {
    // Events reach every page as DOM events; the id lets the page pair listen and unlisten.
    inv->resolve(next_listener++);
  });
  add("plugin:event|unlisten", [](App&, const InvocationPtr& inv) { inv->resolve(nullptr); });
  add("plugin:event|emit", [](App& a, const InvocationPtr& inv) {
    a.emit(arg_string(inv, "event"), inv->args().value("payload", json(nullptr)));
    inv->resolve(nullptr);
  });
  add("plugin:window|set_theme", [](App& a, const InvocationPtr& inv) {
    // A "value" key wins over "theme" even when it is null: {"value": null, "theme": "dark"} gives
    // the empty theme, which puts the desktop's own setting back.
    const json& t = inv->args().contains("value") ? inv->args()["value"] : inv->args().value("theme", json(nullptr));
    std::string theme = t.is_string() ? t.get<std::string>() : "";
    if (!theme.empty() && theme != "dark" && theme != "light") {
      inv->reject("unknown theme " + theme);
      return;
    }
    // A window that is already gone is no error; the call is still answered with null.
    if (Window* w = a.window(inv->window())) w->set_theme(theme);
    inv->resolve(nullptr);
  });
  add("plugin:window|theme", [](App& a, const InvocationPtr& inv) {
    Window* w = a.window(inv->window());
    inv->resolve(w ? json(w->theme()) : json(nullptr));
  });
  add("plugin:window|title", [](App& a, const InvocationPtr& inv) {
    Window* w = a.window(inv->window());
    inv->resolve(w ? json(w->title()) : json(nullptr));
  });
  add("plugin:window|is_visible", [](App& a, const InvocationPtr& inv) {
    Window* w = a.window(inv->window());
    inv->resolve(w && w->visible());
  });
  add("plugin:window|inner_size", [](App& a, const InvocationPtr& inv) {
    // These zeros are what the page gets when the calling window no longer exists.
    int width = 0, height = 0;
    if (Window* w = a.window(inv->window())) w->size(width, height);
    inv->resolve(json{{"width", width}, {"height", height}});
  });
  add("plugin:app|exit", [](App& a, const InvocationPtr& inv) {
    const json& code = inv->args().contains("code") ? inv->args()["code"] : json(0);
    // A missing code counts as 0, while 1.5, "1" or an explicit null is refused.
    if (!code.is_number_integer()) {
      inv->reject("invalid args `code` for command `exit`: expected an integer");
      return;
    }
    // Answered first: the page is about to leave, and the exit steps then run as for the tray's Quit.
    inv->resolve(nullptr);
    a.exit(code.get<int>());
  });
  // The handlers outlive `facts`, which is only a reference here, so this row and those below
  // capture copies of the fields they need.
  add("plugin:app|version", [v = facts.version](App&, const InvocationPtr& inv) { inv->resolve(v); });
  add("plugin:app|name", [n = facts.product_name](App&, const InvocationPtr& inv) { inv->resolve(n); });
  add("plugin:app|identifier", [id = facts.identifier](App&, const InvocationPtr& inv) { inv->resolve(id); });
  add("plugin:opener|open_url", [allowed = facts.url_allowed](App&, const InvocationPtr& inv) {
    const std::string url = arg_string(inv, "url");
    // With no url_allowed function set, no URL is opened.
    if (!allowed || !allowed(url)) {
      inv->reject("Not allowed to open url " + url);
      return;
    }
    auto r = open_url_with_desktop(url);
    if (r)
      inv->resolve(nullptr);
    else
      inv->reject(r.err());
  });
  // Notifications are permitted exactly when the desktop has a notification service: there is
  // nothing to ask the user for, and without a service nothing could be shown.
  add("plugin:notification|is_permission_granted",
      [](App&, const InvocationPtr& inv) { notifications_available([inv](bool ok) { inv->resolve(ok); }); });
  // Asks the user nothing: the answer is the same check as in permission_state. The callback's
  // copy of `inv` keeps the call alive; if the last copy went first, the call's destructor would
  // reject it.
  add("plugin:notification|request_permission", [](App&, const InvocationPtr& inv) {
    notifications_available([inv](bool ok) { inv->resolve(ok ? "granted" : "denied"); });
  });
  add("plugin:notification|permission_state", [](App&, const InvocationPtr& inv) {
    notifications_available([inv](bool ok) { inv->resolve(ok ? "granted" : "denied"); });
  });
  // With an `action`, clicking the notification brings the calling window forward and hands the
  // action back to its page as the event korvi-notification-action.
  add("plugin:notification|notify", [n = facts.product_name](App& a, const InvocationPtr& inv) {
    // An empty error text stands for success.
    auto answer = [inv](const std::string& err) {
      if (err.empty())
        inv->resolve(nullptr);
      else
        inv->reject(err);
    };
    const json action = inv->args().value("action", json(nullptr));
    // Anything but an object, a missing action included, sends a notification without a click
    // handler.
    if (!action.is_object()) {
      send_notification(n, arg_string(inv, "title"), arg_string(inv, "body"), answer);
      return;
    }
    send_notification(n, arg_string(inv, "title"), arg_string(inv, "body"), answer,
                      [app = &a, label = inv->window(), action] { open_notification_action(*app, label, action); });
  });
  // The autostart entry is worked out from the product name on each call, so the three commands
  // below always mean the same one.
  auto entry = [n = facts.product_name](App&) { return autostart_entry(n); };
  add("plugin:autostart|is_enabled",
      [entry](App& a, const InvocationPtr& inv) { inv->resolve(autostart_is_enabled(entry(a))); });
  add("plugin:autostart|enable", [entry, n = facts.product_name](App& a, const InvocationPtr& inv) {
    // What gets registered is the path of the executable running now.
    auto r = autostart_enable(entry(a), n, a.executable_path());
    if (r)
      inv->resolve(nullptr);
    else
      inv->reject(r.err());
  });
  add("plugin:autostart|disable", [entry](App& a, const InvocationPtr& inv) {
    auto r = autostart_disable(entry(a));
    if (r)
      inv->resolve(nullptr);
    else
      inv->reject(r.err());
  });
  return rows;
}

}  // namespace korvi::fw
