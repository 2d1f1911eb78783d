#pragma once
// The insides of App shared by its parts: the application's state, the answer path of a call and
// the helpers each part lends the others. Only the framework's own files include this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app.hpp"
#include "command.hpp"
#include "pool.hpp"

namespace korvi::fw {

struct Invocation::Responder {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  // A call that came as request text is answered with reply text carrying its id, which the
  // page parses once and routes; a call that came as an object gets the envelope as an object.
  bool as_text = false;
  json id;
  std::mutex mu;
  bool answered = false;

  ~Responder() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
  }

  // The page-side wrapper turns the envelope into a resolve or a reject with exactly `value`.
  // Any thread: on the main loop the answer leaves at once, elsewhere it is handed to the loop.
  void answer(bool ok, json value, const std::shared_ptr<Responder>& self) {
    {
      std::lock_guard lk(mu);
      if (answered) return;
      answered = true;
    }
    json envelope =
        ok ? json{{"ok", true}, {"value", std::move(value)}} : json{{"ok", false}, {"error", std::move(value)}};
    // Text from the system (a file name, an error) may hold bytes that are not UTF-8.
    std::string text = (as_text ? json{{"id", id}, {"reply", std::move(envelope)}} : envelope)
                           .dump(-1, ' ', false, json::error_handler_t::replace);
    if (g_main_context_is_owner(g_main_context_default())) {
      send(text);
      return;
    }
    post_main([self, text = std::move(text)] { self->send(text); });
  }

 private:
  void send(const std::string& text) {
    JSCValue* v = as_text ? jsc_value_new_string(js, text.c_str()) : jsc_value_new_from_json(js, text.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
};

class GtkWebWindow;

struct App::impl {
  App* self = nullptr;
  AppOptions options;
  GtkApplication* gapp = nullptr;
  WebKitWebContext* web = nullptr;
  std::map<std::string, std::unique_ptr<GtkWebWindow>> windows;
  CommandGate gate;
  std::vector<std::function<bool(App&, Window&)>> close_handlers;
  std::function<result<void>(App&)> setup;
  std::function<void(App&, const std::vector<std::string>&)> open_urls;
  std::function<void(App&, RunEvent)> run_handler;
  std::map<std::string, Command> commands;
  std::vector<std::pair<std::string, std::string>> page_scripts;  // window label, source
  std::vector<std::string> launch_urls;
  std::vector<std::string> cli_links;
  std::vector<std::uint8_t> icon_png;
  bool started = false;
  bool exit_requested = false;
  bool shutting_down = false;
  bool automation = false;
  int exit_code = 0;
  std::string policy;

  void start();
  void create_window(const WindowConfig& cfg);
  void handle_message(GtkWebWindow& w, JSCValue* value, WebKitScriptMessageReply* reply);
  void request_exit(int code);
  void window_destroyed(const std::string& label);
  void leave_pages(const std::vector<GtkWebWindow*>& leaving, std::function<void()> done);
};

// The command bridge and the window's page: bridge.cpp.
void install_bridge(WebKitUserContentManager* ucm, const std::string& origin);
void install_page_script(WebKitUserContentManager* ucm, const std::string& origin, const std::string& source);
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer main_window);

// The application's pages from the asset table: page_scheme.cpp.
void serve_scheme(WebKitURISchemeRequest* request, gpointer data);

// The application icon for every window: windows.cpp.
void set_default_icon(const std::vector<std::uint8_t>& png);

}  // namespace korvi::fw
