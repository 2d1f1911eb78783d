#include "gtk_share.hpp"

#include "targets.hpp"

namespace korvi::share {

namespace {

struct Choice {
  Target target;
  std::shared_ptr<const Offer> offer;
  GtkPopover* popover;
};

class PopoverPresenter : public Presenter {
 public:
  void present(fw::Window& main, const Offer& offer) override {
    GtkWidget* pop = build_popover(GTK_WIDGET(main.native_webview()), offer);
    gtk_popover_popup(GTK_POPOVER(pop));
  }
};

}  // namespace

const char* target_label(Target target) {
  switch (target) {
    case Target::copy_text: return "Copy Text";
    case Target::copy_files: return "Copy Files";
    case Target::mail: return "Send by Email";
    case Target::show_in_folder: return "Show in Files";
  }
  return "";
}

GtkWidget* build_popover(GtkWidget* relative_to, const Offer& offer) {
  GtkWidget* pop = gtk_popover_new(relative_to);
  const GdkRectangle at{offer.anchor.x, offer.anchor.y, offer.anchor.width, offer.anchor.height};
  gtk_popover_set_pointing_to(GTK_POPOVER(pop), &at);
  // Below the anchor, which the page puts at the bottom edge of the clicked button.
  gtk_popover_set_position(GTK_POPOVER(pop), GTK_POS_BOTTOM);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_set(box, "margin", 6, nullptr);
  auto shared = std::make_shared<const Offer>(offer);
  for (Target t : offer.targets) {
    GtkWidget* button = gtk_button_new_with_label(target_label(t));
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_halign(gtk_bin_get_child(GTK_BIN(button)), GTK_ALIGN_START);
    g_signal_connect_data(
        button, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer d) {
          auto* c = static_cast<Choice*>(d);
          perform(c->target, *c->offer);
          gtk_popover_popdown(c->popover);
        }),
        new Choice{t, shared, GTK_POPOVER(pop)}, [](gpointer d, GClosure*) { delete static_cast<Choice*>(d); },
        GConnectFlags(0));
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(pop), box);
  gtk_widget_show_all(box);
  g_signal_connect(pop, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
                     // Not from inside its own signal; the reference keeps it valid until then.
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer w) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(w));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(p), g_object_unref);
                   }),
                   nullptr);
  return pop;
}

std::shared_ptr<Presenter> desktop_presenter() {
  static auto presenter = std::make_shared<PopoverPresenter>();
  return presenter;
}

}  // namespace korvi::share
