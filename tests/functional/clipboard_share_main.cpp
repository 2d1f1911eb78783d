// The desktop tests for pasting and sharing run with GTK on a virtual display. The same binary,
// started with --own-clipboard, is the other application that owns the clipboard.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Offered {
  std::vector<std::string> targets;
  std::vector<std::string> payloads;
};

// --own-clipboard TARGET FILE [TARGET FILE ...]: offers each file's bytes under its target,
// says "owned" and serves until it loses the clipboard or is killed.
int own_clipboard(int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  auto* offered = new Offered;
  std::vector<GtkTargetEntry> entries;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i + 1], std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    offered->targets.push_back(argv[i]);
    offered->payloads.push_back(ss.str());
  }
  for (std::size_t i = 0; i < offered->targets.size(); ++i)
    entries.push_back({const_cast<gchar*>(offered->targets[i].c_str()), 0, guint(i)});
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gboolean ok = gtk_clipboard_set_with_data(
      cb, entries.data(), guint(entries.size()),
      [](GtkClipboard*, GtkSelectionData* sd, guint info, gpointer d) {
        const std::string& p = static_cast<Offered*>(d)->payloads[info];
        gtk_selection_data_set(sd, gtk_selection_data_get_target(sd), 8, reinterpret_cast<const guchar*>(p.data()),
                               gint(p.size()));
      },
      [](GtkClipboard*, gpointer) { gtk_main_quit(); }, offered);
  if (!ok) return 1;
  std::printf("owned\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--own-clipboard") == 0) return own_clipboard(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
