/*
 * Follows each download of a web context from start to end and reports its state to one callback.
 * The start signal allocates a record for the download, and that record's handlers choose a free
 * file name, pass on progress and report failure or completion. The record is shared by all the
 * handlers of its download but owned by the "finished" one, whose closure deletes it. The
 * context's own handler owns the callback in the same way.
 */
#include "downloads.hpp"

#include <glib/gstdio.h>

#include <memory>

#include "log.hpp"

namespace korvi::fw {

namespace {

// The state of one download. `news` is filled in step by step and sent whole, so a later report
// repeats the name and path set earlier.
struct Tracked {
  std::function<void(const DownloadNews&)> report;
  DownloadNews news;
  bool failed = false;
  // Below any real progress, so the first report passes the one percent test: 0 - (-1) is 1.
  double last_sent = -1;
};

std::string download_dir() {
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib returns null when no download folder is configured; the folder in the home directory then
  // takes its place.
  return d ? d : std::string(g_get_home_dir()) + "/Downloads";
}

// The last part of what the server suggested, never a path and never empty.
std::string plain_name(const char* suggested) {
  std::string name = suggested ? suggested : "";
  // Both separators are cut, whatever system the server has in mind: "a/b\c.txt" becomes "c.txt".
  // A name that ends in a separator becomes empty and turns into "download" below.
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  for (auto& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  if (name.empty() || name == "." || name == "..") name = "download";
  return name;
}

void send(Tracked& t, const std::string& state) {
  t.news.state = state;
  if (t.report) t.report(t.news);
}

}  // namespace

std::string unused_name(const std::string& dir, const std::string& name) {
  size_t dot = name.rfind('.');
  // A leading dot does not start an extension, so ".profile" becomes ".profile (1)". Only the last
  // dot counts: "a.tar.gz" becomes "a.tar (1).gz".
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  for (int n = 0; n < 10000; ++n) {
    std::string candidate = n == 0 ? name : name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
    if (!g_file_test((dir + "/" + candidate).c_str(), G_FILE_TEST_EXISTS)) return candidate;
  }
  // After 10000 taken names the plain one is returned although it exists; the download's ban on
  // overwriting then keeps that file as it is.
  return name;
}

void handle_downloads(WebKitWebContext* web, std::function<void(const DownloadNews&)> report) {
  // On the heap because the signal handler outlives this call; the closure's destroy function at
  // the end deletes it.
  auto* shared = new std::function<void(const DownloadNews&)>(std::move(report));
  g_signal_connect_data(
      web, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer d) {
        // Counts across all contexts, so an id is not used twice while the process runs.
        static unsigned next = 1;
        auto* t = new Tracked;
        t->report = *static_cast<std::function<void(const DownloadNews&)>*>(d);
        t->news.id = "download-" + std::to_string(next++);
        // Nothing already in the folder is replaced: a taken name gets " (1)", " (2)"...
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* dl, const gchar* suggested, gpointer d) -> gboolean {
                           auto* t = static_cast<Tracked*>(d);
                           std::string dir = download_dir();
                           g_mkdir_with_parents(dir.c_str(), 0755);
                           t->news.name = unused_name(dir, plain_name(suggested));
                           t->news.path = dir + "/" + t->news.name;
                           // WebKit takes the destination as a URI, so a space or a percent sign
                           // in the name has to be escaped.
                           gchar* uri = g_filename_to_uri(t->news.path.c_str(), nullptr, nullptr);
                           webkit_download_set_destination(dl, uri);
                           g_free(uri);
                           send(*t, "started");
                           return TRUE;
                         }),
                         t);
        g_signal_connect(download, "notify::estimated-progress",
                         G_CALLBACK(+[](WebKitDownload* dl, GParamSpec*, gpointer d) {
                           auto* t = static_cast<Tracked*>(d);
                           // After a report at 0.10, a change to 0.105 is held back and one to
                           // 0.12 goes out. A value of 1 is not held back.
                           t->news.progress = webkit_download_get_estimated_progress(dl);
                           // A report for each whole percent is plenty for a progress bar.
                           if (t->news.progress - t->last_sent < 0.01 && t->news.progress < 1) return;
                           t->last_sent = t->news.progress;
                           send(*t, "progress");
                         }),
                         t);
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* err, gpointer d) {
                           auto* t = static_cast<Tracked*>(d);
                           t->failed = true;
                           log_line("download of " + t->news.name + " failed: " + (err ? err->message : ""));
                           send(*t, "failed");
                         }),
                         t);
        g_signal_connect_data(
            download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer d) {
              auto* t = static_cast<Tracked*>(d);
              // WebKit emits "finished" after "failed" too, so without this test a failed download
              // would end up reported as done.
              if (t->failed) return;
              t->news.progress = 1;
              send(*t, "done");
            }),
            t, +[](gpointer d, GClosure*) { delete static_cast<Tracked*>(d); }, G_CONNECT_DEFAULT);
      }),
      shared, +[](gpointer d, GClosure*) { delete static_cast<std::function<void(const DownloadNews&)>*>(d); },
      G_CONNECT_DEFAULT);
}

}  // namespace korvi::fw
