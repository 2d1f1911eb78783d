/*
 * Asks the GTK clipboard for copied files in two asynchronous steps: first which formats it
 * offers, then the contents in the chosen one. The caller's callback travels through both as a
 * heap object, and whichever step finishes the request frees it after calling back.
 */
#include <gtk/gtk.h>

#include "clipboard.hpp"
#include "uri_list.hpp"

namespace korvi::clipboard {

namespace {

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kCopiedFiles = "x-special/gnome-copied-files";

struct Request {
  std::function<void(std::vector<std::string>)> done;
};

void on_contents(GtkClipboard*, GtkSelectionData* sd, gpointer data) {
  std::unique_ptr<Request> req(static_cast<Request*>(data));
  std::vector<std::string> paths;
  // A failed transfer has a negative length; it ends in an empty list, so the caller still gets
  // its answer.
  const gint len = sd ? gtk_selection_data_get_length(sd) : -1;
  if (len > 0) {
    std::string_view text(reinterpret_cast<const char*>(gtk_selection_data_get_data(sd)), std::size_t(len));
    gchar* target = gdk_atom_name(gtk_selection_data_get_target(sd));
    paths = g_strcmp0(target, kCopiedFiles) == 0 ? paths_from_copied_files(text) : paths_from_uri_list(text);
    g_free(target);
  }
  req->done(std::move(paths));
}

void on_targets(GtkClipboard* cb, GdkAtom* atoms, gint n, gpointer data) {
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  GdkAtom copied = gdk_atom_intern_static_string(kCopiedFiles);
  GdkAtom chosen = GDK_NONE;
  for (gint i = 0; i < n; ++i) {
    // The plain URI list wins wherever it stands among the formats; the other is taken only while
    // nothing is chosen.
    if (atoms[i] == uri_list) chosen = uri_list;
    if (atoms[i] == copied && chosen == GDK_NONE) chosen = copied;
  }
  if (chosen == GDK_NONE) {
    // Ownership is taken only on this early exit; otherwise the pointer passes on to on_contents.
    std::unique_ptr<Request> req(static_cast<Request*>(data));
    req->done({});
    return;
  }
  gtk_clipboard_request_contents(cb, chosen, on_contents, data);
}

}  // namespace

void request_paths(std::function<void(std::vector<std::string>)> done) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    done({});
    return;
  }
  GtkClipboard* cb = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(cb, on_targets, new Request{std::move(done)});
}

}  // namespace korvi::clipboard
