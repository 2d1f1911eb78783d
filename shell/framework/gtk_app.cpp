/*
 * Runs the application: one GTK application, one WebKit context and a labelled set of web windows.
 * run() waits for the first activation, and start() then sets up the context and page scheme,
 * creates the windows and calls the setup step. Page calls arrive through the script bridge, pass
 * the gate and argument check, and reach a command, whose answer goes back on the main loop.
 * Closing and exiting both lead through leave_pages, so that pages can finish their last work
 * before their windows or the backend go.
 */
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include "../context/assets.hpp"
#include "../context/config.hpp"
#include "app.hpp"
#include "child_process.hpp"
#include "command.hpp"
#include "gobject_ptr.hpp"
#include "log.hpp"
#include "pool.hpp"
#include "webkit_context_menu.hpp"

namespace korvi::fw {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Invocation

struct Invocation::Responder {
  // Both are references owned by this object, taken in handle_message, so an answer can be given
  // long after the signal that brought the call has returned.
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  std::mutex mu;
  // Guarded by `mu`, as a handler may answer from another thread while the main one does too.
  bool answered = false;

  ~Responder() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
  }

  // The page-side wrapper turns the envelope into a resolve or a reject with exactly `value`.
  void answer(bool ok, json value, const std::shared_ptr<Responder>& self) {
    {
      std::lock_guard lk(mu);
      // The first answer counts and later ones are dropped. This is what lets the destructor of
      // Invocation reject without asking whether the call was answered.
      if (answered) return;
      answered = true;
    }
    json envelope = ok ? json{{"ok", true}, {"value", std::move(value)}} : json{{"ok", false}, {"error", std::move(value)}};
    // WebKit and its script values belong to the main thread, so only text crosses over:
    // resolve(5) travels as {"ok":true,"value":5}. The captured `self` keeps the reply and the
    // context alive until then.
    post_main([self, text = envelope.dump()] {
      JSCValue* v = jsc_value_new_from_json(self->js, text.c_str());
      webkit_script_message_reply_return_value(self->reply, v);
      g_object_unref(v);
    });
  }
};

Invocation::Invocation(std::string cmd, json args, std::string window, bool local_origin, std::shared_ptr<Responder> r)
    : cmd_(std::move(cmd)), args_(std::move(args)), window_(std::move(window)), local_origin_(local_origin),
      responder_(std::move(r)) {}

// Runs when the last holder lets go of the call. A handler that answers later must therefore keep
// its pointer, or the page gets a rejection with null.
Invocation::~Invocation() {
  // A call nobody answered must not leave the page's promise pending forever.
  if (responder_) responder_->answer(false, nullptr, responder_);
}

void Invocation::resolve(json value) { responder_->answer(true, std::move(value), responder_); }
void Invocation::reject(json value) { responder_->answer(false, std::move(value), responder_); }

// ---------------------------------------------------------------------------------------------
// The command bridge
//
// The message handler lives in a script world of its own, and the script that relays between the
// page and that world is injected into the top frame of our own origin only. Frames inside the
// page (sandbox previews, backend pages) therefore have no way to reach native commands: they
// see neither the handler nor the relay, and cannot dispatch events on the top window of
// another origin.

namespace {

// The message handler and the relay script must be registered under this same world name, or the
// script would not find the handler.
constexpr char kBridgeWorld[] = "korvi-bridge";

// Runs in the bridge world. The page pings (a cancelable event the relay cancels) to learn that
// it runs in the shell, and asks with a JSON string detail; replies come back the same way.
constexpr char kBridgeScript[] = R"JS((() => {
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvi;
  if (!h || window.top !== window) return;
  window.addEventListener('korvi-ping', (e) => e.preventDefault());
  window.addEventListener('korvi-invoke', (e) => {
    let req;
    try { req = JSON.parse(e.detail); } catch (_) { return; }
    if (!req || typeof req.cmd !== 'string') return;
    const answer = (reply) => window.dispatchEvent(
      new CustomEvent('korvi-reply', { detail: JSON.stringify({ id: req.id, reply }) }));
    Promise.resolve()
      .then(() => h.postMessage({ cmd: req.cmd, args: req.args || {} }))
      .then(answer, (err) => answer({ ok: false, error: String(err && err.message || err) }));
  });
})();)JS";

// Has to run before the view loads its page, since the script is injected when a document starts.
// The list restricts it to addresses under our origin.
void install_bridge(WebKitUserContentManager* ucm, const std::string& origin) {
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "korvi", kBridgeWorld);
  const std::string allow = origin + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
      allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  // The manager holds its own reference to the script.
  webkit_user_script_unref(script);
}

// Unlike the relay, this script runs in the page's own world: it shares the page's globals and
// does not see the native message handler.
void install_page_script(WebKitUserContentManager* ucm, const std::string& origin, const std::string& source) {
  const std::string allow = origin + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// The main window hears the microphone for Talk; no other window of ours has a use for it, and
// no page asks for a camera. KORVI_DENY_MICROPHONE refuses it as a user's system would (it also
// lets tests walk the refused path).
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer main_window) {
  // The signal's data pointer carries a plain 1 or 0, packed when the view was created, and points
  // to nothing.
  const bool is_main = GPOINTER_TO_INT(main_window) != 0;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // All three kinds are tested, because one request can ask for several devices at once:
    // microphone with camera, or with the screen, is refused as a whole.
    const bool audio_only = webkit_user_media_permission_is_for_audio_device(media) &&
                            !webkit_user_media_permission_is_for_video_device(media) &&
                            !webkit_user_media_permission_is_for_display_device(media);
    // Being set is enough: an empty value or "0" refuses as well.
    const bool refused = std::getenv("KORVI_DENY_MICROPHONE") != nullptr;
    if (is_main && audio_only && !refused) {
      webkit_permission_request_allow(request);
    } else {
      log_line(std::string("refused a media capture request") + (refused ? " (KORVI_DENY_MICROPHONE is set)" : ""));
      webkit_permission_request_deny(request);
    }
    // TRUE tells WebKit that the request has been decided here, so its default handling does not
    // follow.
    return TRUE;
  }
  // Device names let the page tell headphones from speakers and offer the microphone choice.
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    if (is_main) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
  }
  // Whatever is not named above, such as a request for the location, is refused for each window,
  // the main one included.
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Windows

class GtkWebWindow;

// The state behind App. Signal handlers, posted callbacks and windows hold its plain address, so
// it has to outlive the main loop and everything queued on it.
struct App::impl {
  App* self = nullptr;
  const context::AppContext* ctx = nullptr;
  GtkApplication* gapp = nullptr;
  WebKitWebContext* web = nullptr;
  // Owns the windows. Taking an entry out destroys its GTK window, so this must not happen inside
  // one of that window's own signals.
  std::map<std::string, std::unique_ptr<GtkWebWindow>> windows;
  CommandGate gate;
  std::vector<std::function<bool(App&, Window&)>> close_handlers;
  std::function<result<void>(App&)> setup;
  std::function<void(App&, const std::vector<std::string>&)> open_urls;
  std::function<void(App&, RunEvent)> run_handler;
  std::map<std::string, Command> commands;
  std::vector<std::pair<std::string, std::string>> page_scripts;  // window label, source
  // Filled only when the application was started by opening a link; take_launch_urls hands them
  // out once.
  std::vector<std::string> launch_urls;
  std::vector<std::string> cli_links;
  std::vector<std::uint8_t> icon_png;
  bool started = false;
  // Set once by request_exit and not cleared: there is no way back from an exit that has begun.
  bool exit_requested = false;
  // Set when run() takes the windows down, so that their going is not mistaken for the user
  // closing the last one.
  bool shutting_down = false;
  bool automation = false;
  int exit_code = 0;
  std::string policy;

  void start();
  void create_window(const context::WindowConfig& cfg);
  void handle_message(GtkWebWindow& w, JSCValue* value, WebKitScriptMessageReply* reply);
  void request_exit(int code);
  void window_destroyed(const std::string& label);
  void leave_pages(const std::vector<GtkWebWindow*>& leaving, std::function<void()> done);
};

// One window with one web view. The constructor's order matters: scripts and message handler go
// into the content manager before the view is made from it, and the signals are connected before
// the first load, so the page can't run ahead of them. Signals get the plain `this`, which is why
// the destructor destroys the GTK window while the members still exist.
class GtkWebWindow : public Window {
 public:
  GtkWebWindow(App::impl& app, const context::WindowConfig& cfg)
      : app_(app), label_(cfg.label), counts_for_exit_(cfg.counts_for_exit) {
    // GTK counts an application window among those that keep the main loop running; a plain
    // toplevel does not hold it.
    win_ = cfg.in_application ? GTK_WINDOW(gtk_application_window_new(app.gapp))
                              : GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (cfg.transparent) {
      // An RGBA visual gives real transparency under a compositing manager.
      GdkScreen* screen = gtk_window_get_screen(win_);
      // The screen may have no such visual, and then the default one stays. A visual can only be
      // chosen before the window is realized.
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win_), rgba);
      gtk_widget_set_app_paintable(GTK_WIDGET(win_), TRUE);
    }
    gtk_window_set_keep_above(win_, cfg.always_on_top);
    gtk_window_set_skip_taskbar_hint(win_, cfg.skip_taskbar);
    gtk_window_set_skip_pager_hint(win_, cfg.skip_taskbar);
    gtk_window_set_accept_focus(win_, cfg.accept_focus);
    gtk_window_set_focus_on_map(win_, cfg.accept_focus);
    // A negative coordinate leaves the placing to the window manager: x = -1 with y = 40 moves
    // nothing, while 0, 0 is the top left corner.
    if (cfg.x >= 0 && cfg.y >= 0) gtk_window_move(win_, cfg.x, cfg.y);
    gtk_window_set_title(win_, cfg.title.c_str());
    gtk_window_set_default_size(win_, cfg.width, cfg.height);
    GdkGeometry geo{};
    geo.min_width = cfg.min_width;
    geo.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(win_, nullptr, &geo, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(win_, cfg.resizable);
    gtk_window_set_decorated(win_, cfg.decorations);
    gtk_window_set_deletable(win_, cfg.closable);

    // This reference is kept until the destructor; the view takes its own.
    ucm_ = webkit_user_content_manager_new();
    install_bridge(ucm_, app.self->origin());
    for (const auto& [label, source] : app.page_scripts)
      if (label == cfg.label) install_page_script(ucm_, app.self->origin(), source);
    // The part after "::" must be the name given when the handler was registered. TRUE claims the
    // message, though the reply may follow much later.
    g_signal_connect(ucm_, "script-message-with-reply-received::korvi",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r, gpointer d) {
                       auto* w = static_cast<GtkWebWindow*>(d);
                       w->app_.handle_message(*w, v, r);
                       return TRUE;
                     }),
                     this);

    WebKitSettings* settings = webkit_settings_new();
    // As with the other KORVI_ variables read here, it is enough that the variable exists; its
    // value is not looked at.
    webkit_settings_set_enable_developer_extras(settings, cfg.devtools || std::getenv("KORVI_DEVTOOLS"));
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("KORVI_WEBVIEW_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // A swipe would otherwise walk through the history of what is a single application page.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // Under test automation the main window's view is the one the automation session drives.
    const bool automated = app.automation && cfg.label == "main";
    // Spoken replies and the sounds of Talk start without a click on the page.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    // Built with g_object_new because the context, content manager, policies and automation flag
    // can only be given at construction.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web, "user-content-manager", ucm_,
                                         "settings", settings, "website-policies", policies,
                                         "is-controlled-by-automation", automated, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);
    // Packs the answer to "is this the main window" into the data pointer for
    // on_permission_request.
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request),
                     GINT_TO_POINTER(cfg.label == "main" ? 1 : 0));
    restrict_context_menu(view_);
    // The page has a dark default; avoid a white flash before it paints, from the view and from
    // the window around it.
    GdkRGBA bg = cfg.transparent ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{0.043, 0.071, 0.125, 1.0};
    webkit_web_view_set_background_color(view_, &bg);
    if (!cfg.transparent) {
      GtkCssProvider* css = gtk_css_provider_new();
      // The same colour as `bg` above, so change both together: 0x0b is 11, and 11 / 255 is 0.043;
      // 0x12 gives 0.071 and 0x20 gives 0.125.
      gtk_css_provider_load_from_data(css, "window { background-color: #0b1220; }", -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(win_)), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
    }
    // The container takes over the view's floating reference, so from here the view is destroyed
    // together with the window.
    gtk_container_add(GTK_CONTAINER(win_), GTK_WIDGET(view_));

    g_signal_connect(win_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                       auto* w = static_cast<GtkWebWindow*>(d);
                       // The handlers are asked in the order they were added, and the first that
                       // returns true keeps the window open; the rest are then not asked.
                       for (auto& h : w->app_.close_handlers)
                         if (h(*w->app_.self, *w)) return TRUE;
                       // The window goes once its page has left, so that what the page does on
                       // leaving still reaches the backend; a closing window is hidden meanwhile.
                       if (w->leaving_) return TRUE;
                       gtk_widget_hide(GTK_WIDGET(w->win_));
                       // Captures the label and looks the window up again, because up to two
                       // seconds may pass and the object `w` points to may be gone by then.
                       w->app_.leave_pages({w}, [&app = w->app_, label = w->label_] {
                         auto it = app.windows.find(label);
                         if (it != app.windows.end() && !it->second->destroyed_)
                           gtk_widget_destroy(GTK_WIDGET(it->second->win_));
                       });
                       // FALSE would let GTK destroy the window at once, before the page has left.
                       return TRUE;
                     }),
                     this);
    g_signal_connect(win_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                       auto* w = static_cast<GtkWebWindow*>(d);
                       // From here win_ must not be destroyed again; the destructor and leave_page
                       // both look at this flag.
                       w->destroyed_ = true;
                       // Only a close from outside needs the map updated; our own destructor
                       // is already removing the entry.
                       if (!w->owner_destroying_) w->app_.window_destroyed(w->label_);
                     }),
                     this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::on_decide_policy), this);
    if (std::getenv("KORVI_WEBVIEW_CONSOLE")) {
      // With the page's console on, also say when each window's page has loaded (start-up timing).
      g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
                         if (e == WEBKIT_LOAD_FINISHED)
                           log_line("page loaded in " + static_cast<GtkWebWindow*>(d)->label_ + ": " +
                                    webkit_web_view_get_uri(v));
                       }),
                       this);
    }

    const std::string url = app.self->origin() + "/" + cfg.url;
    webkit_web_view_load_uri(view_, url.c_str());
    // In a window that starts hidden the view is shown all the same, because show() later makes
    // only the window itself visible.
    if (cfg.visible) gtk_widget_show_all(GTK_WIDGET(win_));
    else gtk_widget_show(GTK_WIDGET(view_));
    if (cfg.click_through) {
      // An empty input region lets every click reach the windows below.
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(GTK_WIDGET(win_), empty);
      cairo_region_destroy(empty);
    }
  }

  bool counts_for_exit() const { return counts_for_exit_; }

  ~GtkWebWindow() override {
    // Still set only when the window goes before the blank page has loaded. The stored callback is
    // then dropped without a call, and the two second timer in leave_pages finishes the wait.
    if (left_handler_) {
      // The view is held while it leaves; once destroyed with its window it has no handlers left.
      if (g_signal_handler_is_connected(view_, left_handler_)) g_signal_handler_disconnect(view_, left_handler_);
      g_object_unref(view_);
    }
    // Must come before the destroy call, whose "destroy" signal runs at once and would otherwise
    // report this window as closed from outside.
    owner_destroying_ = true;
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(win_));
    g_object_unref(ucm_);
  }

  const std::string& label() const override { return label_; }
  void show() override { gtk_widget_show(GTK_WIDGET(win_)); }
  void hide() override { gtk_widget_hide(GTK_WIDGET(win_)); }
  void unminimize() override { gtk_window_deiconify(win_); }
  // Presenting also shows a hidden window and restores a minimized one, besides asking for the
  // focus.
  void focus() override { gtk_window_present(win_); }
  bool visible() const override { return gtk_widget_get_visible(GTK_WIDGET(win_)); }
  std::string title() const override {
    const char* t = gtk_window_get_title(win_);
    return t ? t : "";
  }
  // GTK keeps this setting for a whole screen, so it affects the other windows there too, while
  // theme_ remembers the choice for this window alone. An empty theme removes the override.
  void set_theme(const std::string& theme) override {
    theme_ = theme;
    GtkSettings* s = gtk_widget_get_settings(GTK_WIDGET(win_));
    if (theme.empty())
      gtk_settings_reset_property(s, "gtk-application-prefer-dark-theme");
    else
      g_object_set(s, "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
  }
  std::string theme() const override {
    // A theme set for this window wins; without one, the answer follows the GTK setting.
    if (!theme_.empty()) return theme_;
    gboolean dark = FALSE;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(win_)), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark ? "dark" : "light";
  }
  void eval(const std::string& script) override {
    // The script runs later in the page and nobody waits for it: with no callback given, neither
    // its result nor an error comes back. The -1 means the text ends at its null byte.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void size(int& w, int& h) const override { gtk_window_get_size(win_, &w, &h); }
  void* native_window() const override { return win_; }
  void* native_webview() const override { return view_; }

  std::string page_uri() const {
    const char* u = webkit_web_view_get_uri(view_);
    // WebKit has no address to give before the first load; callers then see an empty text, which
    // counts as not local.
    return u ? u : "";
  }

  // Navigates the page to a blank one: leaving runs the page's pagehide handlers (a private chat
  // is erased by a keep-alive request sent there), which destroying the view or the process does
  // not. `left` runs once the blank page has loaded; false when there is no page to leave.
  bool leave_page(std::function<void()> left) {
    // On false `left` is not kept and will not be called, so the caller must not count on it.
    if (leaving_ || destroyed_ || page_uri().empty() || page_uri() == kBlank) return false;
    // Has to be set before the load below, as on_decide_policy lets the blank page through only
    // while the window is leaving.
    leaving_ = true;
    on_left_ = std::move(left);
    // The window may be destroyed during the wait. This reference keeps the view valid until the
    // handler or the destructor gives it back.
    g_object_ref(view_);
    left_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
                                       auto* w = static_cast<GtkWebWindow*>(d);
                                       const char* uri = webkit_web_view_get_uri(v);
                                       // Earlier stages of the load, and a late finish of the page
                                       // being left, also arrive here and must not count as having
                                       // left.
                                       if (e != WEBKIT_LOAD_FINISHED || g_strcmp0(uri, kBlank) != 0) return;
                                       // The id is set to 0 in the same step, which tells the
                                       // destructor that handler and reference are already dealt
                                       // with.
                                       g_signal_handler_disconnect(v, std::exchange(w->left_handler_, 0));
                                       g_object_unref(v);
                                       // The callback is moved out before it runs and `w` is not
                                       // touched afterwards, so it may start the destruction of
                                       // this window.
                                       if (auto f = std::exchange(w->on_left_, nullptr)) f();
                                     }),
                                     this);
    webkit_web_view_load_uri(view_, kBlank);
    return true;
  }

  static constexpr const char* kBlank = "about:blank";

 private:
  // Navigation of the main frame stays inside the application; anything else opens nowhere.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer d) {
    auto* w = static_cast<GtkWebWindow*>(d);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
      const std::string origin = w->app_.self->origin();
      // The one address outside the origin that is let through, and only after leave_page has
      // asked for it.
      const bool leaving = w->leaving_ && g_strcmp0(uri, kBlank) == 0;
      if (uri && std::string(uri).rfind(origin, 0) != 0 && !leaving) {
        log_line(std::string("blocked navigation of the app window to ") + uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // A link or script that wants a new window gets none, even for an address of our own.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // FALSE leaves the decision to WebKit's default, which covers accepted navigations and
    // response decisions.
    return FALSE;
  }

  App::impl& app_;
  std::string label_;
  // Valid until destroyed_ is set. The window owns the view, so view_ must not be used after that
  // either, except under the extra reference taken by leave_page.
  GtkWindow* win_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  std::string theme_;
  bool destroyed_ = false;
  bool owner_destroying_ = false;
  bool counts_for_exit_ = true;
  // Stays true once set, so a second close request while the page leaves starts nothing new.
  bool leaving_ = false;
  // 0 means no wait is under way; any other value also means that an extra reference to view_ is
  // held.
  gulong left_handler_ = 0;
  std::function<void()> on_left_;
};

// ---------------------------------------------------------------------------------------------
// Page scheme

namespace {

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* p = static_cast<App::impl*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // WebKit may drop the request once this function returns. The reference is given back on the
  // main loop, on the error path as well as on the normal one.
  g_object_ref(request);
  // Decompressing the larger assets takes a while; keep it off the main loop.
  Pool::shared().submit([p, request, uri] {
    // Runs on a pool thread, so it may only read things that stay unchanged while pages are
    // served: the assets, the origin and the policy text built in the constructor.
    auto served = context::serve_asset(*p->ctx->assets, uri, p->self->origin(), p->policy);
    post_main([p, request, served = std::move(served), uri]() mutable {
      if (!served) {
        GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", uri.c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        g_object_unref(request);
        return;
      }
      // The body moves to the heap and GBytes uses it in place, without copying a large asset. The
      // vector is deleted when the last user of the bytes lets go.
      auto* body = new std::vector<std::uint8_t>(std::move(served->body));
      GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                 [](gpointer d) { delete static_cast<std::vector<std::uint8_t>*>(d); },
                                                 body);
      const gsize len = g_bytes_get_size(bytes);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      g_bytes_unref(bytes);
      WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(len));
      g_object_unref(stream);
      webkit_uri_scheme_response_set_status(resp, 200, "OK");
      webkit_uri_scheme_response_set_content_type(resp, served->content_type.c_str());
      SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(h, "Content-Type", served->content_type.c_str());
      soup_message_headers_append(h, "Access-Control-Allow-Origin", p->self->origin().c_str());
      if (served->csp) soup_message_headers_append(h, "Content-Security-Policy", served->csp->c_str());
      // The response takes ownership of the headers here, which is why they are not freed below.
      webkit_uri_scheme_response_set_http_headers(resp, h);
      webkit_uri_scheme_request_finish_with_response(request, resp);
      g_object_unref(resp);
      g_object_unref(request);
    });
  });
}

// Every window shows the application icon; the desktop picks the size it needs (the title bar a
// small one, the task switcher a large one).
void set_default_icon(const std::vector<std::uint8_t>& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  // Closing the loader matters as much as writing: only then is the image complete and a cut-off
  // file noticed.
  const bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* full = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!full) {
    log_line("the application icon could not be read");
    g_object_unref(loader);
    return;
  }
  GList* icons = nullptr;
  for (int size : {16, 32, 48, 64, 128})
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER));
  // The loader owns `full`, so the list takes a reference of its own; freeing the list releases
  // each entry once.
  icons = g_list_append(icons, g_object_ref(full));
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  g_object_unref(loader);
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return v && *v ? v : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// App

App::App(const context::AppContext& ctx) : p_(std::make_unique<impl>()) {
  p_->self = this;
  // Only the address is kept, so the context must live at least as long as the App.
  p_->ctx = &ctx;
  p_->policy = context::csp_to_string(ctx.csp);
}

// Defined here, where impl and GtkWebWindow are complete types; the unique_ptr members could not
// delete them from the header.
App::~App() = default;

const context::AppContext& App::context() const { return *p_->ctx; }
void App::add_commands(const std::vector<Command>& rows) {
  // A later row with the same name replaces the earlier one, so the order of these calls decides
  // which handler answers.
  for (const auto& c : rows) p_->commands.insert_or_assign(c.name, c);
}
void App::set_command_gate(CommandGate gate) { p_->gate = std::move(gate); }
void App::on_window_close(std::function<bool(App&, Window&)> h) { p_->close_handlers.push_back(std::move(h)); }
void App::set_setup(std::function<result<void>(App&)> h) { p_->setup = std::move(h); }
// Scripts are read when a window is created; one added afterwards reaches only windows made from
// then on.
void App::add_page_script(const std::string& window_label, std::string source) {
  p_->page_scripts.emplace_back(window_label, std::move(source));
}
void App::on_open_urls(std::function<void(App&, const std::vector<std::string>&)> h) { p_->open_urls = std::move(h); }
void App::set_icon(std::span<const std::uint8_t> png) { p_->icon_png.assign(png.begin(), png.end()); }

std::string App::origin() const { return p_->ctx->page_scheme + "://localhost"; }

std::string App::executable_path() const {
  std::error_code ec;
  // The link names the running file itself, however it was started. When it can't be read the
  // result is an empty string.
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string App::resource_dir() const {
  fs::path exe = executable_path();
  fs::path dir = exe.parent_path();
  // In an application bundle, .../Contents/MacOS leads to .../Contents/Resources; in any other
  // layout the resources lie beside the executable.
  if (dir.filename() == "MacOS" && dir.parent_path().filename() == "Contents")
    return (dir.parent_path() / "Resources").string();
  return dir.string();
}

result<std::string> App::app_data_dir() const {
  std::string base = env_or("XDG_DATA_HOME", "");
  // A relative XDG_DATA_HOME is ignored like a missing one. With HOME=/home/u and the identifier
  // org.example the result is /home/u/.local/share/org.example.
  if (base.empty() || base[0] != '/') {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return error{"neither XDG_DATA_HOME nor HOME is set"};
    base = std::string(home) + "/.local/share";
  }
  return (fs::path(base) / p_->ctx->identifier).string();
}

// The pointer is borrowed from the map and ends with the window, so look it up afresh in a later
// callback and don't store it.
Window* App::window(const std::string& label) {
  auto it = p_->windows.find(label);
  return it == p_->windows.end() ? nullptr : it->second.get();
}

void App::emit(const std::string& event, const json& payload) {
  json detail = {{"event", event}, {"payload", payload}};
  // JSON text is also a valid script expression, so it is placed in the call unquoted. The windows
  // are walked when the posted step runs, so one opened in between hears the event as well.
  post_main([this, script = "window.dispatchEvent(new CustomEvent('korvi-native-event',{detail:" + detail.dump() + "}))"] {
    for (auto& [label, w] : p_->windows) w->eval(script);
  });
}

void App::set_launch_args(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.find("://") != std::string::npos) p_->cli_links.push_back(a);
  }
}

std::vector<std::string> App::take_launch_urls() { return std::exchange(p_->launch_urls, {}); }

void App::fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Ends the process on the spot: no destructors run and the run handler hears of no exit.
  std::_Exit(1);
}

void App::exit(int code) { p_->request_exit(code); }

void App::impl::request_exit(int code) {
  // The first request decides the exit code; repeated signals or a second Quit change nothing.
  if (exit_requested) return;
  exit_requested = true;
  exit_code = code;
  // The pages leave while the backend still runs; then the exit steps stop it.
  std::vector<GtkWebWindow*> leaving;
  // The windows stay in the map while their pages leave; run() destroys them after the main loop
  // has ended.
  for (auto& [label, w] : windows) leaving.push_back(w.get());
  leave_pages(leaving, [this] {
    if (run_handler) run_handler(*self, RunEvent::exit_requested);
    g_application_quit(G_APPLICATION(gapp));
  });
}

// Calls `done` once, either when each leaving page is gone or when the timer fires. With two pages
// `left` goes from 1 to 3, the call at the end makes it 2, and the pages bring it to 0. With
// nothing to leave, `done` runs before this function returns.
void App::impl::leave_pages(const std::vector<GtkWebWindow*>& leaving, std::function<void()> done) {
  struct Wait {
    std::size_t left = 1;  // one more for the loop below, so `done` cannot run inside it
    guint timer = 0;
    std::function<void()> done;
    void one_left() {
      // An empty `done` means the timer was faster; a page that leaves late then has no further
      // effect.
      if (--left != 0 || !done) return;
      // Removing the timer also frees the copy of the shared pointer that it holds.
      if (timer) g_source_remove(std::exchange(timer, 0));
      std::exchange(done, nullptr)();
    }
  };
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  // A page that never finishes leaving holds nothing up for more than two seconds.
  wait->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 2000,
      +[](gpointer d) -> gboolean {
        auto& w = **static_cast<std::shared_ptr<Wait>*>(d);
        // Returning G_SOURCE_REMOVE ends the timer, so its id is forgotten first; one_left must
        // not remove a source that no longer exists.
        w.timer = 0;
        if (auto f = std::exchange(w.done, nullptr)) f();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Wait>(wait), +[](gpointer d) { delete static_cast<std::shared_ptr<Wait>*>(d); });
  for (GtkWebWindow* w : leaving)
    if (w->leave_page([wait] { wait->one_left(); })) ++wait->left;
  // Takes back the extra one that `left` started with.
  wait->one_left();
}

void App::impl::window_destroyed(const std::string& label) {
  if (shutting_down) return;
  // The map owns the window objects; destroy it later, outside the signal emission.
  post_main([this, label] {
    // Looked up again because the entry may have been removed before this posted step runs.
    auto it = windows.find(label);
    if (it == windows.end()) return;
    windows.erase(it);
    // A window that does not count for exit can't keep the application alive: if only such windows
    // remain, closing the main one ends it with code 0.
    for (const auto& [l, w] : windows)
      if (w->counts_for_exit()) return;
    request_exit(0);
  });
}

void App::release_instance_name() {
  // Without a session bus there is no connection and so no name to give back.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(p_->gapp))) {
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "ReleaseName",
                                              g_variant_new("(s)", p_->ctx->identifier.c_str()), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    // Makes sure the request has left this process before the caller ends it.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
}

void App::restart() {
  // Must come first: while this process holds the name, the new instance would hand its launch
  // over to it and end.
  release_instance_name();
  if (auto started = start_detached(executable_path()); !started)
    log_line("could not start the new instance: " + started.err());
  std::fflush(stderr);
  // Ends at once, so the exit events are not delivered to the run handler and the pages are not
  // made to leave.
  std::_Exit(0);
}

void App::impl::handle_message(GtkWebWindow& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<Invocation::Responder>();
  responder->reply = webkit_script_message_reply_ref(reply);
  responder->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));

  // Where WebKit gives no text, "null" is parsed in its place, and broken text gives a discarded
  // value; neither is an object, so both end in the rejection below.
  json msg = json::parse(gchar_ptr(jsc_value_to_json(value, 0)).get() ?: "null", nullptr, false);
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    responder->answer(false, "malformed command call", responder);
    return;
  }
  json args = msg.value("args", json::object());
  if (!args.is_object()) args = json::object();
  const std::string cmd = msg["cmd"].get<std::string>();
  const std::string uri = w.page_uri();
  const bool local = uri.rfind(self->origin() + "/", 0) == 0;
  // From here on the call answers for itself: if no holder is left and nobody has answered, its
  // destructor rejects it.
  auto inv = std::make_shared<Invocation>(cmd, std::move(args), w.label(), local, responder);

  // Names of the framework's and the platform's commands are answered by the gate even when
  // this build has no handler for them, so a page learns "not allowed" before "not available".
  auto it = commands.find(cmd);
  const bool gated = it != commands.end() ? it->second.access != Access::app_pages
                                          : cmd.rfind("plugin:", 0) == 0 || cmd.rfind("platform:", 0) == 0;
  if (gated) {
    // Without a gate each gated command is refused.
    auto refused = gate ? gate(cmd, w.label(), local) : std::optional<std::string>("Command " + cmd + " not allowed by ACL");
    if (refused) {
      inv->reject(*refused);
      return;
    }
  }
  if (it == commands.end()) {
    inv->reject(gated ? "Command " + cmd + " is not available on this system" : "Command " + cmd + " not found");
    return;
  }
  // args_fit has already rejected the call when it returns false, so there is nothing left to do
  // in that case.
  if (args_fit(inv, it->second.args)) it->second.run(*self, inv);
}

void App::impl::create_window(const context::WindowConfig& cfg) {
  // An existing window with this label is destroyed before the new one is built, so there are
  // never two behind one label. Its page is not given time to leave.
  windows.erase(cfg.label);
  windows[cfg.label] = std::make_unique<GtkWebWindow>(*this, cfg);
}

Window* App::create_window(const context::WindowConfig& cfg) {
  p_->create_window(cfg);
  return window(cfg.label);
}

void App::close_window(const std::string& label) {
  auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return;
  // Taken out of the map before it is destroyed, so a lookup made meanwhile no longer finds it.
  // The destructor marks the close as our own, so closing the last window this way does not end
  // the application.
  auto w = std::move(it->second);
  p_->windows.erase(it);
  w.reset();
}

// The order counts: the scheme is registered before a window loads an address with it, the icon is
// set before windows exist, and the setup step comes last, when window() already finds them all.
void App::impl::start() {
  if (started) return;
  started = true;
  // Web storage (the session token) must survive restarts, so the webview's data lives in the
  // application's data directory rather than a throwaway one.
  auto data = self->app_data_dir();
  // Left empty when no data directory can be found; WebKit then gets null and uses its own default
  // place.
  std::string base = data ? *data + "/webview" : std::string();
  std::string cache = env_or("XDG_CACHE_HOME", std::string(env_or("HOME", "/tmp")) + "/.cache") + "/" +
                      ctx->identifier + "/webview";
  WebKitWebsiteDataManager* dm =
      webkit_website_data_manager_new("base-data-directory", base.empty() ? nullptr : base.c_str(),
                                      "base-cache-directory", cache.c_str(), nullptr);
  web = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  webkit_web_context_register_uri_scheme(web, ctx->page_scheme.c_str(), serve_scheme, this, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web);
  // Pages of a secure scheme may use features the web reserves for secure origins, the microphone
  // among them.
  webkit_security_manager_register_uri_scheme_as_secure(sec, ctx->page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, ctx->page_scheme.c_str());

  // WebDriver tests of the real window: only when the test run asks for it.
  automation = std::getenv("KORVI_ALLOW_AUTOMATION") != nullptr;
  if (automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer d) {
                       auto* p = static_cast<App::impl*>(d);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, p->ctx->product_name.c_str());
                       webkit_application_info_set_version(info, p->ctx->semver.major, p->ctx->semver.minor,
                                                           p->ctx->semver.patch);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* p = static_cast<App::impl*>(d);
                                          // The automation session drives the window the user sees
                                          // and gets no view of its own. It gets null when the
                                          // main window is closed.
                                          Window* w = p->self->window("main");
                                          return w ? WEBKIT_WEB_VIEW(w->native_webview()) : nullptr;
                                        }),
                                        p);
                     }),
                     this);
  }
  set_default_icon(icon_png);
  for (const auto& w : ctx->windows) create_window(w);
  if (run_handler) run_handler(*self, RunEvent::ready);
  if (setup) {
    auto r = setup(*self);
    // A failed setup ends the process although the windows are already there.
    if (!r) App::fatal("error while running setup: " + r.err());
  }
}

int App::run(std::function<void(App&, RunEvent)> handler) {
  p_->run_handler = std::move(handler);
  // Without a display GTK would print its own warning and exit; say what failed instead.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    App::fatal(std::string("error while building Korvi desktop application: cannot open display ") +
               (display && *display ? display : "(none set)"));
  }
  // With this flag GApplication sends links to "open" and a start without them to "activate", so
  // each of the two may be the one that starts the application.
  p_->gapp = gtk_application_new(p_->ctx->identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
  // Starting the program a second time arrives here in the first instance, as a reopen event.
  g_signal_connect(p_->gapp, "activate", G_CALLBACK(+[](GApplication*, gpointer d) {
                     auto* p = static_cast<App::impl*>(d);
                     if (!p->started) {
                       p->start();
                     } else if (p->run_handler) {
                       p->run_handler(*p->self, RunEvent::reopen);
                     }
                   }),
                   p_.get());
  g_signal_connect(p_->gapp, "open",
                   G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar*, gpointer d) {
                     auto* p = static_cast<App::impl*>(d);
                     std::vector<std::string> urls;
                     for (gint i = 0; i < n; ++i) urls.emplace_back(gchar_ptr(g_file_get_uri(files[i])).get());
                     if (!p->started) {
                       // Stored before start(), because the setup step runs inside it and may
                       // already ask for them.
                       p->launch_urls = urls;
                       p->start();
                     } else if (p->open_urls) {
                       p->open_urls(*p->self, urls);
                     }
                   }),
                   p_.get());
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(sig, +[](gpointer d) -> gboolean {
      static_cast<App::impl*>(d)->request_exit(0);
      // Keeps the handler installed, so a second signal during the exit is absorbed here and does
      // not kill the process halfway. The callback runs on the main loop, where it may touch GTK.
      return G_SOURCE_CONTINUE;
    }, p_.get());

  std::string exe = executable_path();
  // Holds pointers into `exe` and the stored links, so neither may change before g_application_run
  // returns.
  std::vector<char*> argv{exe.data()};
  // Only links are taken from the command line (the desktop entry passes the opened URL).
  for (auto& l : p_->cli_links) argv.push_back(l.data());
  argv.push_back(nullptr);
  // Blocks until the application quits. The count leaves out the closing null: one link makes
  // three entries and a count of 2.
  g_application_run(G_APPLICATION(p_->gapp), int(argv.size() - 1), argv.data());
  // A second start only hands its arguments to the running instance: the exit steps (which stop
  // the backend) belong to the instance that started it.
  if (p_->started && p_->run_handler) p_->run_handler(*this, RunEvent::exit);
  // Set before the windows are cleared, and they go before the GtkApplication some of them belong
  // to is released.
  p_->shutting_down = true;
  p_->windows.clear();
  g_object_unref(p_->gapp);
  return p_->exit_code;
}

}  // namespace korvi::fw
