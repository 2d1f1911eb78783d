// The baseline for the window benchmarks: the least a WebKitGTK app does to show a page from a
// custom scheme, in a window of the app's size, on the renderer the app chooses. Like the app, it
// enables the page's console on standard output and adds the script named by KORVI_BENCH_SCRIPT to
// its page (the benchmarks' timing marks and calls), and it answers a raw script message "korvi"
// with null at once.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body style='background:#0b1220;color:#e6ecf5;font-family:sans-serif'><h1 data-bench-screen>Bare window</h1>"
    "</body></html>";

int main(int argc, char** argv) {
  // The app turns the DMA-BUF renderer off (unless the user set it); a baseline on the other
  // renderer would be about 100 MB heavier and draw differently.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      ctx, "bench",
      [](WebKitURISchemeRequest* req, gpointer) {
        GInputStream* s = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(req, s, sizeof kPage - 1, "text/html");
        g_object_unref(s);
      },
      nullptr, nullptr);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "korvi", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::korvi",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* reply, gpointer) {
                     JSCValue* answer = jsc_value_new_null(jsc_value_get_context(v));
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  const char* script_path = std::getenv("KORVI_BENCH_SCRIPT");
  if (script_path) {
    std::ifstream in(script_path);
    std::string source((std::istreambuf_iterator<char>(in)), {});
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, script_path != nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1360, 860);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(win);
  gtk_main();
}
