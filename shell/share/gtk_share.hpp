#pragma once
// The picker as a GTK popover. Main thread.
#include <gtk/gtk.h>

#include "share.hpp"

namespace korvi::share {

// A popover over `relative_to` pointing at the offer's anchor, one button per target; choosing
// one carries it out and closes the popover, which then destroys itself. Not yet shown.
GtkWidget* build_popover(GtkWidget* relative_to, const Offer& offer);
const char* target_label(Target target);

}  // namespace korvi::share
