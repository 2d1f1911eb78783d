/*
 * Carries out the target chosen for an offer: perform hands text or files to the clipboard, starts
 * the mail helper, or asks the file manager over D-Bus to show the files. Work that outlasts the
 * call gets its own heap copy of the data, freed by the callback that ends it. Nothing is returned
 * to the caller; a helper that can't be started or a folder that can't be opened is only logged.
 */
#include "targets.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "../clipboard/uri_list.hpp"
#include "../framework/commands.hpp"
#include "../framework/gobject_ptr.hpp"
#include "../framework/log.hpp"

namespace korvi::share {

namespace {

std::vector<std::string> uris_of(const Offer& offer) {
  std::vector<std::string> uris;
  for (const auto& f : offer.files) uris.push_back(f.uri);
  return uris;
}

GtkClipboard* clipboard() { return gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD); }

struct CopiedFiles {
  std::string uri_list;
  std::string copied;
};

// Both forms file managers paste from; the data stays with the clipboard until replaced.
void copy_files(const Offer& offer) {
  // The last number of each entry comes back as `info` in the callback below and selects the text:
  // 0 the URI list, 1 the copied-files form.
  const GtkTargetEntry entries[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                                    {const_cast<gchar*>("x-special/gnome-copied-files"), 0, 1}};
  auto uris = uris_of(offer);
  auto* data = new CopiedFiles{clipboard::uri_list(uris), clipboard::copied_files(uris)};
  gboolean owned = gtk_clipboard_set_with_data(
      clipboard(), entries, G_N_ELEMENTS(entries),
      [](GtkClipboard*, GtkSelectionData* sd, guint info, gpointer d) {
        auto* files = static_cast<CopiedFiles*>(d);
        const std::string& text = info == 0 ? files->uri_list : files->copied;
        gtk_selection_data_set(sd, gtk_selection_data_get_target(sd), 8, reinterpret_cast<const guchar*>(text.data()),
                               gint(text.size()));
      },
      [](GtkClipboard*, gpointer d) { delete static_cast<CopiedFiles*>(d); }, data);
  // When GTK refuses ownership it never calls the clear callback, so the data has to be freed
  // here.
  if (!owned) delete data;
}

// The arguments go to the program directly, with no shell, so spaces and quotes in a text or path
// arrive unchanged. The pointers borrow from `command`, which outlives the spawn call.
void start(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  // The spawn call finds the end of the list by this null.
  argv.push_back(nullptr);
  GError* err = nullptr;
  // Without DO_NOT_REAP_CHILD GLib detaches the child itself, so nothing is left to reap.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err)) {
    fw::log_line("share: could not start " + command.front() + ": " + err->message);
    g_error_free(err);
  }
}

// Needs at least one file. For /home/a/notes.txt it opens /home/a; files in other folders are not
// shown.
void open_first_folder(const Offer& offer) {
  auto folder = std::filesystem::path(offer.files.front().path).parent_path().string();
  auto uri = clipboard::file_uris({folder});
  if (uri.empty()) return;
  if (auto opened = fw::open_url_with_desktop(uri.front()); !opened) fw::log_line("share: " + opened.err());
}

// The file manager's own interface selects the files in their folders; without it the first
// file's folder is opened.
void show_in_folder(const Offer& offer) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    open_first_folder(offer);
    return;
  }
  GVariantBuilder uris;
  // g_variant_new below consumes the builder, so it needs no clearing.
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& f : offer.files) g_variant_builder_add(&uris, "s", f.uri.c_str());
  // Asynchronous, so the main loop isn't held up; without a reply within 5000 ms the call fails
  // and the callback opens the folder instead.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer d) {
        // Takes over the copy made for this call, so it is freed on success and on failure alike.
        std::unique_ptr<Offer> offer(static_cast<Offer*>(d));
        GError* e = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &e);
        if (r) {
          g_variant_unref(r);
          return;
        }
        fw::log_line(std::string("share: no file manager service (") + e->message + "), opening the folder");
        g_error_free(e);
        open_first_folder(*offer);
      },
      new Offer(offer));
  // The pending call keeps its own reference to the connection, so this one can go now.
  g_object_unref(bus);
}

}  // namespace

// Text "hi" and file /tmp/a.png give: xdg-email --utf8 --body hi --attach /tmp/a.png. Attachments
// are passed as paths, not URIs.
std::vector<std::string> mail_command(const Offer& offer) {
  std::vector<std::string> cmd = {"xdg-email", "--utf8"};
  if (!offer.text.empty()) cmd.insert(cmd.end(), {"--body", offer.text});
  for (const auto& f : offer.files) cmd.insert(cmd.end(), {"--attach", f.path});
  return cmd;
}

void perform(Target target, const Offer& offer) {
  switch (target) {
    case Target::copy_text:
      gtk_clipboard_set_text(clipboard(), offer.text.c_str(), gint(offer.text.size()));
      break;
    case Target::copy_files:
      // copy_files would replace the clipboard with an empty list, and the folder fallback reads
      // the first file, so both file targets are skipped when there are no files.
      if (!offer.files.empty()) copy_files(offer);
      break;
    case Target::mail:
      start(mail_command(offer));
      break;
    case Target::show_in_folder:
      if (!offer.files.empty()) show_in_folder(offer);
      break;
  }
}

}  // namespace korvi::share
