#pragma once
// Desktop notifications through the session bus's org.freedesktop.Notifications service.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace korvi::fw {

// Whether a notification service runs on (or can be started by) the session bus. Main thread;
// answers asynchronously.
void notifications_available(std::function<void(bool)> done);

// Sends one notification; `body` is plain text (markup characters are escaped, since bodies can
// carry outside text such as mail subjects). Answers with an error text or empty on success.
void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::string error)> done);

// The same with a default action: clicking the notification runs `on_default` on the main loop
// (once; a notification closed unclicked forgets it).
void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::string error)> done, std::function<void()> on_default);

// Default actions of the notifications still shown, by the id the service gave each. The service
// reports clicks as ActionInvoked(id, key) and dismissals as NotificationClosed(id, reason).
class NotificationActions {
 public:
  void remember(uint32_t id, std::function<void()> on_default);
  // Runs and forgets the default action of `id` when `key` is "default"; true when one ran.
  bool invoked(uint32_t id, const std::string& key);
  void closed(uint32_t id);

 private:
  std::map<uint32_t, std::function<void()>> pending_;
};

// Escapes the characters the notification markup would interpret.
std::string notification_plain_text(const std::string& text);

}  // namespace korvi::fw
