// The baseline for the start-up benchmark: the least a WebKitGTK app can do to show a page from
// a custom scheme. It prints one line when the page has loaded, like the app does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body style='background:#0b1220;color:#e6ecf5;font-family:sans-serif'><h1>Bare window</h1></body></html>";

int main(int argc, char** argv) {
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
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1360, 860);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, nullptr));
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) {
                       std::fprintf(stderr, "page loaded\n");
                       std::fflush(stderr);
                     }
                   }),
                   nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(win);
  gtk_main();
}
