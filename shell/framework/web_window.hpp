#pragma once
// One application window: a GTK window holding the webview that shows one of our pages.
#include <functional>
#include <string>

#include "app_impl.hpp"
#include "gobject_ptr.hpp"
#include "log.hpp"
#include "webkit_context_menu.hpp"

namespace korvi::fw {

class GtkWebWindow : public Window {
 public:
  GtkWebWindow(App::impl& app, const WindowConfig& cfg)
      : app_(app), label_(cfg.label), counts_for_exit_(cfg.counts_for_exit) {
    win_ = cfg.in_application ? GTK_WINDOW(gtk_application_window_new(app.gapp))
                              : GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (cfg.transparent) {
      // An RGBA visual gives real transparency under a compositing manager.
      GdkScreen* screen = gtk_window_get_screen(win_);
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win_), rgba);
      gtk_widget_set_app_paintable(GTK_WIDGET(win_), TRUE);
    }
    gtk_window_set_keep_above(win_, cfg.always_on_top);
    gtk_window_set_skip_taskbar_hint(win_, cfg.skip_taskbar);
    gtk_window_set_skip_pager_hint(win_, cfg.skip_taskbar);
    gtk_window_set_accept_focus(win_, cfg.accept_focus);
    gtk_window_set_focus_on_map(win_, cfg.accept_focus);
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

    ucm_ = webkit_user_content_manager_new();
    install_bridge(ucm_, app.self->origin());
    for (const auto& [label, source] : app.page_scripts)
      if (label == cfg.label) install_page_script(ucm_, app.self->origin(), source);
    g_signal_connect(ucm_, "script-message-with-reply-received::korvi",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r, gpointer d) {
                       auto* w = static_cast<GtkWebWindow*>(d);
                       w->app_.handle_message(*w, v, r);
                       return TRUE;
                     }),
                     this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, cfg.devtools || std::getenv("KORVI_DEVTOOLS"));
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                std::getenv("KORVI_WEBVIEW_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // Under test automation the main window's view is the one the automation session drives.
    const bool automated = app.automation && cfg.label == "main";
    // Spoken replies and the sounds of Talk start without a click on the page.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web, "user-content-manager", ucm_,
                                         "settings", settings, "website-policies", policies,
                                         "is-controlled-by-automation", automated, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request),
                     GINT_TO_POINTER(cfg.label == "main" ? 1 : 0));
    restrict_context_menu(view_);
    // The page has a dark default; avoid a white flash before it paints, from the view and from
    // the window around it.
    GdkRGBA bg = cfg.transparent ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{0.043, 0.071, 0.125, 1.0};
    webkit_web_view_set_background_color(view_, &bg);
    if (!cfg.transparent) {
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, "window { background-color: #0b1220; }", -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(win_)), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
    }
    gtk_container_add(GTK_CONTAINER(win_), GTK_WIDGET(view_));

    g_signal_connect(win_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                       auto* w = static_cast<GtkWebWindow*>(d);
                       for (auto& h : w->app_.close_handlers)
                         if (h(*w->app_.self, *w)) return TRUE;
                       // The window goes once its page has left, so that what the page does on
                       // leaving still reaches the backend; a closing window is hidden meanwhile.
                       if (w->leaving_) return TRUE;
                       gtk_widget_hide(GTK_WIDGET(w->win_));
                       w->app_.leave_pages({w}, [&app = w->app_, label = w->label_] {
                         auto it = app.windows.find(label);
                         if (it != app.windows.end() && !it->second->destroyed_)
                           gtk_widget_destroy(GTK_WIDGET(it->second->win_));
                       });
                       return TRUE;
                     }),
                     this);
    g_signal_connect(win_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                       auto* w = static_cast<GtkWebWindow*>(d);
                       w->destroyed_ = true;
                       // Only a close from outside needs the map updated; our own destructor
                       // is already removing the entry.
                       if (!w->owner_destroying_) w->app_.window_destroyed(w->label_);
                     }),
                     this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::on_decide_policy), this);
    if (std::getenv("KORVI_WEBVIEW_CONSOLE")) {
      // With the page's console on, also say when each window's page has loaded (start-up timing).
      g_signal_connect(
          view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
            if (e == WEBKIT_LOAD_FINISHED)
              log_line("page loaded in " + static_cast<GtkWebWindow*>(d)->label_ + ": " + webkit_web_view_get_uri(v));
          }),
          this);
    }

    const std::string url = app.self->origin() + "/" + cfg.url;
    webkit_web_view_load_uri(view_, url.c_str());
    if (cfg.visible)
      gtk_widget_show_all(GTK_WIDGET(win_));
    else
      gtk_widget_show(GTK_WIDGET(view_));
    if (cfg.click_through) {
      // An empty input region lets every click reach the windows below.
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(GTK_WIDGET(win_), empty);
      cairo_region_destroy(empty);
    }
  }

  bool counts_for_exit() const { return counts_for_exit_; }

  ~GtkWebWindow() override {
    if (left_handler_) {
      // The view is held while it leaves; once destroyed with its window it has no handlers left.
      if (g_signal_handler_is_connected(view_, left_handler_)) g_signal_handler_disconnect(view_, left_handler_);
      g_object_unref(view_);
    }
    owner_destroying_ = true;
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(win_));
    g_object_unref(ucm_);
  }

  const std::string& label() const override { return label_; }
  void show() override { gtk_widget_show(GTK_WIDGET(win_)); }
  void hide() override { gtk_widget_hide(GTK_WIDGET(win_)); }
  void unminimize() override { gtk_window_deiconify(win_); }
  void focus() override { gtk_window_present(win_); }
  bool visible() const override { return gtk_widget_get_visible(GTK_WIDGET(win_)); }
  std::string title() const override {
    const char* t = gtk_window_get_title(win_);
    return t ? t : "";
  }
  void set_theme(const std::string& theme) override {
    theme_ = theme;
    GtkSettings* s = gtk_widget_get_settings(GTK_WIDGET(win_));
    if (theme.empty())
      gtk_settings_reset_property(s, "gtk-application-prefer-dark-theme");
    else
      g_object_set(s, "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
  }
  std::string theme() const override {
    if (!theme_.empty()) return theme_;
    gboolean dark = FALSE;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(win_)), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark ? "dark" : "light";
  }
  void eval(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void size(int& w, int& h) const override { gtk_window_get_size(win_, &w, &h); }
  void* native_window() const override { return win_; }
  void* native_webview() const override { return view_; }

  std::string page_uri() const {
    const char* u = webkit_web_view_get_uri(view_);
    return u ? u : "";
  }

  // Navigates the page to a blank one: leaving runs the page's pagehide handlers (a private chat
  // is erased by a keep-alive request sent there), which destroying the view or the process does
  // not. `left` runs once the blank page has loaded; false when there is no page to leave.
  bool leave_page(std::function<void()> left) {
    if (leaving_ || destroyed_ || page_uri().empty() || page_uri() == kBlank) return false;
    leaving_ = true;
    on_left_ = std::move(left);
    g_object_ref(view_);
    left_handler_ =
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
                           auto* w = static_cast<GtkWebWindow*>(d);
                           const char* uri = webkit_web_view_get_uri(v);
                           if (e != WEBKIT_LOAD_FINISHED || g_strcmp0(uri, kBlank) != 0) return;
                           g_signal_handler_disconnect(v, std::exchange(w->left_handler_, 0));
                           g_object_unref(v);
                           if (auto f = std::exchange(w->on_left_, nullptr)) f();
                         }),
                         this);
    webkit_web_view_load_uri(view_, kBlank);
    return true;
  }

  static constexpr const char* kBlank = "about:blank";

 private:
  // The window never leaves the application's pages. A web address the page tries to open, in
  // place or in a new window, goes to the desktop's browser instead (through the app's opener,
  // which allows only what the app allows); anything else opens nowhere. A reply the page engine
  // cannot show is downloaded.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer d) {
    auto* w = static_cast<GtkWebWindow*>(d);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
      const std::string origin = w->app_.self->origin();
      const bool leaving = w->leaving_ && g_strcmp0(uri, kBlank) == 0;
      // Frames the page fills itself (a viewed page's own document, a file it holds) stay inside.
      const bool inside = uri && (std::string(uri).rfind(origin, 0) == 0 || g_strcmp0(uri, "about:srcdoc") == 0 ||
                                  std::string(uri).rfind("blob:" + origin, 0) == 0);
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (inside || leaving)) return FALSE;
      // Only what the user asked for goes out: a new window or a clicked link. A frame the page
      // loads itself (even in answer to a click) never sends its address to the browser.
      const bool asked = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                         webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
      if (uri && asked && is_web_address(uri) && w->app_.options.open_outside) {
        w->app_.options.open_outside(uri);
      } else if (uri && !inside) {
        log_line("blocked navigation of the app window to " + loggable_address(uri));
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static bool is_web_address(const std::string& uri) {
    return uri.rfind("https://", 0) == 0 || uri.rfind("http://", 0) == 0;
  }

  App::impl& app_;
  std::string label_;
  GtkWindow* win_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  std::string theme_;
  bool destroyed_ = false;
  bool owner_destroying_ = false;
  bool counts_for_exit_ = true;
  bool leaving_ = false;
  gulong left_handler_ = 0;
  std::function<void()> on_left_;
};

}  // namespace korvi::fw
