/*
 * Runs the desktop application around a GTK main loop: it collects commands, handlers and options,
 * then creates the web context and windows when the application is first activated or opened with
 * links. Registration has to come before run(), because start-up reads the stored handlers once.
 * Normal exits go through one request that lets the pages leave before the loop ends, while
 * restart and fatal errors end the process at once. A second process hands its links to the
 * running instance and doesn't start windows itself.
 */
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "child_process.hpp"
#include "downloads.hpp"
#include "gobject_ptr.hpp"
#include "log.hpp"
#include "web_window.hpp"

namespace korvi::fw {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

App::App(AppOptions options) : p_(std::make_unique<impl>()) {
  p_->self = this;
  // The policy is copied first; after the move in the next line options no longer holds it
  // reliably.
  p_->policy = options.policy;
  p_->options = std::move(options);
}

App::~App() = default;

void App::add_commands(const std::vector<Command>& rows) {
  // A later row with the same name replaces the earlier one.
  for (const auto& c : rows) p_->commands.insert_or_assign(c.name, c);
}
void App::set_command_gate(CommandGate gate) { p_->gate = std::move(gate); }
void App::on_window_close(std::function<bool(App&, Window&)> h) { p_->close_handlers.push_back(std::move(h)); }
void App::set_setup(std::function<result<void>(App&)> h) { p_->setup = std::move(h); }
void App::add_page_script(const std::string& window_label, std::string source) {
  p_->page_scripts.emplace_back(window_label, std::move(source));
}
void App::on_open_urls(std::function<void(App&, const std::vector<std::string>&)> h) { p_->open_urls = std::move(h); }
void App::set_icon(std::span<const std::uint8_t> png) { p_->icon_png.assign(png.begin(), png.end()); }

std::string App::origin() const { return p_->options.page_scheme + "://localhost"; }

std::string App::executable_path() const {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  // A failed read gives an empty string, which resource_dir_of then turns into an error because it
  // isn't an absolute path.
  return ec ? std::string() : p.string();
}

result<std::string> resource_dir_of(const std::string& exe) {
  fs::path path(exe);
  if (!path.is_absolute() || !path.has_filename()) return error{"the program's own path can't be read"};
  fs::path dir = path.parent_path();
  // In a bundle, "/X.app/Contents/MacOS/prog" gives "/X.app/Contents/Resources". Elsewhere the
  // resources are expected beside the executable.
  if (dir.filename() == "MacOS" && dir.parent_path().filename() == "Contents")
    return (dir.parent_path() / "Resources").string();
  return dir.string();
}

result<std::string> App::resource_dir() const { return resource_dir_of(executable_path()); }

result<std::string> App::app_data_dir() const {
  std::string base = env_or("XDG_DATA_HOME", "");
  // A relative XDG_DATA_HOME is ignored like an empty one, so the result doesn't depend on the
  // working directory.
  if (base.empty() || base[0] != '/') {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return error{"neither XDG_DATA_HOME nor HOME is set"};
    base = std::string(home) + "/.local/share";
  }
  return (fs::path(base) / p_->options.identifier).string();
}

void App::emit(const std::string& event, const json& payload) {
  json detail = {{"event", event}, {"payload", payload}};
  // The script text is finished before posting; the window map is touched only inside the posted
  // function. The payload goes in as dumped JSON, which the page reads as an object literal.
  post_main(
      [this, script = "window.dispatchEvent(new CustomEvent('korvi-native-event',{detail:" + detail.dump() + "}))"] {
        for (auto& [label, w] : p_->windows) w->eval(script);
      });
}

void App::set_launch_args(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.find("://") != std::string::npos) p_->cli_links.push_back(a);
  }
}

// Hands the links over and leaves the list empty, so a second call returns nothing.
std::vector<std::string> App::take_launch_urls() { return std::exchange(p_->launch_urls, {}); }

void App::fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and needn't flush streams, hence the explicit flush
  // before it.
  std::_Exit(1);
}

void App::exit(int code) { p_->request_exit(code); }

void App::impl::request_exit(int code) {
  // The first request wins: later ones neither change the exit code nor make the pages leave
  // again.
  if (exit_requested) return;
  exit_requested = true;
  exit_code = code;
  // The pages leave while the backend still runs; then the exit steps stop it.
  std::vector<GtkWebWindow*> leaving;
  for (auto& [label, w] : windows) leaving.push_back(w.get());
  leave_pages(leaving, [this] {
    // The handler runs while the loop is still alive; RunEvent::exit follows from run() once the
    // loop has ended.
    if (run_handler) run_handler(*self, RunEvent::exit_requested);
    g_application_quit(G_APPLICATION(gapp));
  });
}

// While this process owns the name, a new one would become a remote instance and pass its
// activation here. The call waits for the reply, at most 2000 ms, and does nothing without a bus
// connection.
void App::release_instance_name() {
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(p_->gapp))) {
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", p_->options.identifier.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
}

// The name must be released before the new process starts. This process then ends without the exit
// events, even if the start failed.
void App::restart() {
  release_instance_name();
  if (auto started = start_detached(executable_path()); !started)
    log_line("could not start the new instance: " + started.err());
  std::fflush(stderr);
  std::_Exit(0);
}

void App::impl::start() {
  // Set before any work, so an activation arriving later is treated as a reopen and doesn't build
  // the windows twice.
  if (started) return;
  started = true;
  // Web storage (the session token) must survive restarts, so the webview's data lives in the
  // application's data directory rather than a throwaway one.
  auto data = self->app_data_dir();
  std::string base = data ? *data + "/webview" : std::string();
  std::string cache =
      env_or("XDG_CACHE_HOME", std::string(env_or("HOME", "/tmp")) + "/.cache") + "/" + options.identifier + "/webview";
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", base.empty() ? nullptr : base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web = webkit_web_context_new_with_website_data_manager(dm);
  // The web context keeps its own reference to the data manager, so ours can go.
  g_object_unref(dm);
  // Must precede create_window, since the windows' pages are loaded through this scheme.
  webkit_web_context_register_uri_scheme(web, options.page_scheme.c_str(), serve_scheme, this, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(sec, options.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, options.page_scheme.c_str());
  handle_downloads(web, options.on_download);

  // WebDriver tests of the real window: only when the test run asks for it.
  automation = std::getenv("KORVI_ALLOW_AUTOMATION") != nullptr;
  if (automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer d) {
                       auto* p = static_cast<App::impl*>(d);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, p->options.product_name.c_str());
                       webkit_application_info_set_version(info, p->options.version_major, p->options.version_minor,
                                                           p->options.version_patch);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* p = static_cast<App::impl*>(d);
                                          Window* w = p->self->window("main");
                                          return w ? WEBKIT_WEB_VIEW(w->native_webview()) : nullptr;
                                        }),
                                        p);
                     }),
                     this);
  }
  set_default_icon(icon_png);
  // The windows exist before the ready event and setup run, so both can look them up.
  for (const auto& w : options.windows) create_window(w);
  if (run_handler) run_handler(*self, RunEvent::ready);
  if (setup) {
    auto r = setup(*self);
    if (!r) App::fatal("error while running setup: " + r.err());
  }
}

int App::run(std::function<void(App&, RunEvent)> handler) {
  p_->run_handler = std::move(handler);
  // Without a display GTK would print its own warning and exit; say what failed instead.
  if (!gtk_init_check(nullptr, nullptr)) {
    // Only used to name the display in the message; Wayland's variable is preferred, then X11's.
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    App::fatal(std::string("error while building Korvi desktop application: cannot open display ") +
               (display && *display ? display : "(none set)"));
  }
  // With this flag, links on the command line arrive through "open" instead of "activate", so
  // either signal may be the one that starts the application.
  p_->gapp = gtk_application_new(p_->options.identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(p_->gapp, "activate", G_CALLBACK(+[](GApplication*, gpointer d) {
                     auto* p = static_cast<App::impl*>(d);
                     if (!p->started) {
                       p->start();
                     } else if (p->run_handler) {
                       p->run_handler(*p->self, RunEvent::reopen);
                     }
                   }),
                   p_.get());
  g_signal_connect(p_->gapp, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar*, gpointer d) {
                     auto* p = static_cast<App::impl*>(d);
                     std::vector<std::string> urls;
                     for (gint i = 0; i < n; ++i) urls.emplace_back(gchar_ptr(g_file_get_uri(files[i])).get());
                     if (!p->started) {
                       // Stored before start() so that setup can already collect the links with
                       // take_launch_urls.
                       p->launch_urls = urls;
                       p->start();
                     } else if (p->open_urls) {
                       p->open_urls(*p->self, urls);
                     }
                   }),
                   p_.get());
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        sig,
        +[](gpointer d) -> gboolean {
          // GLib calls this from the main loop, not from the signal handler itself, so it may do
          // ordinary work. Staying installed means a repeated signal doesn't kill the process
          // while the pages are leaving.
          static_cast<App::impl*>(d)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        p_.get());

  // argv points into this string and into cli_links, so both must stay unchanged until
  // g_application_run returns.
  std::string exe = executable_path();
  std::vector<char*> argv{exe.data()};
  // Only links are taken from the command line (the desktop entry passes the opened URL).
  for (auto& l : p_->cli_links) argv.push_back(l.data());
  argv.push_back(nullptr);
  // The closing null isn't counted: with one link the vector has three entries and argc is 2.
  g_application_run(G_APPLICATION(p_->gapp), int(argv.size() - 1), argv.data());
  // A second start only hands its arguments to the running instance: the exit steps (which stop
  // the backend) belong to the instance that started it.
  if (p_->started && p_->run_handler) p_->run_handler(*this, RunEvent::exit);
  p_->shutting_down = true;
  // The windows are destroyed while the GTK application still exists; its reference is dropped
  // afterwards.
  p_->windows.clear();
  g_object_unref(p_->gapp);
  return p_->exit_code;
}

}  // namespace korvi::fw
