#pragma once
// Desktop notifications through the session bus's org.freedesktop.Notifications service.
#include <functional>
#include <string>

namespace korvi::fw {

// Whether a notification service runs on (or can be started by) the session bus. Main thread;
// answers asynchronously.
void notifications_available(std::function<void(bool)> done);

// Sends one notification; `body` is plain text (markup characters are escaped, since bodies can
// carry outside text such as mail subjects). Answers with an error text or empty on success.
void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::string error)> done);

// Escapes the characters the notification markup would interpret.
std::string notification_plain_text(const std::string& text);

}  // namespace korvi::fw
