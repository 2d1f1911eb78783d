#pragma once
// The picker as a GTK popup menu. A menu is a window of its own, so it stays above the webview
// whatever the webview draws with; a popover inside the window is painted under a webview in
// accelerated compositing mode. Main thread.
#include <gtk/gtk.h>

#include "share.hpp"

namespace korvi::share {

// One item per target of the offer; choosing one carries it out. The menu belongs to
// `attach_to` and destroys itself once it is closed.
GtkWidget* build_menu(GtkWidget* attach_to, const Offer& offer);
// Opens the menu below the offer's anchor in `attach_to`'s coordinates.
void popup_menu(GtkWidget* menu, GtkWidget* attach_to, const Offer& offer);
const char* target_label(Target target);

}  // namespace korvi::share
