#pragma once
// The framework's own commands that pages may call (as far as the capability table allows):
// events, window theme and queries, app information, the URL opener and open at login.
#include <functional>
#include <string>

#include "app.hpp"
#include "command.hpp"

namespace korvi::fw {

// What the framework's commands tell a page about the application, and which URLs the opener
// may hand to the desktop.
struct AppFacts {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::function<bool(const std::string& url)> url_allowed;
};

// The rows of the framework's commands; each is gated by the capability table.
Commands framework_commands(const AppFacts& facts);

// A clicked notification's action: brings `window` forward and hands `action` to the pages as the
// event korvi-notification-action. Main thread.
void open_notification_action(App& app, const std::string& window, const json& action);

// Starts the desktop's opener for a URL the opener scope allows, with an argument vector.
result<void> open_url_with_desktop(const std::string& url);

}  // namespace korvi::fw
