#pragma once
// RAII handles for GObject-based types so early returns never leak.
#include <glib-object.h>

#include <memory>

namespace korvi::fw {

struct gobject_unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using gobj = std::unique_ptr<T, gobject_unref>;

struct gfree_deleter {
  void operator()(gpointer p) const { g_free(p); }
};
using gchar_ptr = std::unique_ptr<gchar, gfree_deleter>;

struct gerror_deleter {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using gerror_ptr = std::unique_ptr<GError, gerror_deleter>;

}  // namespace korvi::fw
