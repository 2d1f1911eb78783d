#include "gtk_share.hpp"

#include "targets.hpp"

namespace korvi::share {

namespace {

struct Choice {
  Target target;
  std::shared_ptr<const Offer> offer;
};

class MenuPresenter : public Presenter {
 public:
  void present(fw::Window& main, const Offer& offer) override {
    auto* view = GTK_WIDGET(main.native_webview());
    popup_menu(build_menu(view, offer), view, offer);
  }
};

}  // namespace

const char* target_label(Target target) {
  switch (target) {
    case Target::copy_text:
      return "Copy Text";
    case Target::copy_files:
      return "Copy Files";
    case Target::mail:
      return "Send by Email";
    case Target::show_in_folder:
      return "Show in Files";
  }
  return "";
}

GtkWidget* build_menu(GtkWidget* attach_to, const Offer& offer) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_attach_to_widget(GTK_MENU(menu), attach_to, nullptr);
  auto shared = std::make_shared<const Offer>(offer);
  for (Target t : offer.targets) {
    GtkWidget* item = gtk_menu_item_new_with_label(target_label(t));
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
          auto* c = static_cast<Choice*>(d);
          perform(c->target, *c->offer);
        }),
        new Choice{t, shared}, [](gpointer d, GClosure*) { delete static_cast<Choice*>(d); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  // The chosen item is activated right after the menu closes, in the same turn of the loop, so
  // the menu goes on the next idle.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer w) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(w));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(m), g_object_unref);
                   }),
                   nullptr);
  return menu;
}

void popup_menu(GtkWidget* menu, GtkWidget* attach_to, const Offer& offer) {
  GdkWindow* where = gtk_widget_get_window(attach_to);
  if (!where) return;
  // The widget may share its GdkWindow with its parents; the anchor is in the widget's own
  // coordinates.
  GtkAllocation alloc;
  gtk_widget_get_allocation(attach_to, &alloc);
  const bool own_window = gtk_widget_get_has_window(attach_to);
  const GdkRectangle at{offer.anchor.x + (own_window ? 0 : alloc.x), offer.anchor.y + (own_window ? 0 : alloc.y),
                        offer.anchor.width, offer.anchor.height};
  // The click that asked for the menu happened in the page, so there is no GTK event to hand
  // over; the menu grabs the pointer as if released over the anchor now.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_RELEASE);
  trigger->button.window = GDK_WINDOW(g_object_ref(where));
  trigger->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(where))));
  // Hanging from the anchor, which the page puts at the bottom edge of the clicked button.
  gtk_menu_popup_at_rect(GTK_MENU(menu), where, &at, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

std::shared_ptr<Presenter> desktop_presenter() {
  static auto presenter = std::make_shared<MenuPresenter>();
  return presenter;
}

}  // namespace korvi::share
